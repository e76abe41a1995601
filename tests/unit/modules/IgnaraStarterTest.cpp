/*
 * Drives the starter screen's logic against a simulated module and control unit, then compares
 * what the screen shows with the words those two hold. The usual path is to preset module words,
 * call Enter to load them into m_awWords, edit through the Set and Step methods, and call
 * ProgramUnit to write the result back. Presets come before Enter, since that is where the screen
 * takes its values from. Faults and inputs are injected into the simulator as text commands. The
 * last test runs the same steps offline, without a simulated bus.
 */
#include <gtest/gtest.h>

#include <functional>

#include "IgnaraStarter.h"
#include "StarterBus.h"

namespace orvel {
namespace {

using Calibration = CIgnaraStarterLogic::Calibration;
using startertest::StarterBus;

// The screen's logic on the simulated bus (the module holds its factory image).
struct StarterScreenTest : ::testing::Test {
    // The logic works on pointers and references into bus, so it shares the clock, link and
    // message list that the tests inspect. The final false selects online behaviour; the offline
    // test passes true.
    StarterScreenTest()
        : logic(bus.module.get(), bus.unit.get(), bus.link, bus.f.clock, bus.f.messages, false) {}

    std::vector<std::string> Messages() { return bus.f.messages.Texts(); }

    // Has to stay declared before logic: members are built in declaration order and destroyed in
    // reverse, and logic's constructor already uses bus.
    StarterBus bus;
    CIgnaraStarterLogic logic;
};

TEST_F(StarterScreenTest, EntryShowsTheModulesSettings) {
    const uint64_t before = bus.f.clock.NowMs();
    logic.Enter();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(logic.m_strTitle, "IgnaraStart 4 (V5)");
    EXPECT_TRUE(logic.m_bVersion4Visible);
    // Position 10 is 0 C in the programming test, so -15 three positions lower makes 5 degrees a
    // step.
    EXPECT_EQ(logic.m_nTemperaturePosition, 7);  // count 79
    EXPECT_EQ(logic.m_strTemperature, "-15");
    EXPECT_EQ(logic.m_nTemperatureCheck, 0);
    // The slider position is the count less 137: 150 gives 13 here, and position 20 gives count
    // 157 in the programming test.
    EXPECT_EQ(logic.m_nVoltagePosition, 13);  // count 150
    EXPECT_EQ(logic.m_strVoltage, "10.9");
    EXPECT_TRUE(logic.m_bVoltageSliderEnabled);
    EXPECT_EQ(logic.m_strTiming, "1.00");
    // Word 5 counts hundredths of a second and the slider moves in fives: 100 / 5 = 20.
    EXPECT_EQ(logic.m_nTimingPosition, 20);
    EXPECT_EQ(logic.m_nEngineTypeIndex, 0);
    EXPECT_EQ(logic.m_nEngineTypeValue, 10);
    EXPECT_FALSE(logic.m_bEngineTypeValueEnabled);
    EXPECT_EQ(logic.m_nDetection, 0);
    EXPECT_EQ(logic.m_strLearnCaption, "Pro&gram RPM");
    EXPECT_TRUE(logic.m_bSpeedControlsEnabled);
    // The speed falls as the period count times the pulse factor rises: 7662 gives 900 at factor
    // 1, factor 2 halves that to 450, and the shorter period 5747 gives 1200.
    EXPECT_EQ(logic.m_strSpeed, "900");  // learned period 7662
    EXPECT_EQ(logic.m_timing.shutdown, 15);
    // Word 4 keeps the interval in minutes, 120 here; hours and minutes are its split for display.
    EXPECT_EQ(logic.m_timing.hours, 2);
    EXPECT_EQ(logic.m_timing.minutes, 0);
    // Word 8 holds the calibration in thousandths, so 1000 is a scale of 1.0.
    EXPECT_FLOAT_EQ(logic.CalibrationScale(), 1.0f);
    EXPECT_FALSE(logic.TakeChanged());

    // Keep-alive first, the screen-entry command last and 50 ms after the version query.
    const auto& requests = bus.link.requests;
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.front().destination, NODE_CONTROL_UNIT);
    EXPECT_EQ(requests.front().data, (std::vector<uint8_t>{0x3C, 0x10}));
    EXPECT_EQ(requests.back().destination, NODE_STARTER);
    EXPECT_EQ(requests.back().data, (std::vector<uint8_t>{0x3B, 0x21}));
    EXPECT_EQ(requests[requests.size() - 2].data, (std::vector<uint8_t>{0x3C, 0x13}));
    EXPECT_GE(bus.f.clock.NowMs() - before, CIgnaraStarterLogic::kEntryPauseMs);
    // Reads the simulator's own state, which shows that the entry command took effect and was not
    // merely sent.
    EXPECT_TRUE(bus.f.bus.With([](sim::SimBus& b) { return b.Starter()->screenActive; }));
}

TEST_F(StarterScreenTest, EntryBringsStoredValuesIntoRange) {
    struct Case {
        const char* name;
        std::function<void(StarterBus&)> prepare;
        // Gets the screen after Enter and the messages posted on its bus; the checks that leave M
        // unnamed ignore the messages.
        std::function<void(const CIgnaraStarterLogic&, const std::vector<std::string>&)> check;
    };
    using L = const CIgnaraStarterLogic&;
    using M = const std::vector<std::string>&;
    const Case cases[] = {
        {"words 0..6 unreadable",
         [](StarterBus& b) {
             // Words 7 and 8 keep their values, so the pulse factor and calibration stay out of
             // this case. The other fields read 0xFF or 0xFFFF and end at their limits.
             for (size_t w = 0; w <= 6; ++w)
                 b.SetModuleWord(w, 0xFFFF);
         },
         [](L l, M messages) {
             EXPECT_EQ(messages, std::vector<std::string>{CIgnaraStarterLogic::kBadRead});
             EXPECT_EQ(l.m_nTemperaturePosition, 0);  // 0xFF is no table count
             // 255 - 137 = 118, held at the top position 40.
             EXPECT_EQ(l.m_nVoltagePosition, 40);
             EXPECT_EQ(l.m_nTimingPosition, 50);
             EXPECT_EQ(l.m_nEngineTypeValue, 25);
             EXPECT_EQ(l.m_timing.shutdown, 60);
             EXPECT_EQ(l.m_timing.interval, 480);
         }},
        {"shut-down 3 reads 5, interval 7 becomes 10",
         [](StarterBus& b) {
             b.SetModuleWord(3, (3 << 8) | 10);
             b.SetModuleWord(4, 7);
         },
         [](L l, M) {
             EXPECT_EQ(l.m_timing.shutdown, 5);
             // The interval must be at least five minutes above the shut-down. The limited
             // shut-down counts, not the stored one: 5 + 5 = 10, where 3 + 5 would have given 8.
             EXPECT_EQ(l.m_timing.interval, 10);
             // The correction goes into the image too, so that programming writes 10 and not the
             // stored 7.
             EXPECT_EQ(l.m_awWords[4], 10);
         }},
        {"shut-down 200 reads 60, interval 600 becomes 480",
         [](StarterBus& b) {
             b.SetModuleWord(3, (200 << 8) | 10);
             b.SetModuleWord(4, 600);
         },
         [](L l, M) {
             EXPECT_EQ(l.m_timing.shutdown, 60);
             EXPECT_EQ(l.m_timing.hours, 8);
             EXPECT_EQ(l.m_timing.minutes, 0);
         }},
        {"interval 500 is beyond 8 hours too", [](StarterBus& b) { b.SetModuleWord(4, 500); },
         [](L l, M) { EXPECT_EQ(l.m_timing.interval, 480); }},
        {"version 0x85: EV module below version 4 in the signed byte",
         [](StarterBus& b) { b.f.bus.With([](sim::SimBus& s) { s.Starter()->version = 0x85; }); },
         [](L l, M) {
             // As a signed byte 0x85 is -123, which is below 4, while the title takes the 5 from
             // the low bits and EV from the top bit.
             EXPECT_EQ(l.m_strTitle, "IgnaraStart 4 (V5EV)");
             EXPECT_FALSE(l.m_bVersion4Visible);
         }},
        {"version 4",
         [](StarterBus& b) { b.f.bus.With([](sim::SimBus& s) { s.Starter()->version = 0x04; }); },
         [](L l, M) {
             EXPECT_EQ(l.m_strTitle, "IgnaraStart 4 (V4)");
             EXPECT_TRUE(l.m_bVersion4Visible);
         }},
        {"version 3",
         [](StarterBus& b) { b.f.bus.With([](sim::SimBus& s) { s.Starter()->version = 0x03; }); },
         [](L l, M) { EXPECT_FALSE(l.m_bVersion4Visible); }},
        {"not calibrated", [](StarterBus& b) { b.SetModuleWord(8, 0xFFFF); },
         [](L l, M) {
             // A word of 0 shows the same text in the calibration test. The scale stays 1.0, so
             // voltages can still be computed.
             EXPECT_EQ(l.m_strVoltage, "nocal");
             EXPECT_FALSE(l.m_bVoltageSliderEnabled);
             EXPECT_FLOAT_EQ(l.CalibrationScale(), 1.0f);
         }},
        {"calibrated 1.100, checks off, engine type mode, Fahrenheit off",
         [](StarterBus& b) {
             b.SetModuleWord(8, 1100);
             b.SetModuleWord(0, 0x0009);
         },
         [](L l, M) {
             EXPECT_EQ(l.m_strVoltage, "12.0");  // 10.88 V x 1.1
             EXPECT_EQ(l.m_nVoltageCheck, 1);
             // A check value of 1 means the check is off, and a check that is off disables its
             // slider.
             EXPECT_FALSE(l.m_bVoltageSliderEnabled);
             EXPECT_EQ(l.m_nTemperatureCheck, 1);
             EXPECT_FALSE(l.m_bTemperatureSliderEnabled);
             EXPECT_EQ(l.m_nEngineTypeIndex, 1);
             EXPECT_TRUE(l.m_bEngineTypeValueEnabled);
             EXPECT_EQ(l.m_strLearnCaption, "Set En&gine Type");
             EXPECT_FALSE(l.m_bSpeedControlsEnabled);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bus for each case keeps words, version and messages of one case out of the next.
        // prepare has to run before Enter, which reads what it sets.
        StarterBus fresh;
        c.prepare(fresh);
        CIgnaraStarterLogic screen(fresh.module.get(), fresh.unit.get(), fresh.link, fresh.f.clock,
                                   fresh.f.messages, false);
        screen.Enter();
        c.check(screen, fresh.f.messages.Texts());
    }
}

TEST_F(StarterScreenTest, ProgrammingWritesTheModuleAndTheUnitsStarterFields) {
    bus.SetModuleWord(11, 0x1234);  // not the screen's: written back as it is
    // Word 9 is not preserved in this way: the expected image below has 0 in its place.
    bus.SetModuleWord(9, 0x5555);
    logic.Enter();

    logic.SetUnits(1);
    EXPECT_EQ(logic.m_strTemperature, "5");  // -15 C
    EXPECT_FALSE(logic.TakeChanged());       // the units are not a setting of the module
    logic.SetTemperaturePosition(10);        // 0 C, count 41
    // Switching the check off does not drop its threshold: the count 157 set next is still stored
    // in word 2.
    logic.SetVoltageCheck(1);
    logic.SetVoltagePosition(20);  // count 157
    logic.SetTimingPosition(31);   // 1.55 s
    EXPECT_EQ(logic.m_strTiming, "1.55");
    logic.SetEngineTypeOption(1);
    EXPECT_TRUE(logic.m_bEngineTypeValueEnabled);
    // 10 + 3 = 13, kept in the low byte of word 3 under the shut-down time.
    logic.StepEngineTypeValue(3);
    logic.StepPulseFactor(1);
    EXPECT_EQ(logic.m_strSpeed, "450");
    logic.StepShutdown(10);        // 25 minutes
    // true steps by hours, false by minutes. 60 minutes is still allowed, as it is above 25 + 5.
    logic.StepInterval(-1, true);  // 1:00
    logic.SetFurtherOption(1);
    EXPECT_TRUE(logic.TakeChanged());

    const uint64_t slept = bus.f.clock.SleptMs();
    ASSERT_TRUE(logic.ProgramUnit());
    EXPECT_GE(bus.f.clock.SleptMs() - slept, 900u);  // 400, then 100 and 400

    const std::vector<uint16_t> words = bus.ModuleWords();
    // Words with two settings are packed high byte first: voltage count 157 (0x9D) over
    // temperature count 41 (0x29) makes 0x9D29.
    const std::vector<uint16_t> expected = {
        0x0025,           // engine-type option, voltage check off, temperature on, further
        7662,             // learned period as read
        (157 << 8) | 41,  // thresholds
        (25 << 8) | 13,   // shut-down, engine-type value
        60,               // interval
        155,              // timing
        0x0100,           // learned report as read
        2,                // pulse factor
        1000,             // calibration
        0,
        0,
        0x1234,
    };
    EXPECT_EQ(words, expected);

    // The layout record supplies word index and masks, so the test does not fix where the unit
    // keeps these bits. In StarterChecks a set bit means that the check is off.
    const CLayoutRecord& layout = bus.unit->Layout();
    EXPECT_NE(bus.UnitWord(layout.EngineType.word) & layout.EngineType.mask, 0);
    EXPECT_NE(bus.UnitWord(layout.StarterChecks.word) & layout.StarterChecks.a, 0);  // voltage off
    EXPECT_EQ(bus.UnitWord(layout.StarterChecks.word) & layout.StarterChecks.b, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{});

    // Back again: option 0 clears the unit's engine-type bit, the voltage check comes back on.
    logic.SetEngineTypeOption(0);
    logic.SetVoltageCheck(0);
    logic.SetTemperatureCheck(1);
    // The same screen programs a second time without a new Enter; its image stays usable after the
    // first write.
    ASSERT_TRUE(logic.ProgramUnit());
    EXPECT_EQ(bus.UnitWord(layout.EngineType.word) & layout.EngineType.mask, 0);
    EXPECT_EQ(bus.UnitWord(layout.StarterChecks.word) & layout.StarterChecks.a, 0);
    EXPECT_NE(bus.UnitWord(layout.StarterChecks.word) & layout.StarterChecks.b, 0);
}

TEST_F(StarterScreenTest, IntervalSpinRefusesStepsOutOfRange) {
    bus.SetModuleWord(3, (5 << 8) | 10);
    bus.SetModuleWord(4, 480);
    logic.Enter();
    // 481 minutes is above the limit of 480. The step is dropped whole, so nothing counts as
    // changed.
    logic.StepInterval(1, false);  // 8:01
    EXPECT_EQ(logic.m_timing.interval, 480);
    EXPECT_FALSE(logic.TakeChanged());
    logic.StepInterval(-1, false);
    EXPECT_EQ(logic.m_timing.hours, 7);
    EXPECT_EQ(logic.m_timing.minutes, 59);
    EXPECT_EQ(logic.m_awWords[4], 479);

    // The first screen still has 479 in its image. A second screen is needed, because the new word
    // is read on Enter.
    bus.SetModuleWord(4, 10);
    CIgnaraStarterLogic screen(bus.module.get(), bus.unit.get(), bus.link, bus.f.clock,
                               bus.f.messages, false);
    screen.Enter();
    screen.StepInterval(-1, false);  // 9 minutes is below shut-down + 5
    EXPECT_EQ(screen.m_timing.interval, 10);
    // Shut-down goes from 5 to 6, which pushes the interval from 10 to 6 + 5 = 11 without a step
    // of its own.
    screen.StepShutdown(1);  // the interval keeps five minutes more
    EXPECT_EQ(screen.m_awWords[4], 11);
    EXPECT_EQ(screen.m_awWords[3] >> 8, 6);
}

TEST_F(StarterScreenTest, AFailedWriteIsNotProgrammed) {
    logic.Enter();
    logic.SetTimingPosition(40);
    bus.Sim("fault silent starter");
    // Programming needs the module's answer; with the module silent the call has to report failure
    // instead of passing the edit off as stored.
    EXPECT_FALSE(logic.ProgramUnit());
    bus.Sim("fault silent starter off");
    EXPECT_TRUE(logic.ProgramUnit());
    // The edit survived the failed attempt, so the retry needs neither a new Enter nor the setter:
    // position 40 x 5 = 200.
    EXPECT_EQ(bus.ModuleWords()[5], 200);

    // The control unit not taking its starter fields is a failure too.
    logic.SetEngineTypeOption(1);
    bus.Sim("fault silent unit");
    EXPECT_FALSE(logic.ProgramUnit());
    bus.Sim("fault silent unit off");
    const CLayoutRecord& layout = bus.unit->Layout();
    // The bit is still clear in the unit, and only the retry below sets it.
    EXPECT_EQ(bus.UnitWord(layout.EngineType.word) & layout.EngineType.mask, 0);
    EXPECT_TRUE(logic.ProgramUnit());
    EXPECT_NE(bus.UnitWord(layout.EngineType.word) & layout.EngineType.mask, 0);
}

TEST_F(StarterScreenTest, AnImageThatWasNeverReadIsNotWrittenBack) {
    bus.Sim("fault silent starter");
    logic.Enter();
    EXPECT_EQ(Messages(), std::vector<std::string>{CIgnaraStarterLogic::kBadRead});
    EXPECT_EQ(logic.m_strTitle, "IgnaraStart 4");  // no version without an answer
    bus.Sim("fault silent starter off");
    logic.SetTimingPosition(40);
    // Counted before programming, so that the comparison shows whether ProgramUnit sent a write to
    // the module.
    const int writes = bus.link.Count(NODE_STARTER, OP_SET, 0x41);
    // The module answers again by now, so the refusal comes from the failed entry. Writing would
    // replace good words with an image that never held them.
    EXPECT_FALSE(logic.ProgramUnit());
    EXPECT_EQ(bus.link.Count(NODE_STARTER, OP_SET, 0x41), writes);
    // The module keeps its 100; the edit to position 40 would have made it 200.
    EXPECT_EQ(bus.ModuleWords()[5], 100);
}

TEST_F(StarterScreenTest, LearningTheTachometer) {
    logic.Enter();
    // No engine signal: the module fails.
    logic.Learn();
    EXPECT_EQ(logic.m_strLearnResult, "FAIL");
    EXPECT_EQ(logic.m_learnColour, CIgnaraStarterLogic::LearnColour::Red);
    // The last byte is the detection choice, 0 here and 1 after SetDetection(1). Learn sends one
    // more request after this one, hence the last but one.
    EXPECT_EQ(bus.link.requests[bus.link.requests.size() - 2].data,
              (std::vector<uint8_t>{0x3B, 0x10, 0x00}));

    // The engine runs at 1200 rpm by key: the module learns its period count.
    bus.Sim("input tach 45");
    logic.Learn();
    EXPECT_EQ(logic.m_strLearnResult, "PASS");
    EXPECT_EQ(logic.m_learnColour, CIgnaraStarterLogic::LearnColour::Green);
    // The module stores the period itself, as no ProgramUnit is called here.
    EXPECT_EQ(bus.ModuleWords()[1], 5747);
    // The image has to follow the module; otherwise the next ProgramUnit would put the old 7662
    // back.
    EXPECT_EQ(logic.m_awWords[1], 5747);
    EXPECT_EQ(logic.m_awWords[6], 0x0101);
    EXPECT_EQ(logic.m_strSpeed, "1200");

    // In engine-type mode the result is not shown.
    logic.SetEngineTypeOption(1);
    logic.SetDetection(1);
    // A marker text: if Learn wrote any result, it would be replaced.
    logic.m_strLearnResult = "unchanged";
    logic.Learn();
    EXPECT_EQ(bus.link.requests[bus.link.requests.size() - 2].data,
              (std::vector<uint8_t>{0x3B, 0x10, 0x01}));
    EXPECT_EQ(logic.m_strLearnResult, "unchanged");

    // A module that does not answer gives no result at all.
    logic.SetDetection(0);
    bus.Sim("fault silent starter");
    logic.Learn();
    EXPECT_EQ(logic.m_strLearnResult, "unchanged");
    // One message in the whole test: a FAIL result is shown on the screen and posts none.
    EXPECT_EQ(Messages(), std::vector<std::string>{CIgnaraStarterLogic::kNoAnswer});
}

TEST_F(StarterScreenTest, CalibratingTheBatteryReading) {
    bus.SetModuleWord(8, 0);
    logic.Enter();
    EXPECT_EQ(logic.m_strVoltage, "nocal");
    // The first press only opens the entry field. The next one calibrates with the voltage typed
    // there.
    EXPECT_EQ(logic.PressCalibrate(), Calibration::EntryShown);
    EXPECT_TRUE(logic.m_bEntryShowing);

    // A zero or a missing reading changes nothing.
    logic.m_fTypedVoltage = 12.0f;
    // The factor is typed voltage divided by measured voltage, so a zero count cannot give one.
    bus.Sim("input volt-count 0");
    EXPECT_EQ(logic.PressCalibrate(), Calibration::NoReading);
    bus.Sim("input volt-count 177");
    bus.Sim("fault silent starter");
    EXPECT_EQ(logic.Calibrate(), Calibration::NoReading);
    bus.Sim("fault silent starter off");
    // One message for each of the two failed attempts.
    EXPECT_EQ(Messages(), std::vector<std::string>(2, CIgnaraStarterLogic::kNoReading));
    EXPECT_EQ(logic.m_awWords[8], 0);
    EXPECT_EQ(logic.m_strVoltage, "nocal");
    EXPECT_TRUE(logic.m_bEntryShowing);
    EXPECT_FALSE(logic.TakeChanged());

    // 177 counts are 12.84 V at the converter; the user measured 12.0 V.
    EXPECT_EQ(logic.PressCalibrate(), Calibration::Done);
    // 12.0 / 12.84 is about 0.9345, stored in thousandths as 934.
    EXPECT_EQ(logic.m_awWords[8], 934);
    // The scale in use keeps the finer value and is not read back as 0.934.
    EXPECT_NEAR(logic.CalibrationScale(), 0.93449, 0.00001);
    // 10.88 V x 0.9345 = 10.17 V.
    EXPECT_EQ(logic.m_strVoltage, "10.2");  // threshold count 150
    EXPECT_FALSE(logic.m_bEntryShowing);
    EXPECT_TRUE(logic.m_bVoltageSliderEnabled);
    EXPECT_TRUE(logic.TakeChanged());  // closing before programming asks
    ASSERT_TRUE(logic.ProgramUnit());
    EXPECT_EQ(bus.ModuleWords()[8], 934);
}

TEST_F(StarterScreenTest, LeavingSwitchesTheOutputsOffAndEndsTheScreen) {
    logic.Enter();
    // Both outputs are switched on directly in the simulated vehicle, so the check below shows
    // that leaving clears them even though the screen did not switch them on.
    bus.Vehicle([](sim::Vehicle& v) { v.accessory = v.pulse1 = true; });
    logic.Leave();
    const auto& requests = bus.link.requests;
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].data, (std::vector<uint8_t>{0x3B, 0x3F}));
    EXPECT_EQ(requests.back().data, (std::vector<uint8_t>{0x3B, 0x7F}));
    EXPECT_FALSE(bus.Vehicle([](sim::Vehicle& v) { return v.accessory || v.pulse1; }));
    EXPECT_FALSE(bus.f.bus.With([](sim::SimBus& b) { return b.Starter()->screenActive; }));
}

// Offline every exchange succeeds at once and brings nothing back.
TEST(StarterScreenOfflineTest, RunsItsStepsWithoutAModule) {
    OfflineUnitLink offline;
    VirtualClock clock;
    ScriptedMessages messages;
    MemoryServices services;
    services.link = &offline;
    services.clock = &clock;
    services.messages = &messages;
    CModuleEEPROMClass module(services, 12);
    // Reports success but leaves both packets untouched, so the logic has to tell a completed
    // exchange from one that brought data.
    struct OfflineSender final : CommandSender {
        uint32_t SendCommand(CLinkPacket&, CLinkPacket&, uint32_t) override { return LINK_OK; }
    } sender;
    // No control unit is passed; offline, ProgramUnit succeeds without one.
    CIgnaraStarterLogic logic(&module, nullptr, sender, clock, messages, true);
    logic.Enter();
    EXPECT_EQ(logic.m_strTitle, "IgnaraStart 4");
    // Without a version byte the title leaves the version out, yet the version 4 controls stay
    // visible.
    EXPECT_TRUE(logic.m_bVersion4Visible);
    EXPECT_EQ(logic.m_strVoltage, "nocal");
    EXPECT_FLOAT_EQ(logic.CalibrationScale(), 1.0f);
    logic.Learn();
    EXPECT_EQ(logic.m_strLearnResult, "nocode");
    logic.m_fTypedVoltage = 12.0f;
    // An exchange that returns LINK_OK without a count is still no reading.
    EXPECT_EQ(logic.Calibrate(), Calibration::NoReading);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{CIgnaraStarterLogic::kNoReading});
    logic.SetTimingPosition(10);
    // Online, an image that was never read is refused. Offline it is accepted, and position 10 x 5
    // = 50 lands in the module's image.
    EXPECT_TRUE(logic.ProgramUnit());
    EXPECT_EQ(module.Word(5), 50);
}

}  // namespace
}  // namespace orvel

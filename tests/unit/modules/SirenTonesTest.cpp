/*
 * Exercises the siren tone dialog's logic from byte packing up to whole sessions with a unit.
 * Online tests run CSirenToneLogic over a SimUnit, where a change passes through the memory object
 * and the recording link to the simulated bus, and the results are read from three places: the
 * logic's fields, the link's log and the simulator's own words. Offline tests give the logic a
 * CTonePlayback instead, whose worker thread runs on a virtual clock and reports to a recording
 * output. There the test has to wait for the worker before it moves time on. Selections passed to
 * the logic count from 0, while tones count from 1 and 0 stands for an undefined tone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "SimUnit.h"
#include "SirenSynth.h"
#include "SirenTones.h"

namespace orvel {
namespace {

using testing::SimUnit;

// The first tone of a pair sits in the low nibble: 1 and 2 give 1 + 2 * 16 = 0x21, and 0 and 15
// give 0xF0. The cases with 15 and 0 side by side would show a nibble spilling into its neighbour.
// The play command is the bytes 0x3B 0x10 0x01 followed by the three packed bytes.
TEST(SirenTonePacking, PlayCommandCarriesTonePairsHighNibbleSecond) {
    struct Case {
        SirenTones tones;
        std::array<uint8_t, 3> packed;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, {0x21, 0x43, 0x65}},
        {{15, 0, 0, 15, 7, 8}, {0x0F, 0xF0, 0x87}},
        {{0, 0, 0, 0, 0, 0}, {0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackSirenTones(c.tones), c.packed);
        EXPECT_EQ(UnpackSirenTones(c.packed), c.tones);
        const std::array<uint8_t, 6> play = SirenPlayData(c.tones);
        EXPECT_EQ(play, (std::array<uint8_t, 6>{0x3B, 0x10, 0x01, c.packed[0], c.packed[1],
                                                 c.packed[2]}));
    }
}

TEST(SirenTonePacking, TextsFilesAndEnableBits) {
    // Tone numbers outside 1 to 15 give a text instead of failing, and numbers below 10 are padded
    // with a space to two characters.
    EXPECT_EQ(SirenToneText(0), "undefined");
    EXPECT_EQ(SirenToneText(1), " 1: Flying Saucer");
    EXPECT_EQ(SirenToneText(15), "15: Rising Swoops Low & Fast");
    EXPECT_EQ(SirenToneText(16), "undefined");
    EXPECT_EQ(SirenToneFile(3), "RisingSwoops.wav");
    EXPECT_EQ(SirenToneFile(0), "");

    struct Case {
        uint8_t options;
        std::array<bool, 6> enabled;
        uint8_t result;
    };
    // Slots 1 to 6 use bits 2 to 7, where a set bit disables the slot, and the two low bits pass
    // through unchanged. From 0xFF with only slot 1 disabled, 0x03 stays and 0x04 is set, giving
    // 0x07; from 0x01 with only slot 6 disabled, 0x01 + 0x80 gives 0x81.
    const Case cases[] = {
        {0x03, {true, true, true, true, true, true}, 0x03},
        {0x00, {false, false, false, false, false, false}, 0xFC},
        {0xFF, {false, true, true, true, true, true}, 0x07},
        {0x01, {true, true, true, true, true, false}, 0x81},
    };
    for (const Case& c : cases) {
        const uint8_t result = WithSlotsEnabled(c.options, c.enabled);
        EXPECT_EQ(result, c.result);
        for (int slot = 1; slot <= 6; ++slot)
            EXPECT_EQ(SlotDisabled(result, slot), !c.enabled[slot - 1]);
    }
}

// --- online, on the simulated unit ------------------------------------------------------------

class SirenOnline : public ::testing::TestWithParam<const char*> {};

// Every family keeps the slots in its own words; what the dialog stores is what it reads back,
// and what the unit holds.
TEST_P(SirenOnline, SlotsGoToTheUnitAndComeBack) {
    SimUnit unit(GetParam());
    ASSERT_TRUE(unit.ready);
    CSirenToneLogic logic(unit.eeprom.get(), &unit.link, false, unit.eeprom->GetEcuType(),
                          nullptr);
    logic.Open();
    const SirenTones chosen = {15, 3, 9, 1, 12, 7};
    // Set takes the list position, one less than the tone: tone 15 for slot 1 is passed as 14.
    for (int slot = 1; slot <= 6; ++slot)
        logic.Set(slot, chosen[slot - 1] - 1);
    EXPECT_TRUE(logic.NeedsConfirmation());
    EXPECT_EQ(logic.m_texts[0], "15: Rising Swoops Low & Fast");
    // Dropping the earlier entries leaves just what Accept sends.
    unit.link.log.clear();
    ASSERT_TRUE(logic.Accept());

    // The apply-settings command and its wait follow the page writes.
    const auto& log = unit.link.log;
    // Three entries mean that something was written before the command and its wait, and they keep
    // the index size() - 2 in range.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 2].data, (std::vector<uint8_t>{0x3B, 0x11}));
    EXPECT_EQ(log.back().ticks, 300u);

    // A fresh memory object on the simulator's words reads the chosen slots.
    const std::vector<uint16_t> words = unit.Words();
    // This object never uploads. Its words are copied straight from the simulator, so the tones it
    // returns show what reached the unit and not what the first object still remembers.
    auto fresh = CreateEEPROMClass(unit.eeprom->GetEcuType(), unit.services);
    std::copy(words.begin(), words.end(), fresh->GetWordPtr(0, false));
    EXPECT_EQ(fresh->GetSirenTones(), chosen);
    // A second dialog opened on those words shows the same tones and, with nothing changed since,
    // has nothing to confirm.
    CSirenToneLogic again(fresh.get(), &unit.link, false, fresh->GetEcuType(), nullptr);
    again.Open();
    EXPECT_EQ(again.m_tones, chosen);
    EXPECT_FALSE(again.NeedsConfirmation());
}

// Each key builds its own simulated unit, so the round trip runs once for each of these systems.
INSTANTIATE_TEST_SUITE_P(Families, SirenOnline,
                         ::testing::Values("KMQ", "MBQ", "KBQ", "R7M", "NKQ", "SHQ"));

TEST(SirenDialog, OpeningShowsSlotsEnablesAndUndefinedTones) {
    SimUnit unit("MBQ");
    ASSERT_TRUE(unit.ready);
    unit.eeprom->SetSirenTones({0, 2, 3, 4, 5, 15});
    const uint8_t options = unit.eeprom->GetSirenOptions();
    // The two low bits are kept, 0x04 disables slot 1 and 0x80 disables slot 6, which is why the
    // first and last boxes are expected to be unchecked.
    unit.eeprom->SetSirenOptions(static_cast<uint8_t>((options & 0x03) | 0x04 | 0x80));
    CSirenToneLogic logic(unit.eeprom.get(), &unit.link, false, 24, nullptr);
    logic.Open();
    EXPECT_EQ(logic.m_texts[0], "undefined");
    EXPECT_EQ(logic.m_texts[5], "15: Rising Swoops Low & Fast");
    EXPECT_EQ(logic.m_checked, (std::array<bool, 6>{false, true, true, true, true, false}));
    EXPECT_STREQ(CSirenToneLogic::EnableCaption(logic.m_checked[0]), "Disabled");
    EXPECT_FALSE(logic.m_bEnableBoxesHidden);

    // The memory object and the link are the same as above; only the type number differs, and it
    // alone hides the enable boxes.
    CSirenToneLogic kestav(unit.eeprom.get(), &unit.link, false, 118, nullptr);
    kestav.Open();
    EXPECT_TRUE(kestav.m_bEnableBoxesHidden);
    // Set without a selection does nothing.
    kestav.Set(2, -1);
    EXPECT_FALSE(kestav.NeedsConfirmation());
}

TEST(SirenDialog, EnableBoxesWriteTheByteAndTellTheUnit) {
    SimUnit unit("KMQ");
    ASSERT_TRUE(unit.ready);
    CSirenToneLogic logic(unit.eeprom.get(), &unit.link, false, 1, nullptr);
    logic.Open();
    const uint8_t before = unit.eeprom->GetSirenOptions();
    // Takes effect at once, without Accept: the byte is in the memory object and in the unit when
    // the call returns.
    ASSERT_TRUE(logic.SetEnables({true, false, true, true, true, false}));
    // Slot 2 is bit 3 (0x08) and slot 6 is bit 7 (0x80), added to the two low bits as they were.
    const uint8_t expected = static_cast<uint8_t>((before & 0x03) | 0x08 | 0x80);
    EXPECT_EQ(unit.eeprom->GetSirenOptions(), expected);
    // Commands() leaves out page traffic and tick waits, so the last entry is the apply command
    // even when a wait comes after it.
    EXPECT_EQ(unit.link.Commands().back().data, (std::vector<uint8_t>{0x3B, 0x11}));
    EXPECT_EQ(logic.m_checked, (std::array<bool, 6>{true, false, true, true, true, false}));
    // Word 58 of the Varro image holds the byte in its high byte, inside checksum block B.
    EXPECT_EQ(unit.Words()[58] >> 8, expected);
    EXPECT_EQ(testing::VarroChecksumFault(unit.Words()), "");
    // The memory object has to hold the new checksum word as well, or its copy would differ from
    // the unit's.
    EXPECT_EQ(unit.eeprom->Word(62), unit.Words()[62]);

    // With the link down the change can't reach the unit, and the caller learns this from the
    // return value.
    unit.link.failing = true;
    EXPECT_FALSE(logic.SetEnables({true, true, true, true, true, true}));
}

TEST(SirenDialog, OnlineTestsToggleTheSirenTestOnceEachWay) {
    SimUnit unit("MBQ");
    ASSERT_TRUE(unit.ready);
    CSirenToneLogic logic(unit.eeprom.get(), &unit.link, false, 24, nullptr);
    logic.Open();
    // Selection slot - 1 puts tone 1 in slot 1 and so on up to tone 6, which pack to 0x21 0x43
    // 0x65 in the play command below.
    for (int slot = 1; slot <= 6; ++slot)
        logic.Set(slot, slot - 1);
    unit.link.log.clear();

    logic.TestAll();
    EXPECT_FALSE(logic.m_bTestAllEnabled);
    EXPECT_TRUE(logic.m_bStopEnabled);
    EXPECT_FALSE(logic.m_bOkCancelEnabled);
    using Entry = testing::RecordingLink::Entry;
    // The order matters here: the slots are applied first, then the control unit's siren test is
    // toggled on, and only then is the siren told to play.
    const std::vector<Entry> started = {
        {NODE_CONTROL_UNIT, {0x3B, 0x11}, 0},
        {NODE_CONTROL_UNIT, {0x3B, 0x35}, 0},
        {NODE_SIREN, {0x3B, 0x10, 0x01, 0x21, 0x43, 0x65}, 0},
    };
    EXPECT_EQ(unit.link.Commands(), started);
    // Read inside bus.With, so that the siren's state is taken through the bus object and not from
    // the logic's own flags.
    EXPECT_TRUE(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->playing; }));
    EXPECT_EQ(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->tones; }),
              (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));

    // A slot's test while the siren test runs: no second toggle.
    unit.link.log.clear();
    logic.TestSlot(4);
    // Slot 4 holds tone 4, which is sent as the first tone with the other five empty: 0x04 0x00
    // 0x00.
    EXPECT_EQ(unit.link.Commands().back().data,
              (std::vector<uint8_t>{0x3B, 0x10, 0x01, 0x04, 0x00, 0x00}));
    // The same command switches the siren test on and off, so sending it again here would end the
    // test that is still running.
    EXPECT_FALSE(unit.link.Sent(NODE_CONTROL_UNIT, {0x3B, 0x35}));

    // Pressing the same Test again stops: toggle off, then the siren's stop.
    unit.link.log.clear();
    logic.TestSlot(4);
    EXPECT_EQ(unit.link.Commands(), (std::vector<Entry>{{NODE_CONTROL_UNIT, {0x3B, 0x35}, 0},
                                                        {NODE_SIREN, {0x3B, 0x10, 0x00}, 0}}));
    EXPECT_FALSE(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->playing; }));
    EXPECT_TRUE(logic.m_bTestAllEnabled);
    EXPECT_TRUE(logic.m_bOkCancelEnabled);
}

TEST(SirenDialog, DoubleClickPlaysFromADisabledFirstSlotAndDisablesItAgain) {
    SimUnit unit("KMQ");
    ASSERT_TRUE(unit.ready);
    // Bit 2 disables slot 1, the slot through which a single tone is played.
    const uint8_t options = static_cast<uint8_t>(unit.eeprom->GetSirenOptions() | 0x04);
    unit.eeprom->SetSirenOptions(options);
    CSirenToneLogic logic(unit.eeprom.get(), &unit.link, false, 1, nullptr);
    logic.Open();
    EXPECT_FALSE(logic.m_checked[0]);

    EXPECT_EQ(logic.TestTone(-1), CSirenToneLogic::ToneTest::NoSelection);
    EXPECT_EQ(logic.TestTone(8), CSirenToneLogic::ToneTest::Playing);
    // List position 8 is tone 9, played alone from the first slot.
    EXPECT_EQ(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->tones; }),
              (std::array<uint8_t, 6>{9, 0, 0, 0, 0, 0}));
    // The options byte is already back to its old value while the tone plays, both in the memory
    // object and in the high byte of the unit's word 58.
    EXPECT_EQ(unit.eeprom->GetSirenOptions(), options);
    EXPECT_EQ(unit.Words()[58] >> 8, options);
    // The second double-click stops the running test.
    EXPECT_EQ(logic.TestTone(8), CSirenToneLogic::ToneTest::Stopped);
    EXPECT_FALSE(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->playing; }));
}

TEST(SirenDialog, CancelPutsTheOpeningTonesBackAndOkWithoutChangesUndoesATest) {
    SimUnit unit("MBQ");
    ASSERT_TRUE(unit.ready);
    const SirenTones opening = unit.eeprom->GetSirenTones();
    {
        // The inner scope ends the first dialog before the second one opens on the same unit.
        CSirenToneLogic logic(unit.eeprom.get(), &unit.link, false, 24, nullptr);
        logic.Open();
        // Testing stores the chosen tones in the memory object, so Cancel has to write the opening
        // ones back even though OK was never pressed.
        logic.Set(1, 13);
        logic.TestAll();
        logic.Stop();
        EXPECT_TRUE(logic.Cancel());
        EXPECT_EQ(unit.eeprom->GetSirenTones(), opening);
    }
    // A slot test leaves (t, 0, 0, 0, 0, 0) in the unit; OK without a change puts the slots back.
    CSirenToneLogic logic(unit.eeprom.get(), &unit.link, false, 24, nullptr);
    logic.Open();
    logic.TestSlot(3);
    EXPECT_EQ(unit.eeprom->GetSirenTones(), (SirenTones{opening[2], 0, 0, 0, 0, 0}));
    logic.Stop();
    // The test changed the stored tones but not the user's choice, so there is nothing to confirm.
    // Accept still has to write, or the unit would keep the single test tone.
    EXPECT_FALSE(logic.NeedsConfirmation());
    EXPECT_TRUE(logic.Accept());
    auto fresh = CreateEEPROMClass(24, unit.services);
    const std::vector<uint16_t> words = unit.Words();
    std::copy(words.begin(), words.end(), fresh->GetWordPtr(0, false));
    EXPECT_EQ(fresh->GetSirenTones(), opening);
}

TEST(SirenDialog, AFailedSaveKeepsTheChangesAndTheQuestion) {
    SimUnit unit("KBQ");
    ASSERT_TRUE(unit.ready);
    CSirenToneLogic logic(unit.eeprom.get(), &unit.link, false, 3, nullptr);
    logic.Open();
    logic.Set(2, 10);
    // Every request times out from here on, so Accept fails. The chosen tone 11 and the pending
    // question must survive for the retry below.
    unit.link.failing = true;
    EXPECT_FALSE(logic.Accept());
    EXPECT_TRUE(logic.NeedsConfirmation());
    EXPECT_EQ(logic.m_tones[1], 11);
    EXPECT_EQ(logic.m_texts[1], "11: Generic Beeps Extra Fast");
    unit.link.failing = false;
    EXPECT_TRUE(logic.Accept());
    EXPECT_FALSE(logic.NeedsConfirmation());
}

// --- offline, through the computer's sound ----------------------------------------------------

// Records what was started; safe from the playback thread.
class RecordingOutput final : public SoundOutput {
public:
    void Start(const std::string& path) override {
        std::lock_guard lock(m_mutex);
        // Only the file name is kept, so expectations don't depend on the temporary folder.
        m_started.push_back(std::filesystem::path(path).filename().string());
    }
    void Silence() override {
        std::lock_guard lock(m_mutex);
        ++m_silenced;
    }
    std::vector<std::string> Started() {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, since the worker may add to the list while the test
        // looks at it.
        return m_started;
    }
    int Silenced() {
        std::lock_guard lock(m_mutex);
        return m_silenced;
    }

private:
    // Guards both the list and the counter, which the playback thread changes while the test reads
    // them.
    std::mutex m_mutex;
    std::vector<std::string> m_started;
    int m_silenced = 0;
};

class SirenOffline : public ::testing::Test {
protected:
    SirenOffline()
        : folder(std::filesystem::temp_directory_path() /
                 ("siren-test-" + std::to_string(::getpid()))),
          playback(output, clock, folder.string()) {
        std::filesystem::create_directories(folder);
        services.link = &offline;
        services.clock = &clock;
        services.messages = &messages;
        eeprom = CreateEEPROMClass(24, services);
        // Nothing is uploaded offline, so the first 128 words are zeroed to give each test the
        // same start.
        std::fill(eeprom->GetWordPtr(0, false), eeprom->GetWordPtr(0, false) + 128, 0);
    }
    ~SirenOffline() override {
        // The worker is stopped before its sound files are removed.
        playback.Stop();
        std::filesystem::remove_all(folder);
    }
    // A sound file of `ms` milliseconds for a tone.
    void WriteTone(int tone, int ms) {
        std::string error;
        // The samples are silence, since only the length counts: 100 ms is a tenth of kSampleRate
        // samples.
        const std::vector<int16_t> samples(siren::kSampleRate * ms / 1000, 0);
        ASSERT_TRUE(siren::WriteWav((folder / SirenToneFile(tone)).string(), samples,
                                    siren::kSampleRate, error))
            << error;
    }
    // Lets the worker start the next sound: waits until it waits, then moves time on.
    void Next(uint64_t ms) {
        // Time moved on before the worker waits could be missed by it, and the next sound would
        // then never start.
        ASSERT_TRUE(clock.WaitForWaiters(1));
        clock.Advance(ms);
    }
    bool WaitForStarted(size_t n) {
        // The worker is a real thread, so this polls in real time, for about a second at most.
        for (int i = 0; i < 500 && output.Started().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return output.Started().size() >= n;
    }

    std::filesystem::path folder;
    VirtualClock clock;
    RecordingOutput output;
    // Declared after the folder, clock and output it is built from, and so destroyed before them.
    CTonePlayback playback;
    OfflineUnitLink offline;
    ScriptedMessages messages;
    MemoryServices services;
    std::unique_ptr<CBaseEEPROMClass> eeprom;
};

TEST_F(SirenOffline, PlaysTheSlotsInTurnSkippingEmptyDisabledAndMissingTones) {
    for (int tone : {1, 4, 6, 7})
        WriteTone(tone, 100);
    // Slot 2 is empty, slot 3 has no file and slot 4 is off through bit 5 (0x20), which leaves
    // slots 1, 5 and 6 with tones 1, 6 and 7.
    eeprom->SetSirenTones({1, 0, 3, 4, 6, 7});  // no file for tone 3
    eeprom->SetSirenOptions(0x20);               // slot 4 disabled
    CSirenToneLogic logic(eeprom.get(), &offline, true, 24, &playback);
    logic.Open();
    logic.TestAll();
    // Each pass waits for one sound and then lets its 100 ms run out. The fourth start is slot 1
    // again, which shows that the round repeats; time then stands still, so the list stays at
    // four.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WaitForStarted(static_cast<size_t>(i + 1)));
        Next(100);
    }
    ASSERT_TRUE(WaitForStarted(4));
    EXPECT_EQ(output.Started(),
              (std::vector<std::string>{"FlyingSaucer.wav", "MartianBlast1.wav", "LowCricket.wav",
                                        "FlyingSaucer.wav"}));
    const int silenced = output.Silenced();
    logic.Stop();
    EXPECT_FALSE(playback.Running());
    EXPECT_GT(output.Silenced(), silenced);
}

TEST_F(SirenOffline, DoubleClickPlaysEvenWithTheFirstSlotDisabled) {
    WriteTone(5, 100);
    eeprom->SetSirenOptions(0x04);
    CSirenToneLogic logic(eeprom.get(), &offline, true, 24, &playback);
    logic.Open();
    EXPECT_EQ(logic.TestTone(4), CSirenToneLogic::ToneTest::Playing);
    ASSERT_TRUE(WaitForStarted(1));
    EXPECT_EQ(output.Started().front(), "LazerTorpedos.wav");
    // The stored byte still disables slot 1, although its tone is playing.
    EXPECT_EQ(eeprom->GetSirenOptions(), 0x04);
}

TEST_F(SirenOffline, WithoutSoundFilesNothingPlaysAndTheWorkerRests) {
    eeprom->SetSirenTones({1, 2, 3, 4, 5, 6});
    CSirenToneLogic logic(eeprom.get(), &offline, true, 24, &playback);
    logic.Open();
    logic.TestAll();
    // The worker waits for a round's pause instead of spinning; nothing was started.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(CTonePlayback::kIdleRoundMs);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_TRUE(output.Started().empty());
    // A missing sound file is passed over without a message to the user.
    EXPECT_TRUE(messages.Texts().empty());
    logic.Stop();
    EXPECT_FALSE(playback.Running());
}

}  // namespace
}  // namespace orvel

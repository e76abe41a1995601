/*
 * Drives the input and output dialog of the remote start module against a simulated control unit
 * and module. Simulator commands change the vehicle's inputs, a module poll carries them to
 * CStarterIoLogic, and a form recorder keeps the texts, lamps and enabled states it writes. In the
 * other direction, a button press goes out as a request and is checked on the simulated vehicle or
 * in the link's list of requests. The logic moves only when a test calls Tick or Press, so a
 * changed input shows up only after the next poll.
 */
#include <gtest/gtest.h>

#include "FormSink.h"
#include "StarterBus.h"
#include "StarterIo.h"

namespace orvel {
namespace {

using C = CStarterIoLogic;
using startertest::StarterBus;

// The dialog's logic on the simulated bus, opened from an entered screen.
struct StarterIoTest : ::testing::Test {
    StarterIoTest()
        : screen(bus.module.get(), bus.unit.get(), bus.link, bus.f.clock, bus.f.messages, false),
          io(form, screen) {
        // The screen is entered before the dialog opens on it. Clearing the requests afterwards
        // lets the tests count from zero.
        screen.Enter();
        io.Open();
        bus.link.requests.clear();
    }
    // Ticks until the next module poll has been shown.
    void Poll() {
        // Some ticks ask the control unit instead of the module, so one tick isn't always enough.
        // A poll that gets no answer must count as well, or this loop wouldn't end while the
        // module is silent.
        const int polls = io.ModulePolls();
        while (io.ModulePolls() == polls)
            io.Tick();
    }

    StarterBus bus;
    CIgnaraStarterLogic screen;
    FormRecorder form;
    CStarterIoLogic io;
};

TEST_F(StarterIoTest, ThreeModulePollsAndOneKeepAliveASecond) {
    for (int i = 0; i < 8; ++i) {
        io.Tick();
        bus.f.clock.SleepMs(C::kTimerMs);
    }
    // Every fourth tick goes to the control unit: of eight requests, those at index 3 and 7 do,
    // and the other six poll the module. The indexes hold only as long as a tick sends exactly one
    // request.
    EXPECT_EQ(bus.link.Count(NODE_STARTER, OP_QUERY, 0x10), 6);
    EXPECT_EQ(bus.link.Count(NODE_CONTROL_UNIT, OP_QUERY, 0x10), 2);
    EXPECT_EQ(bus.link.requests[3].destination, NODE_CONTROL_UNIT);
    EXPECT_EQ(bus.link.requests[7].destination, NODE_CONTROL_UNIT);
}

TEST_F(StarterIoTest, IndicatorsFollowTheInputs) {
    // Opening shows every indicator off.
    EXPECT_EQ(form.Text(C::kDieselLamp), "Diesel Bulb Off");
    EXPECT_EQ(form.Text(C::kTransmissionLamp), "Auto Trans Mode");
    EXPECT_FALSE(form.LampOn(C::kHoodLamp));
    const int writes = form.Writes();
    Poll();
    EXPECT_EQ(form.Text(C::kDieselLamp), "Diesel Bulb Off");
    // The one write is from opening; a poll that finds the same state must not write the text
    // again.
    EXPECT_EQ(form.Get(C::kDieselLamp).textWrites, 1);  // nothing new to write

    const struct {
        const char* command;
        int lamp;
        const char* onText;
        const char* offText;
        const char* back;
    } cases[] = {
        {"input volt-count 140", C::kVoltageLamp, "Voltage < thresh", "Voltage OK",
         "input volt-count 173"},
        {"input temp-count 120", C::kTemperatureLamp, "Temp < thres", "Temperature OK",
         "input temp-count 21"},
        {"input tach 30", C::kEngineLamp, "Engine Running", "Engine Off", "input tach 0"},
        {"input diesel on", C::kDieselLamp, "Diesel Bulb On", "Diesel Bulb Off",
         "input diesel off"},
        {"input hood on", C::kHoodLamp, "Hood Open", "Hood Closed", "input hood off"},
        {"input brake on", C::kBrakeLamp, "Brake Lights ON", "Brake Lights OFF", "input brake off"},
        {"input backup on", C::kBackupLamp, "Backup Lights ON", "Backup Lights OFF",
         "input backup off"},
    };
    // Each input is put back before the next case, so a lamp is seen going both on and off and no
    // case depends on another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        bus.Sim(c.command);
        Poll();
        EXPECT_EQ(form.Text(c.lamp), c.onText);
        EXPECT_TRUE(form.LampOn(c.lamp));
        bus.Sim(c.back);
        Poll();
        EXPECT_EQ(form.Text(c.lamp), c.offText);
        EXPECT_FALSE(form.LampOn(c.lamp));
    }
    bus.Sim("input transmission manual");
    Poll();
    EXPECT_EQ(form.Text(C::kTransmissionLamp), "Manual Trans Mode");
    // value_or(false) also accepts a lamp that was never written.
    EXPECT_FALSE(form.Get(C::kTransmissionLamp).lamp.value_or(false));  // text only
    EXPECT_GT(form.Writes(), writes);
}

TEST_F(StarterIoTest, SpeedTemperatureAndVoltage) {
    Poll();
    EXPECT_EQ(form.Text(C::kSpeedText), "0");  // no engine signal: 0x6666
    EXPECT_EQ(form.Text(C::kTemperatureText), "Temperature: 15 (celsius)");
    EXPECT_EQ(form.Text(C::kVoltageText), "Battery Voltage: 12.6");  // 173 counts
    bus.Sim("input tach 45");
    // The temperature input stays the same and only its unit changes: 15 * 9 / 5 + 32 = 59.
    screen.SetUnits(1);
    Poll();
    EXPECT_EQ(form.Text(C::kSpeedText), "1200");
    EXPECT_EQ(form.Text(C::kTemperatureText), "Temperature: 59 (farenheit)");
    // In engine-type mode the speed stays as it was.
    screen.SetDetection(1);
    // A different tachometer input makes the unchanged text below meaningful.
    bus.Sim("input tach 30");
    Poll();
    EXPECT_EQ(form.Text(C::kSpeedText), "1200");
}

TEST_F(StarterIoTest, OutputButtonsSwitchTheModule) {
    const struct {
        int button;
        const char* onText;
        bool (*output)(const sim::Vehicle&);
    } cases[] = {
        {C::kIgnitionButton, "Turn Ignition Off",
         [](const sim::Vehicle& v) { return v.ignitionOutput; }},
        {C::kAccessoryButton, "Turn Acc Off", [](const sim::Vehicle& v) { return v.accessory; }},
        {C::kPulse1Button, "Deactivate Pulse 1", [](const sim::Vehicle& v) { return v.pulse1; }},
        {C::kPulse2Button, "Deactivate Pulse 2", [](const sim::Vehicle& v) { return v.pulse2; }},
        {C::kSrsButton, "Deactivate SRS", [](const sim::Vehicle& v) { return v.remoteStart; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onText);
        io.Press(c.button);
        // The vehicle's output has changed as soon as Press returns, while the caption and the
        // picture follow the state that the next poll brings back.
        EXPECT_TRUE(bus.Vehicle([&](sim::Vehicle& v) { return c.output(v); }));
        Poll();
        EXPECT_EQ(form.Text(c.button), c.onText);
        EXPECT_TRUE(form.PictureOn(c.button));
        io.Press(c.button);
        EXPECT_FALSE(bus.Vehicle([&](sim::Vehicle& v) { return c.output(v); }));
        Poll();
        EXPECT_NE(form.Text(c.button), c.onText);
        EXPECT_FALSE(form.PictureOn(c.button));
    }
    io.Press(C::kPulse1Button);
    // Pulse 1 is switched on just before, so that clearing has something to switch off.
    io.Press(C::kClearAllButton);
    EXPECT_FALSE(bus.Vehicle([](sim::Vehicle& v) { return v.pulse1; }));
    io.Press(C::kReadThresholdsButton);
    // The command has to be the last request, so a press must send nothing after it.
    EXPECT_EQ(bus.link.requests.back().data, (std::vector<uint8_t>{0x3B, 0x20}));
    io.Press(C::kPulseStarterButton);
    EXPECT_EQ(bus.link.requests.back().data, (std::vector<uint8_t>{0x3B, 0x31}));
}

TEST_F(StarterIoTest, StartingTheEngineAsksTwice) {
    // Answers are used in order: OK for the neutral warning, then Cancel for the question.
    // Cancelling must keep the start command, item 0x38, from being sent.
    bus.f.messages.Answer(MbAnswer::Ok);
    bus.f.messages.Answer(MbAnswer::Cancel);
    io.Press(C::kStartButton);
    EXPECT_EQ(bus.link.Count(NODE_STARTER, OP_SET, 0x38), 0);
    const auto shown = bus.f.messages.TakeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, C::kNeutralWarning);
    EXPECT_EQ(shown[0].buttons, MbButtons::Ok);
    EXPECT_EQ(shown[1].text, C::kStartQuestion);
    EXPECT_EQ(shown[1].buttons, MbButtons::OkCancel);

    io.Press(C::kStartButton);  // OK and OK
    EXPECT_EQ(bus.link.Count(NODE_STARTER, OP_SET, 0x38), 1);
    Poll();
    // The caption changes with the start attempt itself, before the engine runs.
    EXPECT_EQ(form.Text(C::kStartButton), "Stop Engine");  // cranking
}

TEST_F(StarterIoTest, SrsAndARunningEngineLockButtons) {
    io.Press(C::kSrsButton);
    Poll();
    // While SRS is on, the other output buttons are locked, and its own stays enabled because it
    // is the way to switch SRS off.
    for (int id : {C::kAccessoryButton, C::kPulseStarterButton, C::kPulse1Button, C::kPulse2Button,
                   C::kStartButton, C::kIgnitionButton})
        EXPECT_FALSE(form.Enabled(id)) << id;
    EXPECT_TRUE(form.Enabled(C::kSrsButton));
    io.Press(C::kSrsButton);
    // An engine that runs without SRS locks only the two buttons that would crank it; the other
    // outputs stay usable.
    bus.Sim("input tach 30");  // running by key, SRS off
    Poll();
    EXPECT_FALSE(form.Enabled(C::kPulseStarterButton));
    EXPECT_FALSE(form.Enabled(C::kStartButton));
    for (int id : {C::kAccessoryButton, C::kPulse1Button, C::kPulse2Button, C::kIgnitionButton})
        EXPECT_TRUE(form.Enabled(id)) << id;
    bus.Sim("input tach 0");
    Poll();
    EXPECT_TRUE(form.Enabled(C::kStartButton));
}

TEST_F(StarterIoTest, AModuleThatStopsAnsweringShowsALostLinkUntilItAnswers) {
    Poll();
    EXPECT_FALSE(form.Visible(C::kLinkLamp));
    bus.Sim("fault silent starter");
    Poll();
    EXPECT_FALSE(io.LinkLost());  // one missed answer is not yet a lost link
    // The second missed answer in a row is what turns silence into a lost link.
    Poll();
    EXPECT_TRUE(io.LinkLost());
    EXPECT_TRUE(form.Visible(C::kLinkLamp));
    EXPECT_EQ(form.Text(C::kLinkLamp), "Communication LOST");
    EXPECT_TRUE(form.LampOn(C::kLinkLamp));
    // Kept from before the hood opens, to show that the old text stays while the module is silent.
    const std::string hood = form.Text(C::kHoodLamp);
    bus.Sim("input hood on");
    Poll();
    EXPECT_EQ(form.Text(C::kHoodLamp), hood);  // nothing to show without an answer
    bus.Sim("fault silent starter off");
    Poll();
    // A single answer ends the lost state, and the same poll shows the hood that was opened in the
    // meantime.
    EXPECT_FALSE(io.LinkLost());
    EXPECT_FALSE(form.Visible(C::kLinkLamp));
    EXPECT_EQ(form.Text(C::kHoodLamp), "Hood Open");
    // The lost link is shown by the lamp alone, without a message box.
    EXPECT_EQ(bus.f.messages.Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvel

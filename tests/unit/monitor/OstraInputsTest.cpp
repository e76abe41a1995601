/*
 * Drives the OstraInputs screen with scripted replies and checks its controls, the commands it
 * sends and the questions it asks. Initialize picks the unit type, which decides the layout of the
 * status reply and the controls that are visible, and must run before polls and button presses.
 * Each poll sends a status query, with a battery query on every fourth one, and the decoded result
 * is kept for later presses: the start, siren and clear buttons act on the state last shown.
 * Message answers are queued in advance and time is virtual, so nothing waits for a user or a
 * clock.
 */
#include <gtest/gtest.h>

#include "OstraInputs.h"
#include "TestSupport.h"

namespace orvel {
namespace {

using monitortest::RecordingSender;
using monitortest::StatusReply;
using Bytes = std::vector<uint8_t>;

constexpr std::array<uint8_t, 6> kTones = {1, 2, 3, 4, 5, 6};

struct OstraFixture : ::testing::Test {
    FormRecorder form;
    RecordingSender sender;
    ScriptedMessages messages;
    VirtualClock clock;
    OstraInputs inputs{form, sender, messages, clock};
    std::array<uint8_t, 7> status{};   // data[2] .. data[8] of the status reply
    std::array<uint8_t, 2> battery{};  // data[2], data[3] of the battery reply
    uint32_t pollStatus = LINK_OK;
    uint32_t batteryStatus = LINK_OK;

    OstraFixture() {
        // Answers two queries, 3C 10 from status and 3C 11 from battery, each with its own link
        // status so that one can fail while the other works. Values are read at the time of the
        // query.
        sender.responder = [this](const monitortest::Sent& sent) {
            RecordingSender::Answer answer;
            if (sent.data == Bytes{0x3C, 0x10}) {
                answer.status = pollStatus;
                if (pollStatus == LINK_OK)
                    answer.frame = StatusReply({status.begin(), status.end()});
            } else if (sent.data == Bytes{0x3C, 0x11}) {
                answer.status = batteryStatus;
                if (batteryStatus == LINK_OK)
                    answer.frame =
                        testing::MakeFrame(0xC1, 0xC0, {0x3F, 0x11, battery[0], battery[1]});
            }
            return answer;
        };
    }
    void Poll(std::array<uint8_t, 7> data) {
        status = data;
        inputs.Poll();
    }
};

TEST(OstraDecoderTest, LayoutsByType) {
    // data[0..8]; the reply's 3F 10 first.
    const uint8_t data[] = {0x3F, 0x10, 0x02, 0x09, 0x00, 0x83, 0x05, 0x00, 200};
    // The same bytes are decoded as two types on purpose: data[3] is 0x09, with bits 0 and 3 set,
    // and the siren is bit 0 for type 2 but bit 3 for type 5.
    const OstraStatus type2 = DecodeOstraStatus(2, data);
    EXPECT_TRUE(type2[OstraStatus::Siren]);  // data[3] bit 0
    EXPECT_FALSE(type2[OstraStatus::Heater]);
    EXPECT_EQ(type2.button, 4);
    EXPECT_EQ(type2.remote, 6);
    EXPECT_TRUE(type2[OstraStatus::Ignition]);
    EXPECT_TRUE(type2[OstraStatus::ValetBlank]);
    EXPECT_EQ(type2.tachometer, 200);  // a rate: never shown negative

    const OstraStatus type5 = DecodeOstraStatus(5, data);
    EXPECT_TRUE(type5[OstraStatus::Siren]);  // data[3] bit 3
    EXPECT_TRUE(type5[OstraStatus::Starter]);
    EXPECT_TRUE(type5[OstraStatus::Heater]);
    EXPECT_TRUE(type5[OstraStatus::IgnitionEnabled]);
    // Has only bit 0 of data[3] set, so the siren seen above for type 5 cannot have come from the
    // type 2 position.
    const uint8_t siren0[] = {0x3F, 0x10, 0x00, 0x01, 0, 0, 0, 0, 0};
    EXPECT_FALSE(DecodeOstraStatus(5, siren0)[OstraStatus::Siren]);

    const uint8_t data6[] = {0x3F, 0x10, 0x03, 0x05, 0x96, 0x12, 0x81, 0x47, 12};
    const OstraStatus type6 = DecodeOstraStatus(6, data6);
    EXPECT_EQ(type6.remote, 3);
    EXPECT_EQ(type6.button, 2);
    EXPECT_TRUE(type6[OstraStatus::BatteryLow]);
    EXPECT_TRUE(type6[OstraStatus::TransmitterActive]);
    EXPECT_TRUE(type6[OstraStatus::StarterSystem]);
    EXPECT_TRUE(type6[OstraStatus::Starter]);
    EXPECT_TRUE(type6[OstraStatus::LockPlus]);
    EXPECT_TRUE(type6[OstraStatus::Interior]);
    EXPECT_TRUE(type6[OstraStatus::IgnitionEnabled]);
    EXPECT_TRUE(type6[OstraStatus::IgnitionActive]);
    EXPECT_TRUE(type6[OstraStatus::UnlockPlus]);
    EXPECT_TRUE(type6[OstraStatus::LockMinus]);
    EXPECT_FALSE(type6[OstraStatus::UnlockMinus]);
    EXPECT_TRUE(type6[OstraStatus::BrakeInput]);
    EXPECT_TRUE(type6[OstraStatus::Ignition]);
    EXPECT_TRUE(type6[OstraStatus::Automatic]);
    EXPECT_TRUE(type6[OstraStatus::Door]);
    EXPECT_FALSE(type6[OstraStatus::Hood]);
    EXPECT_EQ(type6.tachometer, 12);
}

TEST_F(OstraFixture, Type6LockPolarityAndError) {
    inputs.Initialize(6, false, 1000);
    EXPECT_EQ(form.Text(1826), "Lock &Door");
    Poll({0, 0x01, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1826), "Door Locking(+)");
    EXPECT_TRUE(form.PictureOn(1826));
    // The two lock outputs have separate bits, 0x01 in data[3] for plus and 0x80 in data[4] for
    // minus. Either alone names its polarity; both at once are an error, and the picture stays on.
    Poll({0, 0x01, 0x80, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1826), "Door Lock Error");
    EXPECT_TRUE(form.PictureOn(1826));
    Poll({0, 0, 0, 0, 0, 0, 0});
    Poll({0, 0, 0x20, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1827), "Door Unlocking(-)");
    Poll({0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1827), "&Unlock Door");
    EXPECT_FALSE(form.PictureOn(1827));
}

TEST_F(OstraFixture, Type5StartButtonFollowsStarterAndTachometer) {
    inputs.Initialize(5, false, 0);
    EXPECT_TRUE(form.Enabled(1825));
    // Pulses without the running bit 0x40 in data[3] mean the engine turns although the starter
    // system did not start it, so starting is greyed. Below, 0x45 includes that bit, and the
    // button becomes an enabled stop button despite 30 pulses.
    Poll({0, 0, 0, 0, 0, 0, 12});
    EXPECT_EQ(form.Text(1825), "S&tart Engine");
    EXPECT_FALSE(form.Enabled(1825));
    EXPECT_EQ(form.Text(1546), "12 (pulses/sec)");
    Poll({0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(form.Enabled(1825));
    Poll({0x02, 0x45, 0, 0, 0, 0, 30});
    EXPECT_EQ(form.Text(1825), "S&top Engine");
    EXPECT_TRUE(form.Enabled(1825));
    EXPECT_TRUE(inputs.EngineRunning());
    EXPECT_EQ(form.Text(1657), "SRS Active\nStarter On");
    EXPECT_TRUE(form.LampOn(1657));
    EXPECT_EQ(form.Text(1664), "Ignition\nEnabled/Active");
    EXPECT_EQ(form.Text(1662), "Heater/AC\nActive");
    EXPECT_EQ(form.Text(1832), "De&activate Heater,Ignition&&& AC");
}

TEST_F(OstraFixture, ManualTransmissionOptionGreysStartAndOnlyNotifies) {
    inputs.Initialize(5, true, 0);
    EXPECT_FALSE(form.Enabled(1825));
    // Pressed directly even though the control is greyed. The notice offers only OK, so there is
    // no answer that could hold back the command, and 3B 38 still goes out.
    inputs.Press(1825, kTones);
    const auto shown = messages.TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, OstraInputs::kManualNotice);
    EXPECT_EQ(shown[0].buttons, MbButtons::Ok);
    EXPECT_EQ(sender.Data().back(), (Bytes{0x3B, 0x38}));
}

TEST_F(OstraFixture, StartingTheEngineAsksTwice) {
    inputs.Initialize(5, false, 0);
    struct Case {
        std::vector<MbAnswer> answers;
        size_t questions;
        bool sent;
    };
    // Cancelling the first question must suppress the second as well as the command. The expected
    // count of questions also catches a prompt that is skipped or asked twice.
    const Case cases[] = {
        {{MbAnswer::Cancel}, 1, false},
        {{MbAnswer::Ok, MbAnswer::Cancel}, 2, false},
        {{MbAnswer::Ok, MbAnswer::Ok}, 2, true},
    };
    for (const Case& c : cases) {
        sender.Clear();
        for (MbAnswer answer : c.answers)
            messages.Answer(answer);
        inputs.Press(1825, kTones);
        const auto shown = messages.TakeShown();
        ASSERT_EQ(shown.size(), c.questions);
        EXPECT_EQ(shown[0].text, OstraInputs::kNeutralWarning);
        EXPECT_EQ(shown[0].buttons, MbButtons::OkCancel);
        if (c.questions == 2) {
            EXPECT_EQ(shown[1].text, OstraInputs::kStartQuestion);
        }
        EXPECT_EQ(sender.All().size(), c.sent ? 1u : 0u);
    }
    // A running engine is stopped without a question.
    Poll({0, 0x40, 0, 0, 0, 0, 0});
    // Forgets the status query of the poll, leaving only what the press sends.
    sender.Clear();
    inputs.Press(1825, kTones);
    EXPECT_TRUE(messages.TakeShown().empty());
    EXPECT_EQ(sender.Data(), (std::vector<Bytes>{{0x3B, 0x38}}));
}

TEST_F(OstraFixture, Type21HidesBrakeAndParkLightsAndNamesTheHoodNC) {
    inputs.Initialize(21, false, 0);
    for (int id : {1663, 1829, 1956, 1530, 1389, 1656, 1820, 1825, 1546, 1555}) {
        EXPECT_FALSE(form.Visible(id)) << id;
    }
    EXPECT_TRUE(form.Visible(1661));
    EXPECT_EQ(form.Text(1661), "Hood/NC Closed");
    Poll({0, 0, 0, 0, 0, 0x10, 0});
    EXPECT_EQ(form.Text(1661), "Hood/NC Open");

    // A separate form is needed because the controls hidden for type 21 would otherwise still be
    // hidden when type 2 is checked.
    FormRecorder type2Form;
    OstraInputs type2(type2Form, sender, messages, clock);
    type2.Initialize(2, false, 0);
    EXPECT_TRUE(type2Form.Visible(1663));
    EXPECT_FALSE(type2Form.Visible(1832));
    EXPECT_EQ(type2Form.Text(1661), "Hood Closed");
}

TEST_F(OstraFixture, BatteryAndTemperatureEveryFourthPoll) {
    struct Case {
        uint16_t word1;
        const char* voltage;
    };
    // The voltage scales with the calibration word: the same reading gives 9.9 at 1000 and 10.9 at
    // 1100. Both 0 and 0xFFFF count as uncalibrated. The temperature does not use the word, so it
    // is the same in all four cases.
    const Case cases[] = {{0xFFFF, "  Voltage: no cal"},
                          {0, "  Voltage: no cal"},
                          {1000, "9.9 (volts)"},
                          {1100, "10.9 (volts)"}};
    for (const Case& c : cases) {
        // Each case has its own screen, so its count to the fourth poll starts afresh, and its own
        // form, so the voltage text is still empty after three polls.
        FormRecorder form;
        OstraInputs inputs(form, sender, messages, clock);
        inputs.Initialize(5, false, c.word1);
        battery = {41, 137};
        sender.Clear();
        for (int poll = 1; poll <= 3; ++poll)
            inputs.Poll();
        EXPECT_EQ(form.Text(1555), "") << c.word1;
        inputs.Poll();
        EXPECT_EQ(sender.Data().back(), (Bytes{0x3C, 0x11}));
        EXPECT_EQ(form.Text(1555), c.voltage);
        EXPECT_EQ(form.Text(1554), "0 (celcius)");
    }
}

TEST_F(OstraFixture, FailedReadingsChangeNothing) {
    inputs.Initialize(6, false, 1000);
    battery = {41, 137};
    for (int poll = 0; poll < 4; ++poll)
        Poll({0, 0, 0, 0, 0, 0x02, 0});
    EXPECT_EQ(form.Text(1658), "Ignition On");
    EXPECT_EQ(form.Text(1555), "9.9 (volts)");

    const int writes = form.Writes();
    pollStatus = LINK_TIMEOUT;
    EXPECT_EQ(inputs.Poll(), LINK_TIMEOUT);
    EXPECT_EQ(form.Writes(), writes);

    pollStatus = LINK_OK;
    batteryStatus = LINK_TIMEOUT;
    // Any four polls in a row include a battery query, so this loop reaches the failing one
    // whether or not the timed-out poll above was counted. The old voltage and temperature must
    // stay.
    for (int poll = 0; poll < 4; ++poll)
        Poll({0, 0, 0, 0, 0, 0x02, 0});
    EXPECT_EQ(form.Text(1555), "9.9 (volts)");
    EXPECT_EQ(form.Text(1554), "0 (celcius)");
}

TEST_F(OstraFixture, TransmitterTextIsRewrittenWhileActive) {
    inputs.Initialize(2, false, 0);
    EXPECT_EQ(form.Text(1652), "waiting for button push");
    // Buttons and remotes are counted from 1: the low bits of 0x91 are 1, shown as button 2, and
    // 0x02 is shown as remote 3. In the next poll 0x83 gives button 4 and 0x00 gives remote 1.
    Poll({0, 0, 0, 0x91, 0x02, 0, 0});
    EXPECT_EQ(form.Text(1652), "Remote ID:3 | Button:2 | Battery: LOW");
    EXPECT_TRUE(form.LampOn(1652));
    Poll({0, 0, 0, 0x83, 0x00, 0, 0});
    EXPECT_EQ(form.Text(1652), "Remote ID:1 | Button:4 | Battery: OK");
    Poll({0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1652), "waiting for button push");
}

TEST_F(OstraFixture, SirenButtons) {
    inputs.Initialize(18, false, 0);
    inputs.Press(1831, {1, 2, 3, 4, 5, 6});
    Poll({0, 0x01, 0, 0, 0, 0, 0});
    inputs.Press(1831, kTones);
    inputs.Press(1824, kTones);
    // The record is not cleared between presses, so the poll's query 3C 10 stands at index 2.
    // Before it the siren was shown off and the tones went out; after it the siren is on and the
    // stop goes first. Button 1824 adds a siren message here, but not on type 2.
    const std::vector<Bytes> expected = {{0x3B, 0x10, 0x01, 0x21, 0x43, 0x65},
                                         {0x3B, 0x35},
                                         {0x3C, 0x10},
                                         {0x3B, 0x10, 0x00},
                                         {0x3B, 0x35},
                                         {0x3B, 0x36},
                                         {0x3B, 0x10, 0x15}};
    EXPECT_EQ(sender.Data(), expected);
    EXPECT_EQ(sender.All()[3].destination, NODE_SIREN);
    EXPECT_EQ(sender.All()[6].destination, NODE_SIREN);

    FormRecorder form2;
    OstraInputs type2(form2, sender, messages, clock);
    type2.Initialize(2, false, 0);
    sender.Clear();
    type2.Press(1824, kTones);
    EXPECT_EQ(sender.Data(), (std::vector<Bytes>{{0x3B, 0x36}}));
}

TEST_F(OstraFixture, ClearAllStopsARunningType5EngineFirst) {
    inputs.Initialize(5, false, 0);
    Poll({0, 0x40, 0, 0, 0, 0, 0});
    ASSERT_TRUE(inputs.EngineRunning());
    sender.Clear();
    int queries = 0;
    // Replaces the fixture's responder until the test ends. The first two queries still report the
    // running bit 0x40 and the third reports it clear, which ends the wait. Queries after that
    // stay clear, so the later Poll finds a stopped engine whatever bytes it is given.
    sender.responder = [&](const monitortest::Sent& sent) {
        RecordingSender::Answer answer;
        if (sent.data == Bytes{0x3C, 0x10}) {
            ++queries;
            answer.frame = StatusReply({0, static_cast<uint8_t>(queries < 3 ? 0x40 : 0x00)});
        }
        return answer;
    };
    const uint64_t before = clock.SleptMs();
    inputs.Press(1833, kTones);
    EXPECT_EQ(
        sender.Data(),
        (std::vector<Bytes>{{0x3B, 0x38}, {0x3C, 0x10}, {0x3C, 0x10}, {0x3C, 0x10}, {0x3B, 0x3F}}));
    EXPECT_EQ(sender.All()[0].driverFlag, 1);
    // The difference leaves out any earlier sleep. Three status queries take 300 ms of virtual
    // time in total before the clear command 3B 3F is sent.
    EXPECT_EQ(clock.SleptMs() - before, 300u);

    // Not running: only the clear command.
    Poll({0, 0, 0, 0, 0, 0, 0});
    sender.Clear();
    inputs.Press(1833, kTones);
    EXPECT_EQ(sender.Data(), (std::vector<Bytes>{{0x3B, 0x3F}}));
}

}  // namespace
}  // namespace orvel

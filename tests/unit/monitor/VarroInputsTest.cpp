/*
 * Checks how VarroInputs shows polled status bytes on a recorded form and what its buttons send or
 * simulate. As the responder serves 3C 10 requests from the fixture's status bytes, a test scripts
 * a reply, polls, and reads captions, lamps and pictures by control id. Initialize must run first
 * with a model code and a flag that disables the windows; both shape the controls. Much of the
 * behaviour depends on earlier polls, such as delayed switching off and texts kept until an idle
 * poll, so the order of polls within a test matters.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VarroInputs.h"

namespace orvel {
namespace {

using monitortest::RecordingSender;
using monitortest::StatusReply;

// Distinct values from one to six. The siren test passes its own set where it needs the largest
// tone.
constexpr std::array<uint8_t, 6> kTones = {1, 2, 3, 4, 5, 6};

// The responder captures this and looks at status and pollStatus anew for each request. Button
// commands get LINK_OK and no frame, so only polls deliver data.
struct VarroFixture : ::testing::Test {
    FormRecorder form;
    RecordingSender sender;
    VarroInputs inputs{form, sender};
    // data[2] .. data[7] of the next status reply
    std::array<uint8_t, 6> status{};
    uint32_t pollStatus = LINK_OK;

    VarroFixture() {
        sender.responder = [this](const monitortest::Sent& sent) {
            RecordingSender::Answer answer;
            if (sent.data == std::vector<uint8_t>{0x3C, 0x10}) {
                answer.status = pollStatus;
                if (pollStatus == LINK_OK)
                    answer.frame = StatusReply({status.begin(), status.end()});
            }
            return answer;
        };
    }
    // Discards the status that inputs.Poll returns; a test that needs it calls inputs.Poll
    // directly.
    void Poll(std::array<uint8_t, 6> data) {
        status = data;
        inputs.Poll();
    }
};

// Visibility and enabling are separate rules. KMQ hides the window button but leaves it enabled,
// while KAQ with the windows disabled keeps it visible and greys it out. No poll happens here, so
// these texts come from Initialize alone.
TEST_F(VarroFixture, InitialStateAndModelRules) {
    struct Case {
        const char* model;
        bool windowsDisabled;
        bool windowButtonVisible;
        bool windowButtonEnabled;
        bool wiperVisible;
        bool parkLampVisible;
        const char* tiltText;
    };
    const Case cases[] = {
        {"KMQ", false, false, true, false, true, "Tilt Sensor\nInactive"},
        {"KXQ", false, true, true, false, true, "Aux Sensor\nInactive"},
        {"KUQ", false, true, true, true, false, "Aux Sensor\nInactive"},
        {"KAQ", true, true, false, true, false, "Tilt Sensor\nInactive"},
    };
    for (const Case& c : cases) {
        FormRecorder form;
        VarroInputs inputs(form, sender);
        inputs.Initialize(c.model, c.windowsDisabled);
        EXPECT_EQ(form.Visible(1186), c.windowButtonVisible) << c.model;
        EXPECT_EQ(form.Visible(1966), c.windowButtonVisible) << c.model;
        EXPECT_EQ(form.Enabled(1186), c.windowButtonEnabled) << c.model;
        // These four controls appear and disappear together with the wiper.
        for (int id : {1533, 1185, 1959, 1967})
            EXPECT_EQ(form.Visible(id), c.wiperVisible) << c.model;
        EXPECT_EQ(form.Visible(1662), c.parkLampVisible) << c.model;
        EXPECT_EQ(form.Text(1656), c.tiltText) << c.model;
        // The idle caption is expected only where the button can be used; with the windows
        // disabled it carries another text.
        if (c.windowButtonVisible && c.windowButtonEnabled) {
            EXPECT_EQ(form.Text(1186), "&Windows Up:\nIdle");
        }
        EXPECT_EQ(form.Text(1652), "waiting for button push");
        EXPECT_EQ(form.Text(1655), "Inactive");
        EXPECT_EQ(form.Text(1533), "Wiper Off");
        EXPECT_EQ(form.Text(1540), "AllvueSensor");
        EXPECT_EQ(form.Text(1542), "Proximity Sensor");
        EXPECT_EQ(form.Text(1663), "Brake Lights Off");
        EXPECT_EQ(form.Text(1175), "Dis&armed/ Not Immobilized");
        EXPECT_EQ(form.Text(1183), "Pulse &Brake Lights");
        EXPECT_FALSE(form.PictureOn(1172));
        // Tells an off picture that Initialize has set from one that was never set.
        EXPECT_TRUE(form.Get(1172).picture.has_value());
    }
}

// Bit 0x40 of data[3] normally turns the caption into "Windows Up:\n L". With the windows disabled
// the bit must change neither the text nor the enabled state.
TEST_F(VarroFixture, WindowsDisabledCaptionIsWrittenOnEveryPoll) {
    inputs.Initialize("KAQ", true);
    Poll({0, 0x40, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1186), "Onboard Windows Disabled");
    EXPECT_FALSE(form.Enabled(1186));
}

// The first poll may still write, so the count is taken after it. An identical second poll must
// then add no writes of any kind.
TEST_F(VarroFixture, QuietPollsWriteNothing) {
    inputs.Initialize("KAQ", false);
    Poll({0, 0, 0, 0, 0, 0});
    const int writes = form.Writes();
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Writes(), writes);
}

// Remote and button count from zero in the reply: 0x03 in data[4] gives remote 4, and the low
// digit of 0x92 in data[5] gives button 3, with bit 0x10 for the low battery.
TEST_F(VarroFixture, TransmitterTextIsComposedOncePerPress) {
    inputs.Initialize("KAQ", false);
    Poll({0, 0, 0x03, 0x92, 0, 0});
    EXPECT_EQ(form.Text(1652), "Remote ID:4  |  Button:3  |  Battery: LOW");
    EXPECT_TRUE(form.LampOn(1652));
    Poll({0, 0, 0x01, 0x80, 0, 0});  // another button without a gap keeps the first text
    EXPECT_EQ(form.Text(1652), "Remote ID:4  |  Button:3  |  Battery: LOW");
    // The idle reply ends the press. Only after it does the same 0x01, 0x80 that was ignored above
    // produce a new text, remote 2 and button 1.
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1652), "waiting for button push");
    EXPECT_FALSE(form.LampOn(1652));
    Poll({0, 0, 0x01, 0x80, 0, 0});
    EXPECT_EQ(form.Text(1652), "Remote ID:2  |  Button:1  |  Battery: OK");
}

// Bit 0x08 of data[6] is lit on polls 0, 2 and 4 and dark on 1, 3 and 5, yet the caption must not
// flicker.
TEST_F(VarroFixture, FlashingBrakeLightStaysShown) {
    inputs.Initialize("KAQ", false);
    for (int i = 0; i < 6; ++i) {
        Poll({0, 0, 0, 0, static_cast<uint8_t>(i % 2 == 0 ? 0x08 : 0), 0});
        EXPECT_EQ(form.Text(1663), "Brake Lights On") << i;
        EXPECT_TRUE(form.LampOn(1663));
    }
    // Seven dark polls in a row keep the light shown and the eighth clears it. Each lit poll
    // restarts the count; if polls 1 and 3 still counted, the text would drop two polls early.
    for (int dark = 2; dark <= 7; ++dark) {  // poll 5 was the first dark one
        Poll({0, 0, 0, 0, 0, 0});
        EXPECT_EQ(form.Text(1663), "Brake Lights On") << dark;
    }
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1663), "Brake Lights Off");
    EXPECT_FALSE(form.LampOn(1663));
}

// The three polls form one sequence, and some results depend on the reply before. The first reply
// leaves the proximity sensor quiet while its neighbours are active, so 1542 must keep its initial
// text.
TEST_F(VarroFixture, InputLamps) {
    inputs.Initialize("KAQ", false);
    Poll({0, 0, 0, 0, 0xF1, 0xCB});
    EXPECT_EQ(form.Text(1655), "* side Active");
    EXPECT_EQ(form.Text(1533), "Wiper (+)(-)");
    EXPECT_FALSE(form.Get(1533).lamp.has_value());  // the wiper lamp only changes its text
    EXPECT_TRUE(form.LampOn(1535));
    EXPECT_EQ(form.Text(1535), "");  // and the light sensor only its background
    EXPECT_EQ(form.Text(1658), "Ignition On");
    EXPECT_EQ(form.Text(1540), "Allvue ALARM\nActive");
    EXPECT_EQ(form.Text(1659), "Door Open");
    EXPECT_EQ(form.Text(1660), "Trunk Open");
    EXPECT_EQ(form.Text(1542), "Proximity Sensor");
    EXPECT_EQ(form.Text(1656), "Tilt Sensor\nActive");
    EXPECT_EQ(form.Text(1661), "Hood Open");

    Poll({0, 0, 0, 0, 0x04, 0x24});  // valet to the other side without an idle poll: unseen
    EXPECT_EQ(form.Text(1655), "* side Active");
    EXPECT_EQ(form.Text(1540), "Allvue Warning\nActive");
    EXPECT_EQ(form.Text(1542), "Prox Warning\nActive");
    EXPECT_EQ(form.Text(1533), "Wiper Off");
    EXPECT_FALSE(form.LampOn(1535));
    // The valet input has gone idle here, which finally releases the text held through the
    // previous poll. The proximity sensor moves from warning to alarm without an idle poll
    // between.
    Poll({0, 0, 0, 0, 0, 0x10});
    EXPECT_EQ(form.Text(1655), "Inactive");
    EXPECT_EQ(form.Text(1542), "Prox ALARM\nActive");
    EXPECT_EQ(form.Text(1540), "AllvueSensor");
}

// One reply switches ten buttons on, each with its own caption and picture. Unlike the Tessel
// types with the inverted bit, a set bit here means armed.
TEST_F(VarroFixture, OutputButtonsFollowTheirBits) {
    inputs.Initialize("KAQ", false);
    Poll({0xCF, 0x73, 0, 0, 0, 0});
    const std::pair<int, const char*> on[] = {{1172, "Deactivate Aux &1"},
                                              {1173, "Deactivate Aux &2"},
                                              {1174, "Deactivate Aux &3"},
                                              {1175, "&Armed/ Immobilized"},
                                              {1178, "Turn Off I&nterior Light"},
                                              {1179, "Turn Off &Siren"},
                                              {1180, "L&ocking Doors"},
                                              {1181, "Unlocking Doors"},
                                              {1184, "Turn Off &LED"},
                                              {1185, "Turn Off &Headlights"}};
    for (const auto& [id, caption] : on) {
        EXPECT_EQ(form.Text(id), caption);
        EXPECT_TRUE(form.PictureOn(id)) << id;
    }
    // The 0x73 in data[3] contains 0x40 for the left window but not 0x80 for the right one, so
    // only L is listed.
    EXPECT_EQ(form.Text(1186), "Windows Up:\n L");
    EXPECT_TRUE(form.PictureOn(1186));
    // The button returns to idle between the combinations, so each caption is built from a fresh
    // start: 0xC0 gives both sides, 0x80 the right one alone.
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1186), "&Windows Up:\nIdle");
    Poll({0, 0xC0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1186), "Windows Up:\n L + R");
    Poll({0, 0, 0, 0, 0, 0});
    Poll({0, 0x80, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1186), "Windows Up:\n R");
}

// Four bytes after 3F 10 make six data bytes, so the reply ends at data[5]. The length in the
// frame has to bound the read; otherwise the checksum would pass for input bits.
TEST_F(VarroFixture, ShortReplyReadsMissingBytesAsZero) {
    inputs.Initialize("KAQ", false);
    // data[2..5] only: the checksum 0x34 stands where data[6] would be.
    sender.responder = [](const monitortest::Sent&) {
        return RecordingSender::Answer{LINK_OK, StatusReply({0, 0, 0, 0})};
    };
    inputs.Poll();
    EXPECT_EQ(form.Text(1533), "Wiper Off");
    EXPECT_EQ(form.Text(1655), "Inactive");
}

// A failure must not be taken for an all-zero reply, which would switch the ignition lamp and the
// Aux 1 button off.
TEST_F(VarroFixture, FailedPollKeepsWhatIsShown) {
    inputs.Initialize("KAQ", false);
    Poll({0x01, 0, 0, 0, 0x80, 0});
    EXPECT_EQ(form.Text(1658), "Ignition On");
    const int writes = form.Writes();
    pollStatus = LINK_TIMEOUT;
    EXPECT_EQ(inputs.Poll(), LINK_TIMEOUT);
    EXPECT_EQ(form.Writes(), writes);
    EXPECT_EQ(form.Text(1172), "Deactivate Aux &1");
}

// With the second argument true, a press also changes a simulated output, which the next poll
// shows although the reply is empty. The command is still sent.
TEST_F(VarroFixture, OfflineButtonsToggleTheirSimulatedOutputs) {
    inputs.Initialize("KMQ", false);
    inputs.Press(1182, true, kTones);
    inputs.Press(1172, true, kTones);
    Poll({0, 0, 0, 0, 0, 0});  // an offline reply stays empty
    EXPECT_EQ(form.Text(1182), "Turn Off Park Lights");
    EXPECT_TRUE(form.PictureOn(1182));
    EXPECT_EQ(form.Text(1662), "Park Lights On");
    EXPECT_EQ(form.Text(1172), "Deactivate Aux &1");

    // This button clears the simulated outputs. Aux 1 goes off with the next poll, while the park
    // lights wait out the same delay as a flashing lamp.
    inputs.Press(1325, true, kTones);
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1172), "Activate Aux &1");
    // The poll above was the first dark one and the loop adds the second to the seventh, so the
    // next poll is the eighth and switches the park lights off.
    for (int dark = 2; dark <= 7; ++dark) {
        EXPECT_EQ(form.Text(1182), "Turn Off Park Lights") << dark;
        Poll({0, 0, 0, 0, 0, 0});
    }
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1182), "Pulse Park Lights");
    EXPECT_FALSE(form.PictureOn(1182));
    EXPECT_EQ(form.Text(1662), "Park Lights Off");

    // Index 2 is skipped because it holds the 3C 10 request of the first poll, sent between the
    // second and third press.
    EXPECT_EQ(sender.Data()[0], (std::vector<uint8_t>{0x3B, 0x37}));
    EXPECT_EQ(sender.Data()[1], (std::vector<uint8_t>{0x3B, 0x3B}));
    EXPECT_EQ(sender.Data()[3], (std::vector<uint8_t>{0x3B, 0x3F}));
}

// With the second argument false the form follows the reply alone: the window button stays idle
// and no simulated flag is set, although the command went out.
TEST_F(VarroFixture, OnlineButtonsOnlySendTheirCommand) {
    inputs.Initialize("KAQ", false);
    inputs.Press(1186, false, kTones);
    inputs.Press(1176, false, kTones);
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(inputs.SimulatedFlag(VarroInputs::SimWindowLeft));
    EXPECT_EQ(form.Text(1186), "&Windows Up:\nIdle");
    const auto& all = sender.All();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].data, (std::vector<uint8_t>{0x3B, 0x3A}));
    EXPECT_EQ(all[0].destination, NODE_CONTROL_UNIT);
    EXPECT_EQ(all[0].source, NODE_PROGRAM);
    EXPECT_EQ(all[0].driverFlag, 0);
    EXPECT_EQ(all[0].timeoutMs, 500u);
    EXPECT_EQ(all[1].data, (std::vector<uint8_t>{0x3B, 0x3E}));
    EXPECT_EQ(all[2].data, (std::vector<uint8_t>{0x3C, 0x10}));
    // Polls carry driver flag 1, button commands 0.
    EXPECT_EQ(all[2].driverFlag, 1);
}

// The last tone is 15, the largest that fits half a byte. Tones 5 and 15 pack into 0xF5, the
// earlier one in the low half.
TEST_F(VarroFixture, SirenButtons) {
    inputs.Initialize("KAQ", false);
    inputs.Press(1179, false, {1, 2, 3, 4, 5, 15});
    // Bit 0x80 of data[2] shows the siren as on, which makes the second press of 1179 a stop
    // instead of another start.
    Poll({0x80, 0, 0, 0, 0, 0});
    inputs.Press(1179, false, kTones);
    inputs.Press(1171, false, kTones);
    const auto& all = sender.All();
    // Two requests for each of the three presses plus the poll at index 2.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].destination, NODE_SIREN);
    EXPECT_EQ(all[0].source, NODE_PROGRAM);
    EXPECT_EQ(all[0].data, (std::vector<uint8_t>{0x3B, 0x10, 0x01, 0x21, 0x43, 0xF5}));
    EXPECT_EQ(all[1].destination, NODE_CONTROL_UNIT);
    EXPECT_EQ(all[1].data, (std::vector<uint8_t>{0x3B, 0x35}));
    // shown as on: the three-byte stop goes to the siren module first
    EXPECT_EQ(all[3].destination, NODE_SIREN);
    EXPECT_EQ(all[3].data, (std::vector<uint8_t>{0x3B, 0x10, 0x00}));
    // The control unit's command is 3B 35 for start and stop alike; only the siren module's
    // message differs.
    EXPECT_EQ(all[4].data, (std::vector<uint8_t>{0x3B, 0x35}));
    // Button 1171 uses the opposite order: the control unit first, then the siren module.
    EXPECT_EQ(all[5].destination, NODE_CONTROL_UNIT);
    EXPECT_EQ(all[5].data, (std::vector<uint8_t>{0x3B, 0x36}));
    EXPECT_EQ(all[6].destination, NODE_SIREN);
    EXPECT_EQ(all[6].data, (std::vector<uint8_t>{0x3B, 0x10, 0x15}));
}

}  // namespace
}  // namespace orvel

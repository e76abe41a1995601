/*
 * Checks how TesselInputs turns polled status bytes into captions, pictures and lamps on a
 * recorded form, and button presses into commands. The fixture's responder answers a 3C 10 request
 * with six bytes that land in data[2] to data[7], so a test sets the bytes, polls, and reads the
 * form back by control id. Initialize comes before the first poll or press and takes a type
 * number, which decides the bits that count and the texts they give. Tests that loop over types
 * build a new form and decoder for each case but share the sender.
 */
#include <gtest/gtest.h>

#include "TesselInputs.h"
#include "TestSupport.h"

namespace orvel {
namespace {

using monitortest::RecordingSender;
using monitortest::StatusReply;
using Bytes = std::vector<uint8_t>;

// The six values differ, so the packed siren command shows where each tone ends up.
constexpr std::array<uint8_t, 6> kTones = {1, 2, 3, 4, 5, 6};

// The responder reads status and pollStatus when a request arrives, so changing them between polls
// scripts the next reply. Requests other than 3C 10 get LINK_OK without a frame, which leaves the
// caller's reply buffer as it was.
struct TesselFixture : ::testing::Test {
    FormRecorder form;
    RecordingSender sender;
    TesselInputs inputs{form, sender};
    std::array<uint8_t, 6> status{};  // data[2] .. data[7]
    uint32_t pollStatus = LINK_OK;

    TesselFixture() {
        sender.responder = [this](const monitortest::Sent& sent) {
            RecordingSender::Answer answer;
            if (sent.data == Bytes{0x3C, 0x10}) {
                answer.status = pollStatus;
                if (pollStatus == LINK_OK)
                    answer.frame = StatusReply({status.begin(), status.end()});
            }
            return answer;
        };
    }
    // Drives the fixture's own inputs. Tests with a local TesselInputs set status and call that
    // object's Poll instead; the same responder serves both.
    uint32_t Poll(std::array<uint8_t, 6> data) {
        status = data;
        return inputs.Poll();
    }
};

// The armed bit is active low: an all-zero reply reads as armed, and setting the type's bit in
// data[3] reads as disarmed. Before the first poll the button must already show the disarmed text,
// so the initial state is not the decoding of an empty reply.
TEST_F(TesselFixture, ArmedButtonReadsInverted) {
    struct Case {
        int type;
        uint8_t armedClearMask;  // the bit of data[3] that is clear while armed
    };
    for (const Case& c : {Case{3, 0x10}, Case{8, 0x10}, Case{4, 0x20}, Case{20, 0x20}}) {
        FormRecorder form;
        TesselInputs inputs(form, sender);
        inputs.Initialize(c.type);
        EXPECT_EQ(form.Text(1821), "Dis&armed/Not Immobilzed") << c.type;
        status = {0, 0, 0, 0, 0, 0};
        inputs.Poll();
        EXPECT_EQ(form.Text(1821), "&Armed/Immobilized") << c.type;
        EXPECT_TRUE(form.PictureOn(1821));
        status = {0, c.armedClearMask, 0, 0, 0, 0};
        inputs.Poll();
        EXPECT_EQ(form.Text(1821), "Dis&armed/Not Immobilzed") << c.type;
        EXPECT_FALSE(form.PictureOn(1821));
    }
}

// One poll with 0x08 in data[3] changes the caption at once, but changing back takes four clear
// polls in a row: three keep the old text and the fourth restores it.
TEST_F(TesselFixture, SirenCaptionHeldForFourClearPolls) {
    inputs.Initialize(3);
    EXPECT_EQ(form.Text(1831), "Turn On &Siren");
    Poll({0, 0x08, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1831), "Turn Off &Siren");
    for (int clear = 1; clear <= 3; ++clear) {
        Poll({0, 0, 0, 0, 0, 0});
        EXPECT_EQ(form.Text(1831), "Turn Off &Siren") << clear;
    }
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1831), "Turn On &Siren");
    EXPECT_FALSE(form.PictureOn(1831));
}

// The reply is the same for each type, so the polarity text can come only from the type. It is
// written even where the control is hidden: type 20 gets "Door Polarity -" while 1869 is
// invisible.
TEST_F(TesselFixture, SensorBitAndDoorPolarityByType) {
    struct Case {
        int type;
        bool polarityVisible;
        const char* polarityText;
    };
    const Case cases[] = {
        {4, true, "Door Polarity +"},   {3, true, "Door Polarity -"},
        {7, false, "Door Polarity +"},  {8, false, "Door Polarity +"},
        {20, false, "Door Polarity -"},
    };
    for (const Case& c : cases) {
        FormRecorder form;
        TesselInputs inputs(form, sender);
        inputs.Initialize(c.type);
        status = {0, 0, 0, 0, 0, 0x80};
        inputs.Poll();
        EXPECT_EQ(form.Text(1873), "Sensor Active") << c.type;
        EXPECT_EQ(form.Visible(1869), c.polarityVisible) << c.type;
        EXPECT_EQ(form.Text(1869), c.polarityText) << c.type;
    }
}

// The same bit of data[7] is worded by type: 0x20 reads "left" on type 7 but "* Side" on type 3.
TEST_F(TesselFixture, ValetSwitchSides) {
    struct Case {
        int type;
        uint8_t data7;
        const char* text;
    };
    const Case cases[] = {
        {7, 0x20, "left"}, {8, 0x08, "right"}, {3, 0x20, "* Side"}, {4, 0x08, "blank Side"}};
    for (const Case& c : cases) {
        FormRecorder form;
        TesselInputs inputs(form, sender);
        inputs.Initialize(c.type);
        EXPECT_EQ(form.Text(1870), "switch idle");
        status = {0, 0, 0, 0, 0, c.data7};
        inputs.Poll();
        EXPECT_EQ(form.Text(1870), c.text) << c.type;
        EXPECT_TRUE(form.LampOn(1870));
    }
}

TEST_F(TesselFixture, InputLampsAndTransmitter) {
    inputs.Initialize(4);
    EXPECT_EQ(form.Text(1864), "Transmitter Info\nwaiting for button");
    // Remote and button count from zero in the reply and from one on the form: 0x01 in data[5]
    // gives remote 2, and the low digit of 0x92 in data[6] gives button 3. Bit 0x10 of that byte
    // marks the low battery.
    Poll({0x02, 0x06, 0x04, 0x01, 0x92, 0x57});
    EXPECT_EQ(form.Text(1864), "Remote ID:2 | Button:3 |Battery: LOW");
    EXPECT_EQ(form.Text(1868), "Impact Alarm");
    EXPECT_EQ(form.Text(1867), "Trunk Open");
    EXPECT_EQ(form.Text(1866), "Door Open");
    EXPECT_EQ(form.Text(1865), "Ignition On");
    EXPECT_EQ(form.Text(1823), "Turn Off &Interior Light");
    EXPECT_EQ(form.Text(1819), "Deactivate\nAux B");
    EXPECT_EQ(form.Text(1830), "Turn Off L&ED");
    EXPECT_EQ(form.Text(1818), "Deactivate\nAux A");
    // data[7] is now 0x01 alone and reads as the warning. The 0x57 before also contained that bit,
    // so the alarm wins when both are present.
    Poll({0, 0, 0, 0x03, 0x84, 0x01});
    EXPECT_EQ(form.Text(1864), "Remote ID:4 | Button:5 |Battery: OK");
    EXPECT_EQ(form.Text(1868), "Impact Warning");
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1864), "Transmitter Info\nwaiting for button");
    EXPECT_EQ(form.Text(1868), "Impact Sensor Inactive");
    EXPECT_FALSE(form.LampOn(1868));
}

TEST_F(TesselFixture, LockButtonsWithTwoSources) {
    // Each source of the lock has its own picture, 0x10 on 1956 and 0x40 on 1185, while both share
    // the caption of 1185.
    inputs.Initialize(4);
    EXPECT_FALSE(form.PictureOn(1956));
    Poll({0, 0, 0x10, 0, 0, 0});  // second source of the lock
    EXPECT_EQ(form.Text(1185), "Locking Doors");
    EXPECT_TRUE(form.PictureOn(1956));
    EXPECT_FALSE(form.PictureOn(1185));
    Poll({0, 0, 0x50, 0, 0, 0});  // both sources
    EXPECT_TRUE(form.PictureOn(1185));
    Poll({0, 0, 0x40, 0, 0, 0});
    EXPECT_FALSE(form.PictureOn(1956));
    EXPECT_EQ(form.Text(1185), "&Lock Doors");  // the second source's end writes the idle caption
    Poll({0, 0, 0x01, 0, 0, 0});
    EXPECT_EQ(form.Text(1827), "Unlocking Doors");
    EXPECT_TRUE(form.PictureOn(1959));

    // Type 3 must ignore the second source: 0x10 leaves the idle caption, and the picture of 1956
    // is never set, not even to off.
    FormRecorder form3;
    TesselInputs type3(form3, sender);
    type3.Initialize(3);
    status = {0, 0, 0x10, 0, 0, 0};
    type3.Poll();
    EXPECT_EQ(form3.Text(1185), "&Lock Doors");
    EXPECT_FALSE(form3.Get(1956).picture.has_value());
}

TEST_F(TesselFixture, Type9LayoutAndLamps) {
    inputs.Initialize(9);
    for (int id : {1103, 1001, 1871, 1874, 1875})
        EXPECT_TRUE(form.Visible(id)) << id;
    for (int id : {1002, 1864, 1869, 2055, 1185, 1827, 1953, 1954, 1008, 1819, 1961, 1873}) {
        EXPECT_FALSE(form.Visible(id)) << id;
    }
    Poll({0x02, 0x2A, 0x4B, 0x56, 0, 0});
    EXPECT_EQ(form.Text(1871), "Locks On");
    EXPECT_EQ(form.Text(1874), "Unlock On");
    EXPECT_EQ(form.Text(1875), "Unlock All On");
    EXPECT_EQ(form.Text(1821), "&Armed/Immobilized");  // set means armed on this type
    EXPECT_EQ(form.Text(1818), "Deactivate\nAux A");
    EXPECT_EQ(form.Text(1828), "Turn Park Ligh&ts Off");
    EXPECT_EQ(form.Text(1831), "Turn Off &Siren");
    EXPECT_EQ(form.Text(1866), "Door Open");
    EXPECT_EQ(form.Text(1865), "Ignition On");
    EXPECT_EQ(form.Text(1867), "Trunk Open");
    EXPECT_EQ(form.Text(1868), "Impact Alarm");
    // The text is already right before the second, identical poll, so only the write count can
    // reveal the repeated write.
    const int writes = form.Get(1871).textWrites;
    Poll({0x02, 0x2A, 0x4B, 0x56, 0, 0});
    EXPECT_EQ(form.Get(1871).textWrites, writes + 1);  // rewritten on every poll
    Poll({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(form.Text(1871), "Locks Off");
    EXPECT_FALSE(form.LampOn(1874));
}

// The 0xFF bytes are never delivered, because the responder adds a frame only for LINK_OK. The
// poll must hand the status back and leave the form untouched.
TEST_F(TesselFixture, FailedPollIsReportedAndShowsNothing) {
    inputs.Initialize(3);
    const int writes = form.Writes();
    pollStatus = LINK_TIMEOUT;
    EXPECT_EQ(Poll({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), LINK_TIMEOUT);
    EXPECT_EQ(form.Writes(), writes);
}

// The requests of the five presses are compared as one list, so their order across presses counts
// too. Nothing clears the sender after Initialize, so Initialize itself must send nothing.
TEST_F(TesselFixture, ButtonCommands) {
    inputs.Initialize(9);
    inputs.Press(1821, kTones);
    inputs.Press(1872, kTones);
    inputs.Press(1824, kTones);
    inputs.Press(1831, {1, 2, 3, 4, 5, 6});
    inputs.Press(1828, kTones);
    // The siren start packs two tones into a byte, the earlier one in the low half: tones 1 and 2
    // become 0x21, 3 and 4 become 0x43, 5 and 6 become 0x65.
    const std::vector<Bytes> expected = {{0x3B, 0x33},
                                         {0x3B, 0x3E},
                                         {0x3B, 0x10, 0x00},
                                         {0x3B, 0x3F},
                                         {0x3B, 0x36},
                                         {0x3B, 0x10, 0x15},
                                         {0x3B, 0x10, 0x01, 0x21, 0x43, 0x65},
                                         {0x3B, 0x35},
                                         {0x3B, 0x37}};
    EXPECT_EQ(sender.Data(), expected);
    // Commands whose second byte is 0x10 go to node 0xD1, the two-byte ones to 0xC0.
    const uint8_t destinations[] = {0xC0, 0xC0, 0xD1, 0xC0, 0xC0, 0xD1, 0xD1, 0xC0, 0xC0};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sender.All()[i].destination, destinations[i]) << i;
        EXPECT_EQ(sender.All()[i].source, NODE_PROGRAM) << i;
    }

    FormRecorder form3;
    TesselInputs type3(form3, sender);
    type3.Initialize(3);
    // Drops the nine requests above, so the list shows that this button sends a single command on
    // type 3.
    sender.Clear();
    type3.Press(1821, kTones);
    EXPECT_EQ(sender.Data(), (std::vector<Bytes>{{0x3B, 0x33}}));
}

}  // namespace
}  // namespace orvel

// The Kestav screen without a display: the status reply and what each poll shows, the output
// commands, and the settings half on a unit of type 118 (load, program, valet code, learn) and
// on a type-10 unit, whose memory layout the program does not know.

#include <gtest/gtest.h>

#include "KestavInputs.h"
#include "KestavSettings.h"
#include "TestSupport.h"
#include "UnitFixture.h"

namespace orvel {
namespace {

using monitortest::RecordingSender;
using monitortest::StatusReply;
using Bytes = std::vector<uint8_t>;

// The siren message packs these two to a byte, the first of each pair in the low half, so 1 to 6
// go out as 0x21, 0x43, 0x65. Six different values make a swapped tone visible.
constexpr std::array<uint8_t, 6> kTones = {1, 2, 3, 4, 5, 6};

// --- The live half -------------------------------------------------------------------------

struct InputsFixture : ::testing::Test {
    FormRecorder form;
    RecordingSender sender;
    KestavInputs inputs{form, sender};
    Bytes status = {0, 0, 0};  // data[2] (tachometer), data[3], data[4]
    uint32_t pollStatus = LINK_OK;

    InputsFixture() {
        // The lambda reads status and pollStatus when a query arrives, so a test changes the reply
        // by setting them between polls. Only the query 3C 10 gets a status frame; output commands
        // get a default answer.
        sender.responder = [this](const monitortest::Sent& sent) {
            RecordingSender::Answer answer;
            if (sent.data == Bytes{0x3C, 0x10}) {
                answer.status = pollStatus;
                if (pollStatus == LINK_OK)
                    answer.frame = StatusReply({status[0], status[1], status[2], 0, 0, 0, 0});
            }
            return answer;
        };
        inputs.Initialize();
    }
    std::optional<KestavStatus> Poll(uint8_t tachometer, uint8_t data3, uint8_t data4) {
        status = {tachometer, data3, data4};
        return inputs.Poll();
    }
};

// Each row sets one mask in an otherwise zero reply and then checks the whole bit list, so a row
// fails both when its own bit is missed and when its mask raises another. Mask 0x02 of byte 3
// means inactive when set, so an all-zero reply reads as an active immobilizer.
TEST(KestavStatusTest, DecodesEveryBitAndTheTachometer) {
    using B = KestavStatus::Bit;
    const struct {
        int byte;
        uint8_t mask;
        B bit;
    } rows[] = {
        {3, 0x02, B::ImmobilizerInactive},
        {3, 0x08, B::Siren},
        {3, 0x10, B::BrakeOutput},
        {3, 0x40, B::Led},
        {4, 0x01, B::Ignition},
        {4, 0x02, B::BrakeInput},
        {4, 0x04, B::ValetBlank},
        {4, 0x08, B::ValetStar},
        {4, 0x20, B::Door},
    };
    for (const auto& row : rows) {
        uint8_t data[8] = {0x3F, 0x10, 0, 0, 0, 0, 0, 0};
        data[row.byte] = row.mask;
        const KestavStatus status = DecodeKestavStatus(data);
        for (int bit = 0; bit < KestavStatus::BitCount; ++bit)
            EXPECT_EQ(status.bits[bit], bit == row.bit) << "byte " << row.byte << " bit " << bit;
    }
    // 200 is above 127, so a decode through a signed byte would give -56. The flag bytes are all
    // ones to show that they do not disturb the tachometer.
    const uint8_t data[8] = {0x3F, 0x10, 200, 0xFF, 0xFF, 0, 0, 0};
    EXPECT_EQ(DecodeKestavStatus(data).tachometer, 200);
}

TEST_F(InputsFixture, StartsInactive) {
    const std::pair<int, const char*> texts[] = {
        {1663, "Brake Lights Off"},
        {1658, "Ignition Off"},
        {1531, "switch idle"},
        {1659, "Door Closed"},
        {1822, "I&mmobilizer Inactive"},
        {1830, "Turn On &LED"},
        {1829, "Pulse &Brake Lights"},
        {1831, "C&onstant"},
        {3103, "0"},
    };
    for (const auto& [id, text] : texts)
        EXPECT_EQ(form.Text(id), text) << id;
    for (int id : {1663, 1658, 1531, 1659})
        EXPECT_FALSE(form.LampOn(id)) << id;
    for (int id : {1822, 1830, 1829, 1831})
        EXPECT_FALSE(form.PictureOn(id)) << id;
}

TEST_F(InputsFixture, EachItemFollowsItsBit) {
    struct Case {
        const char* name;
        uint8_t data3;
        uint8_t data4;
        int id;
        const char* text;
        bool on;  // the lamp, or the button's picture
    };
    const Case cases[] = {
        {"immobilizer active", 0x00, 0x00, 1822, "I&mmobilizer Active", true},
        {"immobilizer inactive", 0x02, 0x00, 1822, "I&mmobilizer Inactive", false},
        {"LED", 0x40, 0x00, 1830, "Turn Off &LED", true},
        {"brake output", 0x10, 0x00, 1829, "Turn Off &Brake Lights", true},
        {"siren", 0x08, 0x00, 1831, "&Off", true},
        {"ignition", 0x02, 0x01, 1658, "Ignition On", true},
        {"brake input", 0x02, 0x02, 1663, "Brake Lights On", true},
        {"valet star side", 0x02, 0x08, 1531, "* Side", true},
        {"valet blank side", 0x02, 0x04, 1531, "blank Side", true},
        {"door", 0x02, 0x20, 1659, "Door Open", true},
    };
    for (const Case& c : cases) {
        // A local form and screen hide the fixture's, so nothing held from the previous case can
        // reach this one. The responder still reads the fixture's status, which is set directly
        // because the Poll helper would poll the fixture's own screen.
        FormRecorder form;
        KestavInputs inputs(form, sender);
        inputs.Initialize();
        status = {0, c.data3, c.data4};
        ASSERT_TRUE(inputs.Poll().has_value()) << c.name;
        EXPECT_EQ(form.Text(c.id), c.text) << c.name;
        const bool lamp = c.id == 1658 || c.id == 1663 || c.id == 1531 || c.id == 1659;
        EXPECT_EQ(lamp ? form.LampOn(c.id) : form.PictureOn(c.id), c.on) << c.name;
    }
}

TEST_F(InputsFixture, ControlsChangeOnlyOnTransitionsWhileTheTachometerIsShownEveryPoll) {
    Poll(42, 0x02, 0x01);
    // Write counts are compared because writing the same text again would leave the text equal.
    // The second poll repeats both flag bytes, so only the tachometer count may rise.
    const int ignitionWrites = form.Get(1658).textWrites;
    const int immobilizerWrites = form.Get(1822).textWrites;
    const int tachometerWrites = form.Get(3103).textWrites;
    Poll(43, 0x02, 0x01);
    EXPECT_EQ(form.Get(1658).textWrites, ignitionWrites);
    EXPECT_EQ(form.Get(1822).textWrites, immobilizerWrites);
    EXPECT_EQ(form.Get(3103).textWrites, tachometerWrites + 1);
    EXPECT_EQ(form.Text(3103), "43");
}

TEST_F(InputsFixture, FlashingBrakeLightsStayShownUntilEightDarkPolls) {
    for (int i = 0; i < 6; ++i) {
        const bool lit = i % 2 == 0;
        // 0x12 is the brake output bit 0x10 together with the immobilizer-inactive bit 0x02; 0x02
        // in the last byte is the brake input. The input drives the lamp and the output drives the
        // button, so one pattern exercises both.
        Poll(0, lit ? 0x12 : 0x02, lit ? 0x02 : 0x00);
        EXPECT_EQ(form.Text(1663), "Brake Lights On") << i;
        EXPECT_EQ(form.Text(1829), "Turn Off &Brake Lights") << i;
    }
    // The last flash was on poll 4; poll 5 was the first dark one.
    for (int dark = 2; dark <= 7; ++dark) {
        Poll(0, 0x02, 0x00);
        EXPECT_EQ(form.Text(1663), "Brake Lights On") << dark;
    }
    Poll(0, 0x02, 0x00);
    EXPECT_EQ(form.Text(1663), "Brake Lights Off");
    EXPECT_EQ(form.Text(1829), "Pulse &Brake Lights");
    EXPECT_FALSE(form.PictureOn(1829));
}

TEST_F(InputsFixture, OnlyAStatusReplyIsShown) {
    Poll(30, 0x02, 0x01);
    const int writes = form.Writes();
    // No reply; an empty reply (as offline); a reply to another item.
    pollStatus = LINK_TIMEOUT;
    EXPECT_FALSE(Poll(90, 0x02, 0x00).has_value());
    pollStatus = LINK_OK;
    sender.responder = [](const monitortest::Sent&) { return RecordingSender::Answer{}; };
    EXPECT_FALSE(inputs.Poll().has_value());
    sender.responder = [](const monitortest::Sent&) {
        // This frame comes from the control unit, but its second byte is 0x12 instead of 0x10. The
        // 90 sits where a status reply carries the tachometer, so decoding it would show.
        return RecordingSender::Answer{
            LINK_OK, testing::MakeFrame(NODE_PROGRAM, NODE_CONTROL_UNIT, {0x3F, 0x12, 90, 0, 0})};
    };
    EXPECT_FALSE(inputs.Poll().has_value());
    EXPECT_EQ(form.Writes(), writes);
    EXPECT_EQ(form.Text(3103), "30");
    EXPECT_EQ(form.Text(1658), "Ignition On");
}

TEST_F(InputsFixture, ButtonsSendTheirOutputCommands) {
    const std::pair<int, uint8_t> buttons[] = {{1821, 0x33}, {1822, 0x3E}, {1824, 0x36},
                                               {1829, 0x39}, {1830, 0x34}, {1833, 0x3F}};
    for (const auto& [id, code] : buttons) {
        sender.Clear();
        inputs.Press(id, kTones);
        ASSERT_EQ(sender.All().size(), 1u) << id;
        const monitortest::Sent& sent = sender.All()[0];
        EXPECT_EQ(sent.destination, NODE_CONTROL_UNIT) << id;
        EXPECT_EQ(sent.source, NODE_PROGRAM) << id;
        EXPECT_EQ(sent.data, (Bytes{0x3B, code})) << id;
        EXPECT_EQ(sent.driverFlag, 0) << id;
        EXPECT_EQ(sent.timeoutMs, 500u) << id;
    }
}

TEST_F(InputsFixture, SirenButtonStopsASoundingSirenAndOtherwisePlaysTheTones) {
    // Shown off: the siren module plays the unit's tones, then the unit switches its output.
    Poll(0, 0x02, 0x00);
    // Drops the poll's own query from the record; otherwise the size and the indexes below would
    // be off by one.
    sender.Clear();
    inputs.Press(1831, kTones);
    ASSERT_EQ(sender.All().size(), 2u);
    EXPECT_EQ(sender.All()[0].destination, NODE_SIREN);
    EXPECT_EQ(sender.All()[0].data, (Bytes{0x3B, 0x10, 0x01, 0x21, 0x43, 0x65}));
    EXPECT_EQ(sender.All()[1].data, (Bytes{0x3B, 0x35}));

    // Sounding (and for as long as the filter holds it on): stop first.
    Poll(0, 0x0A, 0x00);
    // The siren bit 0x08 is clear again here, but one dark poll is too few to end the hold. The
    // press goes by the state shown, so it sends the stop 3B 10 00 instead of the tones.
    Poll(0, 0x02, 0x00);
    sender.Clear();
    inputs.Press(1831, kTones);
    ASSERT_EQ(sender.All().size(), 2u);
    EXPECT_EQ(sender.All()[0].destination, NODE_SIREN);
    EXPECT_EQ(sender.All()[0].data, (Bytes{0x3B, 0x10, 0x00}));
    EXPECT_EQ(sender.All()[1].destination, NODE_CONTROL_UNIT);
    EXPECT_EQ(sender.All()[1].data, (Bytes{0x3B, 0x35}));
}

// --- The settings half ---------------------------------------------------------------------

// Type 118: UserChoice2 word 57 (field 0x6000: 0x2000, 0x4000), InstOption7 57:0x0400,
// HornSirenMode 57:0x0080, TesselOptionA 58:0x0080, learned value the high byte of word 58,
// valet code in the high byte of word 59 (low digits) and the low byte of word 60; the
// installer block is words 56 to 62.
struct SettingsFixture : ::testing::Test {
    testing::UnitFixture fixture{118};

    // Builds a screen over the fixture's memory and link and loads it through Enter, so SetWords
    // has to come first. The context gets raw pointers, so the fixture must outlive the screen.
    std::unique_ptr<CKestavSettingsCore> Open() {
        ProgrammingContext context;
        context.eeprom = fixture.eeprom.get();
        context.link = &fixture.unit;
        context.ecuType = 118;
        auto screen = std::make_unique<CKestavSettingsCore>(context);
        screen->Enter();
        return screen;
    }
    // Starts from 128 zero words on each call, so words not named become 0 and an earlier call's
    // values are lost. Indexes must lie in 0 to 127, as the subscript is unchecked.
    void SetWords(std::initializer_list<std::pair<int, uint16_t>> words) {
        std::vector<uint16_t> image(128, 0);
        for (const auto& [index, value] : words)
            image[static_cast<size_t>(index)] = value;
        fixture.SetImage(image);
    }
};

TEST_F(SettingsFixture, LoadsEachSettingFromItsBits) {
    struct Case {
        const char* name;
        uint16_t word57;
        uint16_t word58;
        int group;
        int index;
    };
    // The clear rows fill the neighbouring bits: 0x9FFF is every bit but 0x6000, so a mask that is
    // too wide would fail. Door locking is a two-bit value of which 2 and 3 both select index 2.
    // The horn/siren and tachometer flags run the other way round: a set flag selects index 0.
    const Case cases[] = {
        {"door locking both bits", 0x6000, 0, 1009, 2},
        {"door locking value-2 bit alone", 0x4000, 0, 1009, 2},
        {"door locking value-1 bit", 0x2000, 0, 1009, 1},
        {"door locking none", 0x9FFF, 0, 1009, 0},
        {"passive arming set", 0x0400, 0, 1068, 1},
        {"passive arming clear", 0xFBFF, 0, 1068, 0},
        {"horn/siren flag set", 0x0080, 0, 1070, 0},
        {"horn/siren flag clear", 0xFF7F, 0, 1070, 1},
        {"tachometer check flag set", 0, 0x0080, 3105, 0},
        {"tachometer check flag clear", 0, 0xFF7F, 3105, 1},
    };
    for (const Case& c : cases) {
        SetWords({{57, c.word57}, {58, c.word58}});
        EXPECT_EQ(Open()->Model().Value(c.group), c.index) << c.name;
    }
}

TEST_F(SettingsFixture, LoadsTheLearnedValueAndTheValetCode) {
    // The code is joined from two halves: 0x3400 supplies the low digits 34 and 0x0012 the high
    // digits 12, giving 0x1234, shown as hexadecimal digits without leading zeros. AA, BB and FF
    // fill the bytes that must not show. The learned value is shown in decimal instead, so 0x2A
    // becomes 42.
    const struct {
        uint16_t word59;
        uint16_t word60;
        const char* text;
    } cases[] = {{0x12AA, 0xBB00, "12"},
                 {0x3400, 0x0012, "1234"},
                 {0x0000, 0xFF00, "0"},
                 {0x0900, 0x0000, "9"}};
    for (const auto& c : cases) {
        SetWords({{58, 0x2A11}, {59, c.word59}, {60, c.word60}});
        auto screen = Open();
        EXPECT_EQ(screen->ValetText(), c.text);
        EXPECT_EQ(screen->Model().Text(CKestavSettingsCore::kLearnedValue), "42");
    }
}

TEST_F(SettingsFixture, ProgramsTheSettingsAndTheValetCodeIntoTheInstallerBlock) {
    // Bytes AB and CD and words 56 and 62 are markers inside the block that the settings changed
    // below do not use; they must survive the programming of the whole block.
    SetWords({{56, 0x1111}, {57, 0x0000}, {58, 0x0000}, {59, 0x00AB}, {60, 0xCD00}, {62, 0x7777}});
    auto screen = Open();
    screen->Model().SetValue(1009, 2);
    screen->Model().SetValue(1068, 1);
    screen->Model().SetValue(1070, 0);
    screen->Model().SetValue(3105, 0);
    screen->SetValetText(" 12 ");
    ASSERT_TRUE(screen->ProgramUnit());
    const std::vector<uint16_t>& unit = fixture.unit.words;
    // Index 2 of door locking writes both bits, although 0x4000 alone would also load as 2. With
    // passive arming and the horn/siren flag, which is set for index 0, the word is 0x6480.
    EXPECT_EQ(unit[57], 0x6000 | 0x0400 | 0x0080);
    EXPECT_EQ(unit[58], 0x0080);
    EXPECT_EQ(unit[59], 0x12AB);  // the code's low byte in the high byte, the low byte kept
    EXPECT_EQ(unit[60], 0xCD00);  // the code's high byte in the low byte, the high byte kept
    EXPECT_EQ(unit[56], 0x1111);
    EXPECT_EQ(unit[62], 0x7777);
    EXPECT_EQ(fixture.Image(), unit);
    EXPECT_EQ(fixture.unit.Count(NODE_CONTROL_UNIT, OP_SET, 0x11), 1);
    // No other page than those of the block was written.
    EXPECT_EQ(fixture.unit.pagesWritten, 2);
}

TEST_F(SettingsFixture, ValetTextsAndTheCodesTheyProgram) {
    // Digits are stored as typed, so "1234" programs 0x1234, and surrounding spaces do not count.
    // Blank text programs 0 and is replaced by "0"; five digits also program 0, but the text stays
    // as entered.
    const struct {
        const char* text;
        uint16_t code;
        const char* shownAfter;
    } cases[] = {
        {" 12 ", 0x0012, " 12 "}, {"", 0x0000, "0"},          {"   ", 0x0000, "0"},
        {"1234", 0x1234, "1234"}, {"12345", 0x0000, "12345"}, {"9", 0x0009, "9"},
    };
    for (const auto& c : cases) {
        // Both words start as all ones, so a code of 0 passes only if both halves were really
        // written.
        SetWords({{59, 0xFFFF}, {60, 0xFFFF}});
        auto screen = Open();
        screen->SetValetText(c.text);
        ASSERT_TRUE(screen->ProgramUnit()) << c.text;
        EXPECT_EQ(fixture.eeprom->GetValetCode(), c.code) << '"' << c.text << '"';
        EXPECT_EQ(screen->ValetText(), c.shownAfter) << '"' << c.text << '"';
    }
}

TEST_F(SettingsFixture, LearnAsksTheUnitAndReadsTheLearnedValueBack) {
    SetWords({{58, 0x0580}});
    auto screen = Open();
    EXPECT_EQ(screen->Model().Text(CKestavSettingsCore::kLearnedValue), "5");
    // Changed directly in the unit, as learning would do: the screen still holds 5, and 36, which
    // is 0x24, can appear only through a new read.
    fixture.unit.words[58] = 0x2480;  // what the unit learned
    // Removes the requests made while opening, so the first one recorded is the learn command and
    // the query count covers just the read-back.
    fixture.unit.requests.clear();
    const EventResult result = screen->OnButton(CKestavSettingsCore::kLearnButton);
    EXPECT_FALSE(result.modified);
    EXPECT_EQ(fixture.unit.Count(NODE_CONTROL_UNIT, OP_SET, 0x1A), 1);
    ASSERT_FALSE(fixture.unit.requests.empty());
    EXPECT_EQ(fixture.unit.requests[0].data, (Bytes{0x3B, 0x1A}));
    EXPECT_EQ(fixture.unit.Count(NODE_CONTROL_UNIT, OP_QUERY, 0x12), 1);
    EXPECT_EQ(screen->Model().Text(CKestavSettingsCore::kLearnedValue), "36");
}

TEST_F(SettingsFixture, ButtonsAskForTheValetPromptAndTheSirenTones) {
    // The core opens no prompt itself; it returns a request naming what is wanted and leaves the
    // rest to its caller.
    auto screen = Open();
    EXPECT_EQ(screen->OnButton(1249).request, ScreenRequest::EnterValetCode);
    EXPECT_EQ(screen->OnButton(1001).request, ScreenRequest::SirenTones);
    EXPECT_TRUE(screen->Choice(1009, 0).modified);
}

TEST(KestavType10Test, WithoutAMemoryLayoutNothingIsLoadedOrProgrammed) {
    testing::TestUnit unit(false);
    ProgrammingContext context;
    context.link = &unit;
    context.ecuType = 10;
    CKestavSettingsCore screen(context);
    screen.Enter();
    EXPECT_FALSE(screen.HasSettings());
    EXPECT_FALSE(screen.Model().HasValue(1009));
    EXPECT_FALSE(screen.ProgramUnit());
    // Checked before the learn button, which does send: up to here neither loading nor programming
    // may have put a request on the link.
    EXPECT_TRUE(unit.requests.empty());
    // Learning still reaches the unit.
    screen.OnButton(CKestavSettingsCore::kLearnButton);
    EXPECT_EQ(unit.Count(NODE_CONTROL_UNIT, OP_SET, 0x1A), 1);
}

}  // namespace
}  // namespace orvel

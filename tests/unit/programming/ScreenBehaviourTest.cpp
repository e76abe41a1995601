// The particular behaviour of each programming screen: values that load differently from how
// they are stored, the valet code and starter settings, the learn button, and what each unit
// shows or hides.

#include <gtest/gtest.h>

#include "InstallerScreens.h"
#include "UnitFixture.h"
#include "UserScreens.h"

namespace orvel {
namespace {

using testing::UnitFixture;

// A test calls Unit() first, then adjusts the context or the fake unit, and calls Open() last,
// because a screen is built from the context as it stands then. Unit() can be called again for
// another type. That destroys the previous fixture, to which the old context pointed, so screens
// opened earlier must not be used afterwards.
class ScreenTest : public ::testing::Test {
protected:
    // A unit of the type whose image is all zeros except the words given.
    void Unit(int ecuType, std::initializer_list<std::pair<int, uint16_t>> words = {}) {
        fixture = std::make_unique<UnitFixture>(ecuType);
        std::vector<uint16_t> image(128, 0);
        for (const auto& [index, value] : words)
            image[index] = value;
        fixture->SetImage(image);
        // Starting from a fresh context drops offline, starterModule or alphaCode set for an
        // earlier unit of the same test. These therefore have to be set after Unit().
        context = ProgrammingContext{};
        // The context only borrows the eeprom and the unit; the fixture owns both.
        context.eeprom = fixture->eeprom.get();
        context.link = &fixture->unit;
        context.ecuType = ecuType;
    }
    // Returns the concrete screen type after Enter(), so the model is already loaded from the unit
    // when a test reads it.
    template <class Screen>
    std::unique_ptr<Screen> Open() {
        auto screen = std::make_unique<Screen>(context);
        screen->Enter();
        return screen;
    }
    // Reads the fake unit and not the screen's eeprom copy, so it shows what programming really
    // delivered.
    uint16_t UnitWord(int index) const { return fixture->unit.words[index]; }
    // The user screen of a type.
    std::unique_ptr<CUserScreenCore> OpenUser(int ecuType) {
        // Returns the common base class so that one loop can run over several types. Types not
        // named here, such as 2, 5, 17 and 19, get the Ostra screen.
        if (ecuType == 1)
            return Open<CVarroUserProgCore>();
        if (ecuType == 6)
            return Open<CBrennetProgCore>();
        if (ecuType == 3 || ecuType == 4 || ecuType == 7 || ecuType == 8 || ecuType == 9 ||
            ecuType == 20)
            return Open<CTesselUserProgCore>();
        return Open<COstraUserProgCore>();
    }

    std::unique_ptr<UnitFixture> fixture;
    ProgrammingContext context;
};

// --- Installer screens --------------------------------------------------------------------

TEST_F(ScreenTest, ZeroByteValueShowsAndProgramsOne) {
    // Opening and programming without an edit already changes the unit: the low byte 0 is shown as
    // 1 and written as 1. The high byte 0xAB stays as it was.
    Unit(2, {{58, 0xAB00}});
    auto screen = Open<COstraInstallerProgCore>();
    EXPECT_EQ(screen->Model().Value(1932), 1);
    ASSERT_TRUE(screen->ProgramUnit());
    EXPECT_EQ(UnitWord(58), 0xAB01);
}

// The slider counts hundredths, so 125 is shown as "1.25" and stored as 0x7D in the high byte of
// word 60. The low byte 0x33 has to survive.
TEST_F(ScreenTest, TimerSliderProgramsHundredthsIntoTheHighByte) {
    Unit(6, {{60, 0x0033}});
    auto screen = Open<COstraInstallerProgCore>();
    // Setting the model changes only the value. The Choice call reports the click, and that is
    // what updates the dependent controls, here enabling the slider.
    screen->Model().SetValue(1095, 1);
    screen->Choice(1095, 1096);
    EXPECT_TRUE(screen->Model().IsEnabled(1508));
    screen->Model().SetValue(1508, 125);
    EXPECT_TRUE(screen->OnSlider(1508, 125).modified);
    EXPECT_EQ(screen->Model().Text(1351), "1.25");
    ASSERT_TRUE(screen->ProgramUnit());
    EXPECT_EQ(UnitWord(60), 0x7D33);
}

TEST_F(ScreenTest, OstraEnablesFollowEngineTypeAndTimer) {
    Unit(6, {{57, 0x0020}, {56, 0x0000}});  // engine type chosen, timer off
    auto screen = Open<COstraInstallerProgCore>();
    EXPECT_TRUE(screen->Model().IsEnabled(1970));
    EXPECT_TRUE(screen->Model().IsEnabled(1334));
    EXPECT_FALSE(screen->Model().IsEnabled(1508));
    EXPECT_FALSE(screen->Model().IsEnabled(1515));
    // The engine type and the timer each govern their own controls. Clearing 1082 disables 1970
    // and its spin 1334, which were enabled when the screen opened.
    screen->Model().SetValue(1082, 0);
    EXPECT_TRUE(screen->Choice(1082, 1082).modified);
    EXPECT_FALSE(screen->Model().IsEnabled(1970));
    EXPECT_FALSE(screen->Model().IsEnabled(1334));
}

TEST_F(ScreenTest, SpinStepsStayInTheSpinsRange) {
    // The word packs both values, with 30 (0x1E) in the high byte and 255 in the low byte, so each
    // spin starts at its upper limit.
    Unit(5, {{57, 0x1E00 | 0x00FF}});  // InstValue23 30, InstValue10 255
    auto screen = Open<COstraInstallerProgCore>();
    EXPECT_EQ(screen->Model().Range(1334), std::make_pair(5, 30));
    // A step past the limit leaves the value at 30 and the next step down gives 29. The step is a
    // signed amount that may exceed one: -3 takes 255 to 252 below.
    screen->OnSpin(1334, 1);
    EXPECT_EQ(screen->Model().Value(1970), 30);
    screen->OnSpin(1334, -1);
    EXPECT_EQ(screen->Model().Value(1970), 29);
    screen->OnSpin(1072, 1);
    EXPECT_EQ(screen->Model().Value(1932), 255);
    EXPECT_TRUE(screen->OnSpin(1072, -3).modified);
    EXPECT_EQ(screen->Model().Value(1932), 252);
}

// The learned byte sits in different places. Type 2 shows the high byte of word 55, so 0x2A07
// reads as 42, while type 1 shows the low byte of word 60, so the same pattern reads as 7.
TEST_F(ScreenTest, LearnButtonAsksAndShowsTheLearnedByte) {
    Unit(2);
    auto screen = Open<COstraInstallerProgCore>();
    EXPECT_EQ(screen->Model().Text(1342), "0");
    // Changed behind the open screen, so the new value can appear only if the button handler reads
    // the unit again.
    fixture->unit.words[55] = 0x2A07;  // what the unit learned
    screen->OnButton(1067);
    EXPECT_EQ(fixture->unit.Count(NODE_CONTROL_UNIT, OP_SET, 0x1A), 1);
    EXPECT_EQ(fixture->unit.Count(NODE_STARTER, OP_SET, 0x10), 1);
    EXPECT_EQ(screen->Model().Text(1342), "42");
    // The local copy has to follow the unit too, or it would still hold the zero from before
    // learning.
    EXPECT_EQ(fixture->eeprom->Word(55), 0x2A07);

    Unit(1);
    auto varro = Open<CInstallerProgCore>();
    fixture->unit.words[60] = 0x2A07;
    varro->OnButton(1067);
    EXPECT_EQ(varro->Model().Text(1342), "7");
}

// A starter module switches the learn controls off on type 17, while on type 21 field 1342 stays
// enabled.
TEST_F(ScreenTest, LearnControlsAreOffWithoutAUnitOrWithAStarterModule) {
    Unit(2);
    // Set after Unit(), which resets the context, and before Open(), which builds the screen from
    // it.
    context.offline = true;
    EXPECT_FALSE(Open<COstraInstallerProgCore>()->Model().IsEnabled(1067));
    Unit(17);
    context.starterModule = true;
    auto pellin = Open<CPellinInstallerProgCore>();
    for (int id : {1067, 1848, 1342})
        EXPECT_FALSE(pellin->Model().IsEnabled(id)) << id;
    Unit(21);
    context.starterModule = true;
    EXPECT_TRUE(Open<CPellinInstallerProgCore>()->Model().IsEnabled(1342));
    Unit(1);
    context.offline = true;
    auto varro = Open<CInstallerProgCore>();
    for (int id : {1067, 1068, 1058})
        EXPECT_FALSE(varro->Model().IsEnabled(id)) << id;
}

TEST_F(ScreenTest, VarroInstallerWindowControlCheck) {
    // The stored bit means "disabled", so a set 0x0080 shows as an unticked check with the caption
    // "DISABLED".
    Unit(1, {{59, 0x0080}, {58, 0x0042}});  // window control disabled; InstValue10 0x42
    auto screen = Open<CInstallerProgCore>();
    EXPECT_EQ(screen->Model().Value(1430), 0);
    EXPECT_EQ(screen->Model().Caption(1430), "DISABLED");
    EXPECT_FALSE(screen->Model().IsEnabled(1058));
    screen->Model().SetValue(1430, 1);
    EXPECT_TRUE(screen->Choice(1430, 1430).modified);
    EXPECT_EQ(screen->Model().Caption(1430), "ENABLED");
    EXPECT_TRUE(screen->Model().IsEnabled(1058));
    screen->OnButton(1058);
    EXPECT_EQ(fixture->unit.Count(NODE_CONTROL_UNIT, OP_SET, 0x12), 1);
    // The screen does not open the other window itself but returns a request for its caller to
    // carry out.
    EXPECT_EQ(screen->OnButton(1068).request, ScreenRequest::OpenWindowModule);
    ASSERT_TRUE(screen->ProgramUnit());
    // The check was ticked above, so programming has to clear the disable bit.
    EXPECT_EQ(UnitWord(59) & 0x0080, 0);

    // Offline the value field shows 1; some models have no window control.
    Unit(1, {{58, 0x0042}});
    context.offline = true;
    context.alphaCode = "KNQ";
    auto offline = Open<CInstallerProgCore>();
    // Offline the stored 0x42 is not shown; the field holds 1 instead.
    EXPECT_EQ(offline->Model().Value(1932), 1);
    for (int id : {1700, 1058, 1430})
        EXPECT_TRUE(offline->Model().IsHidden(id)) << id;
}

TEST_F(ScreenTest, PellinCheckPairsAndHeldValue) {
    // With both bits of word 56 set the choice reads 1, which shows check 4012 and hides 4009. Bit
    // 0x0001 of word 63 is clear and the check reads 1, so that flag is shown inverted.
    Unit(17, {{56, 0x0003}, {63, 0x0000}, {64, 0x0033}});
    auto screen = Open<CPellinInstallerProgCore>();
    EXPECT_EQ(screen->Model().Value(1073), 1);
    EXPECT_FALSE(screen->Model().IsHidden(4012));
    EXPECT_TRUE(screen->Model().IsHidden(4009));
    EXPECT_EQ(screen->Model().Value(4012), 1);
    EXPECT_EQ(screen->Model().Value(4038), 0x33);
    // Choosing "a" hides both checks, and programming sets the flag whatever they say.
    screen->Model().SetValue(1073, 2);
    screen->Choice(1073, 0);
    EXPECT_TRUE(screen->Model().IsHidden(4012));
    EXPECT_TRUE(screen->Model().IsHidden(4009));
    ASSERT_TRUE(screen->ProgramUnit());
    // The check still read 1, which alone would have left this bit clear. The choice overrides it
    // once both checks are hidden.
    EXPECT_EQ(UnitWord(63) & 0x0001, 1);
    EXPECT_EQ(UnitWord(56) & 0x0003, 1);

    Unit(19, {{64, 0x0033}});
    auto other = Open<CPellinInstallerProgCore>();
    // Type 19 hides this field and gives it a fixed 10 instead of the stored 0x33. Programming
    // must not write that 10, so word 64 is compared at the end.
    EXPECT_EQ(other->Model().Value(4038), 10);
    EXPECT_TRUE(other->Model().IsHidden(4038));
    EXPECT_FALSE(other->Model().IsEnabled(4041));
    EXPECT_EQ(other->Model().Caption(1850), "Auto Activation of Aux B");
    ASSERT_TRUE(other->ProgramUnit());
    EXPECT_EQ(UnitWord(64), 0x0033);
}

// Starts with the shared bit set, which reads as 1 on control 1093 and as 0 on 4047.
TEST_F(ScreenTest, TwoControlsOfTheSameBitFollowEachOther) {
    // On these units InstOption1 and InstOption26 are the same bit, shown both ways round.
    Unit(21, {{56, 0x0080}});
    auto screen = Open<CPellinInstallerProgCore>();
    EXPECT_EQ(screen->Model().Value(1093), 1);
    EXPECT_EQ(screen->Model().Value(4047), 0);
    // After the click the partner has to flip as well, or the two controls would ask for opposite
    // values of the same bit when the unit is programmed.
    screen->Model().SetValue(1093, 0);
    screen->Choice(1093, 0);
    EXPECT_EQ(screen->Model().Value(4047), 1);
    ASSERT_TRUE(screen->ProgramUnit());
    EXPECT_EQ(UnitWord(56) & 0x0080, 0);
}

// The screen names the controls that share bits, so the user can be told; units whose layout
// keeps the two features apart have no such pair.
TEST_F(ScreenTest, SharedBitPairsNameTheControlsThatFollowEachOther) {
    // Covers Pellin types with and without the shared bit, so a pair reported for a type that
    // keeps the features apart fails as well.
    struct Case {
        int type;
        size_t pairs;
    } cases[] = {{21, 1}, {24, 1}, {25, 1}, {17, 0}, {22, 0}};
    for (const Case& c : cases) {
        Unit(c.type);
        auto screen = Open<CPellinInstallerProgCore>();
        const auto pairs = screen->SharedBitPairs();
        // Ends the test on a wrong count, because pairs[0] is read below.
        ASSERT_EQ(pairs.size(), c.pairs) << c.type;
        if (c.pairs == 1) {
            EXPECT_EQ(pairs[0].first, 1093) << c.type;
            EXPECT_EQ(pairs[0].second, 4047) << c.type;
            EXPECT_TRUE(pairs[0].inverted) << c.type;
        }
    }
    // The tip is built from the label of the other control. The second argument says that the pair
    // is inverted, which adds the words "the other way round".
    EXPECT_EQ(CProgrammingScreenCore::SharedBitsTip("Keyless entry only", true),
              "On this unit this setting is the same as \"Keyless entry only\", the other way "
              "round: changing one changes the other.");
}

TEST_F(ScreenTest, TesselTypeQueryDecidesTheOptionPair) {
    // Both passes use the same image, so the version in the reply is all that can make the
    // difference.
    for (int version : {3, 4}) {
        Unit(4, {{55, 0x0400}, {57, 0x0400}});
        // Has to be set after Unit(), which makes a new fake unit, and before Open(), because the
        // screen has already taken its version when Open() returns.
        fixture->unit.typeReply = {OP_REPLY, 0x13, 4, static_cast<uint8_t>(version), 0x21};
        auto screen = Open<CTesselInstallerProgCore>();
        EXPECT_TRUE(screen->QueriedVersion());
        EXPECT_EQ(screen->Context().unitVersion, version);
        EXPECT_EQ(screen->Context().unitRevision, 0x21);
        EXPECT_EQ(screen->Model().IsHidden(1080), version < 4) << version;
        // Below version 4 the control is not just hidden but holds no value at all.
        EXPECT_EQ(screen->Model().HasValue(1080), version >= 4) << version;
    }
    Unit(20, {{57, 0x8000}});
    auto type20 = Open<CTesselInstallerProgCore>();
    EXPECT_EQ(type20->Model().Value(4029), 1);
    EXPECT_EQ(type20->Model().Caption(1065), "Arm");
    EXPECT_TRUE(type20->Model().IsHidden(1080));
}

// --- User screens -------------------------------------------------------------------------

TEST_F(ScreenTest, ChoiceHoldingBothMasksDependsOnTheFamily) {
    // Each field has both value bits set. This family reads both as 2 and writes 2 as a single
    // bit, so 0x0303 comes back as 0x0202.
    Unit(2, {{54, 0x0303}});  // UserChoice3 and UserChoice5 hold both their value masks
    auto ostra = Open<COstraUserProgCore>();
    EXPECT_EQ(ostra->Model().Value(1010), 2);
    EXPECT_EQ(ostra->Model().Value(1015), 2);
    ASSERT_TRUE(ostra->ProgramUnit());
    EXPECT_EQ(UnitWord(54) & 0x0303, 0x0202);

    Unit(3, {{56, 0x0003}});
    auto tessel = Open<CTesselUserProgCore>();
    // This family reads the same pattern as 1, and 1 is stored as a clear field. Programming
    // therefore removes both bits.
    EXPECT_EQ(tessel->Model().Value(1010), 1);
    ASSERT_TRUE(tessel->ProgramUnit());
    EXPECT_EQ(UnitWord(56) & 0x0003, 0);
}

// The layouts differ by type: split over two words on types 2, 17 and 9, a whole word on 5 and 3,
// and a word with swapped bytes on type 1. The last leaves 0x3412 for the code 1234.
TEST_F(ScreenTest, ValetCodeTravelsInTheUserBlock) {
    struct Case {
        int ecuType;
        std::vector<std::pair<int, uint16_t>> expected;  // word, value after programming
    };
    // Every valet word starts as 0xA5A5 and the code is 0x1234.
    const Case cases[] = {
        {2, {{58, 0x34A5}, {59, 0xA512}}},
        {17, {{58, 0x34A5}, {59, 0xA512}}},
        {5, {{58, 0x1234}}},
        {3, {{59, 0x1234}}},
        {9, {{57, 0x34A5}, {58, 0xA512}}},
        {1, {{57, 0x3412}}},
    };
    for (const Case& c : cases) {
        // All three candidate words get the same pattern for every type, so one image serves all
        // rows. A surviving A5 byte shows that the half without valet digits was left alone.
        Unit(c.ecuType, {{57, 0xA5A5}, {58, 0xA5A5}, {59, 0xA5A5}});
        auto screen = OpenUser(c.ecuType);
        // The button only asks the caller for the entry dialog. The entered text comes back
        // through SetValetText and reaches the unit with ProgramUnit.
        EXPECT_EQ(screen->OnButton(1249).request, ScreenRequest::EnterValetCode);
        screen->SetValetText("1234");
        ASSERT_TRUE(screen->ProgramUnit());
        for (const auto& [word, value] : c.expected) {
            EXPECT_EQ(UnitWord(word), value) << "type " << c.ecuType << " word " << word;
        }
        // A newly opened screen has to find the code in the stored words, which checks reading
        // against writing.
        EXPECT_EQ(OpenUser(c.ecuType)->ValetText(), "1234") << "type " << c.ecuType;
    }
}

TEST_F(ScreenTest, ValetTextsAtTheEdges) {
    // The high byte of 58 gives the digits 23 and the low byte of 59 gives 01. The code is 0x0123,
    // shown with a space for its leading zero.
    Unit(2, {{58, 0x2300}, {59, 0x0001}});
    auto screen = OpenUser(2);
    EXPECT_EQ(screen->ValetText(), " 123");
    // Blank text counts as code zero. The open screen then shows the trimmed "0", while a reopened
    // one builds "0000" from the stored code.
    screen->SetValetText("   ");
    ASSERT_TRUE(screen->ProgramUnit());
    EXPECT_EQ(screen->ValetText(), "0");
    EXPECT_EQ(OpenUser(2)->ValetText(), "0000");
    // The Brennet screen has no valet button and leaves the code alone.
    Unit(6, {{58, 0x2300}, {59, 0x0001}});
    auto brennet = Open<CBrennetProgCore>();
    EXPECT_EQ(brennet->OnButton(1249).request, ScreenRequest::None);
    // The call is accepted, but the words below keep their values because this screen does not
    // program the code.
    brennet->SetValetText("9");
    ASSERT_TRUE(brennet->ProgramUnit());
    EXPECT_EQ(UnitWord(58), 0x2300);
    EXPECT_EQ(UnitWord(59), 0x0001);
}

// The starter settings bypass the normal edit path: applying them writes to the unit at once and
// leaves other pending edits of the screen out.
TEST_F(ScreenTest, StarterSettingsLoadAndProgramAtOnce) {
    // Type 5: thresholds in word 62, checks in word 53, shut-down high byte of 61, interval
    // low byte of 63 in units of two minutes.
    Unit(5, {{62, 0x4F89}, {53, 0x0002}, {61, 0x0A77}, {63, 0x7D3C}});
    auto screen = Open<COstraUserProgCore>();
    StarterSettingsFields fields = screen->StarterSettings();
    EXPECT_EQ(fields.voltageCount, 0x89);
    EXPECT_EQ(fields.temperatureCount, 0x4F);
    EXPECT_EQ(fields.voltageCheck, 1);
    EXPECT_EQ(fields.temperatureCheck, 0);
    EXPECT_EQ(fields.shutdownMinutes, 10);
    EXPECT_EQ(fields.intervalMinutes, 120);
    EXPECT_EQ(screen->OnButton(1250).request, ScreenRequest::StarterSettings);

    screen->Model().SetValue(1030, 1);  // a pending edit that the dialog must not program
    // An odd number of minutes cannot be stored. 125 is halved to 62, which is 0x3E, and reads
    // back as 124.
    fields.intervalMinutes = 125;
    fields.voltageCheck = 0;
    fields.temperatureCheck = 1;
    fields.temperatureCount = 0x29;
    ASSERT_TRUE(screen->ApplyStarterSettings(fields));
    EXPECT_EQ(UnitWord(63), 0x7D3E);
    // Bit 0x0002 is the voltage check and 0x0004 the temperature check, so exchanging the two
    // leaves 0x0004.
    EXPECT_EQ(UnitWord(53) & 0x0006, 0x0004);
    EXPECT_EQ(UnitWord(62), 0x2989);
    // This bit would be set if the pending edit of control 1030 had gone out with the settings.
    EXPECT_EQ(UnitWord(51) & 0x4000, 0);
    EXPECT_EQ(Open<COstraUserProgCore>()->StarterSettings().intervalMinutes, 124);

    // Type 6 keeps the shut-down minutes in the low byte of word 60.
    Unit(6, {{60, 0x7D05}});
    // The high byte 0x7D of this word belongs to the timer of the installer screen, so only the
    // low byte may change, from 5 to 10 (0x0A).
    auto brennet = Open<CBrennetProgCore>();
    fields = brennet->StarterSettings();
    EXPECT_EQ(fields.shutdownMinutes, 5);
    fields.shutdownMinutes = 10;
    ASSERT_TRUE(brennet->ApplyStarterSettings(fields));
    EXPECT_EQ(UnitWord(60), 0x7D0A);

    // When the unit refuses the commit, the call returns false so the caller can tell that the
    // settings were not accepted.
    fixture->unit.failCommit = true;
    EXPECT_FALSE(brennet->ApplyStarterSettings(fields));
}

TEST_F(ScreenTest, OstraUserScreenPerType) {
    Unit(19);
    auto pellin = Open<COstraUserProgCore>();
    // On type 19 some controls stay visible but disabled and others are hidden, so the two lists
    // are checked apart.
    for (int id : {1007, 1008, 1679, 1034, 1035, 4003, 4004, 4005})
        EXPECT_FALSE(pellin->Model().IsEnabled(id)) << id;
    for (int id : {1250, 1669, 1003, 1004, 1690, 1298, 1299})
        EXPECT_TRUE(pellin->Model().IsHidden(id)) << id;
    EXPECT_EQ(pellin->Model().Caption(1010), "Ignition");
    EXPECT_EQ(pellin->Model().Caption(1679), "&FACT 2");

    Unit(2);
    auto ostra = Open<COstraUserProgCore>();
    EXPECT_TRUE(ostra->Model().IsEnabled(1007));
    for (int id : {1250, 4003, 4004, 4005, 4007})
        EXPECT_TRUE(ostra->Model().IsHidden(id)) << id;
    EXPECT_FALSE(ostra->Model().IsHidden(1003));
    // Every radio button of the screen is an edit; push buttons are not.
    EXPECT_TRUE(ostra->Choice(1009, 1007).modified);
    EXPECT_TRUE(ostra->Choice(1298, 1299).modified);
    EXPECT_FALSE(ostra->OnButton(1129).modified);
    // Like the valet button, this one only returns a request and does not count as an edit.
    EXPECT_EQ(ostra->OnButton(1129).request, ScreenRequest::Remotes);
}

TEST_F(ScreenTest, BrennetProgramsTheOwnerWordsOutsideItsBlock) {
    // On type 6 UserOption12 lies in word 54, below the user block 56..63.
    Unit(6, {{54, 0x0000}});
    auto screen = Open<CBrennetProgCore>();
    // The range starts at 53 and not at 56, so word 54 with its owner option is written along with
    // the block.
    EXPECT_EQ(screen->BlockBounds(), std::make_pair(53, 63));
    screen->Model().SetValue(1036, 1);
    EXPECT_TRUE(screen->Choice(1036, 1037).modified);
    // A control number that this form does not have must not mark the screen as modified.
    EXPECT_FALSE(screen->Choice(1015, 1015).modified);  // not a control of this form
    ASSERT_TRUE(screen->ProgramUnit());
    EXPECT_EQ(UnitWord(54), 0x1000);
}

TEST_F(ScreenTest, TesselAndVarroUserScreensPerModel) {
    Unit(9);
    auto tessel = Open<CTesselUserProgCore>();
    // Type 9 lacks these controls although it shares its screen class with types 3, 4, 7, 8 and
    // 20.
    for (int id : {1669, 1129, 1010, 1948, 4004})
        EXPECT_TRUE(tessel->Model().IsHidden(id)) << id;
    Unit(20);
    EXPECT_EQ(Open<CTesselUserProgCore>()->Model().Caption(1679), "&FACT 2");

    Unit(1);
    // Within one ECU type the alpha code decides what is shown: KXQ hides these controls, while
    // KAQ below keeps 1006 visible.
    context.alphaCode = "KXQ";
    auto varro = Open<CVarroUserProgCore>();
    for (int id : {1006, 1673, 1018, 1019})
        EXPECT_TRUE(varro->Model().IsHidden(id)) << id;
    EXPECT_EQ(varro->OnButton(1028).request, ScreenRequest::Proximity);
    Unit(1);
    context.alphaCode = "KAQ";
    EXPECT_FALSE(Open<CVarroUserProgCore>()->Model().IsHidden(1006));
}

}  // namespace
}  // namespace orvel

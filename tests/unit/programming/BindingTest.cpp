/*
 * Tests the tables that tie form controls to bits and bytes of a unit's image, and the table that
 * shows, hides or disables controls. Data takes a round trip: LoadRows fills the form model from
 * the image, a test may change the model, and ProgramRows writes it into a block of words that
 * began as a copy of the image. The fixture holds the layout, image and model that the steps
 * share, so a test loads before it programs. Several fields share a word, which is why the checks
 * look at whole words or mask out single bits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Binding.h"
#include "Visibility.h"

namespace orvel {
namespace {

using L = CLayoutRecord;

// A small layout with the fields the rows below use, placed as on a Pellin unit.
CLayoutRecord PellinLikeLayout() {
    CLayoutRecord layout;
    // Both bits set are read as radio 1, and radio 2 is written as 1, as the tests below show.
    layout.InstChoice13 = {true, 56, 0x0003, 0x0001, 0x0002, 0};
    layout.InstOption14 = {true, 63, 0x0001};
    // InstValue10 and InstValue23 are the low and high byte of the same word, so writing one has
    // to leave the other in place.
    layout.InstValue10 = {true, 58, 0x00FF};
    layout.InstValue23 = {true, 58, 0xFF00};
    layout.LearnedValueWord = {true, 55};
    layout.TesselOptionA = {true, 55, 0x0400};
    layout.TesselOptionD = {true, 57, 0x0400};
    // The slider uses the high byte of this word, while InstOption14 is its bit 0.
    layout.StarterTimerBWord = {true, 63};
    return layout;
}

// Tests reach some rows by position (6 is the option pair, 7 the undefined field), so a row put in
// before them shifts those indexes. In row 1970 the numbers 5, 30 and 60 mean that loading clamps
// to 5..30 while an entry is accepted up to 60. Row 4009 also names its inverted check 4012 and
// the radio 1073 that decides between the two.
const std::vector<BindingRow> kRows = {
    {1073, Kind::Radio, &L::InstChoice13, Code::C2},
    {4009, Kind::CheckPair, &L::InstOption14, Code::F, {}, 1, 255, 0, {}, 4012, 1073},
    {1932, Kind::Integer, &L::InstValue10, Code::B},
    {1970, Kind::Integer, &L::InstValue23, Code::B, {}, 5, 30, 60},
    {1342, Kind::Shown, HighByte(&L::LearnedValueWord), Code::B},
    {1509, Kind::Slider, HighByte(&L::StarterTimerBWord), Code::B, {}, 0, 150, 0, {}, 1352},
    {1080, Kind::OptionPair, &L::TesselOptionD, Code::F, TypeSet{20, 4}.WithVersionFloor(4, 4), 1,
     255, 0, &L::TesselOptionA},
    {1065, Kind::Radio, &L::InstChoice9, Code::Q},  // not defined in this layout
};

class BindingTest : public ::testing::Test {
protected:
    BindingTest() : layout(PellinLikeLayout()), image(128, 0) {}

    BindingContext Context(int ecuType, int unitVersion = 0) {
        // The context points at the fixture's layout, so a change to the layout would show in a
        // context made earlier.
        return BindingContext{&layout, ecuType, unitVersion};
    }
    // Loads, then programs the block 53..64 from the model; returns the block.
    std::vector<uint16_t> ProgramBlock(const BindingContext& context) {
        // The end is exclusive, which gives the 12 words 53 to 64. Bits that no row writes keep
        // the image's present value, even if the image was changed after loading.
        std::vector<uint16_t> block(image.begin() + 53, image.begin() + 65);
        ProgramRows(kRows, context, model, 53, block);
        return block;
    }
    // The word must lie in the block: word 58 is index 5.
    uint16_t BlockWord(const std::vector<uint16_t>& block, int word) { return block[word - 53]; }

    CLayoutRecord layout;
    std::vector<uint16_t> image;
    CFormModel model;
};

TEST_F(BindingTest, UnchangedModelProgramsTheSameWords) {
    // Fills the words with differing bits, so a row that disturbs its neighbours is noticed. Word
    // 63 becomes 0x631B, whose high byte 99 is inside the slider's range of 0 to 150.
    for (int i = 0; i < 128; ++i)
        image[i] = static_cast<uint16_t>(0x5A00 + i * 37);
    image[58] = 0x1C40;  // InstValue23 28 (inside 5..30), InstValue10 64
    // Both flags of the option pair are set because a mixed pair would not survive: it loads as 1,
    // and 1 is written back as both flags clear.
    image[57] |= 0x0400;
    image[55] |= 0x0400;
    // Type 20 is one that the option pair row applies to, so that row takes part as well.
    LoadRows(kRows, Context(20), image.data(), model);
    const std::vector<uint16_t> block = ProgramBlock(Context(20));
    EXPECT_EQ(block, std::vector<uint16_t>(image.begin() + 53, image.begin() + 65));
}

TEST_F(BindingTest, CheckPairFollowsTheChoiceAboveIt) {
    // Choice a|b (radio 1): the inverted check shows and is checked while the flag is clear.
    image[56] = 0x0003;
    image[63] = 0x0000;
    LoadRows(kRows, Context(17), image.data(), model);
    EXPECT_EQ(model.Value(1073), 1);
    EXPECT_TRUE(model.IsHidden(4009));
    EXPECT_FALSE(model.IsHidden(4012));
    EXPECT_EQ(model.Value(4012), 1);
    EXPECT_EQ(model.Value(4009), 0);

    // Radio 1: unchecking the inverted check sets the flag.
    model.SetValue(4012, 0);
    // Masked to bit 0, the flag, since the slider's byte is in the same word.
    EXPECT_EQ(BlockWord(ProgramBlock(Context(17)), 63) & 1, 1);

    // Radio 0: the direct check decides.
    model.SetValue(1073, 0);
    // The inverted check is still off, which would set the flag under radio 1; the 0 below shows
    // that it no longer counts.
    model.SetValue(4009, 0);
    EXPECT_EQ(BlockWord(ProgramBlock(Context(17)), 63) & 1, 0);

    // Radio 2: both checks hidden, and the flag is set whatever they say.
    model.SetValue(1073, 2);
    // Either check as set here would clear the flag if it counted, so the 1 found below comes from
    // the radio alone.
    model.SetValue(4009, 0);
    model.SetValue(4012, 1);
    // The radio was changed through SetValue, so the visibility of the two checks is brought up to
    // date by this call.
    ShowPairChecks(kRows, Context(17), model);
    EXPECT_TRUE(model.IsHidden(4009));
    EXPECT_TRUE(model.IsHidden(4012));
    const std::vector<uint16_t> block = ProgramBlock(Context(17));
    EXPECT_EQ(BlockWord(block, 63) & 1, 1);
    EXPECT_EQ(BlockWord(block, 56) & 3, 1);
}

TEST_F(BindingTest, ByteValuesAreClampedWhenLoaded) {
    const struct {
        uint16_t word58;
        int value10;
        int value23;
    } cases[] = {{0x0000, 1, 5}, {0xFFFF, 255, 30}, {0x1E80, 0x80, 30}, {0x0407, 7, 5}};
    // For 0x0407 the low byte 7 is kept and the high byte 4 rises to 5; for 0xFFFF the low byte
    // stays 255 and the high byte drops to 30.
    for (const auto& c : cases) {
        image[58] = c.word58;
        LoadRows(kRows, Context(17), image.data(), model);
        EXPECT_EQ(model.Value(1932), c.value10) << std::hex << c.word58;
        EXPECT_EQ(model.Value(1970), c.value23) << std::hex << c.word58;
    }
    // A value of 0 shows 1 and programs 1 (and the other byte its clamped value).
    image[58] = 0xAB00;
    LoadRows(kRows, Context(17), image.data(), model);
    // The high byte 0xAB is 171 and is clamped to 30 (0x1E), and the low byte 0 becomes 1, which
    // gives 0x1E01.
    EXPECT_EQ(BlockWord(ProgramBlock(Context(17)), 58), 0x1E01);
}

TEST_F(BindingTest, EntryValuesAreWrittenWithinTheirAcceptedRange) {
    LoadRows(kRows, Context(17), image.data(), model);
    model.SetValue(1970, 60);  // the entry accepts up to 60 although loading clamps to 30
    model.SetValue(1932, 0);
    const std::vector<uint16_t> block = ProgramBlock(Context(17));
    // 60 is 0x3C in the high byte, and the entry of 0 is raised to 1 in the low byte.
    EXPECT_EQ(BlockWord(block, 58), 0x3C01);
    model.SetValue(1970, 61);
    EXPECT_EQ(BlockWord(ProgramBlock(Context(17)), 58) >> 8, 60);
}

TEST_F(BindingTest, ShownValuesAndSliderTexts) {
    image[55] = 0x2A00;
    image[63] = 0x7D00;
    LoadRows(kRows, Context(17), image.data(), model);
    // The high bytes are what counts: 0x2A is 42 and 0x7D is 125, which the slider's text shows as
    // a hundredth of that, 1.25.
    EXPECT_EQ(model.Text(1342), "42");
    EXPECT_EQ(model.Value(1509), 125);
    EXPECT_EQ(model.Text(1352), "1.25");
    // The learned value is never written back.
    image[55] = 0x0000;
    model.SetValue(1509, 150);
    const std::vector<uint16_t> block = ProgramBlock(Context(17));
    // The image word was cleared after loading while the model still shows 42, so a write of that
    // value would bring 0x2A00 back.
    EXPECT_EQ(BlockWord(block, 55), 0x0000);
    EXPECT_EQ(BlockWord(block, 63), 0x9600);
}

TEST_F(BindingTest, OptionPairIsZeroOnlyWhenBothFlagsAreSet) {
    const struct {
        uint16_t word55, word57;
        int shown;
    } cases[] = {{0x0400, 0x0400, 0}, {0x0400, 0x0000, 1}, {0x0000, 0x0400, 1}, {0, 0, 1}};
    for (const auto& c : cases) {
        image[55] = c.word55;
        image[57] = c.word57;
        LoadRows(kRows, Context(20), image.data(), model);
        EXPECT_EQ(model.Value(1080), c.shown);
    }
    // The last case left both image words at 0, so the flags found below were set by the write.
    model.SetValue(1080, 0);
    std::vector<uint16_t> block = ProgramBlock(Context(20));
    EXPECT_EQ(BlockWord(block, 55), 0x0400);
    EXPECT_EQ(BlockWord(block, 57), 0x0400);
    image[55] = 0xFFFF;
    image[57] = 0xFFFF;
    model.SetValue(1080, 1);
    block = ProgramBlock(Context(20));
    // 0xFFFF without 0x0400 is 0xFBFF: the flag is cleared and the other bits of the word stay.
    EXPECT_EQ(BlockWord(block, 55), 0xFBFF);
    EXPECT_EQ(BlockWord(block, 57), 0xFBFF);
}

TEST_F(BindingTest, RowsApplyByTypeVersionAndDefinedFields) {
    const BindingRow& pair = kRows[6];
    EXPECT_TRUE(RowApplies(pair, Context(20)));
    // The version floor of 4 concerns type 4 alone: type 20 passes with version 0, and type 3
    // fails with version 9 because it is not in the set.
    EXPECT_FALSE(RowApplies(pair, Context(4, 3)));
    EXPECT_TRUE(RowApplies(pair, Context(4, 4)));
    EXPECT_FALSE(RowApplies(pair, Context(3, 9)));
    // A field the layout does not define is neither loaded nor written.
    const BindingRow& undefined = kRows[7];
    EXPECT_FALSE(RowApplies(undefined, Context(17)));
    image[0] = 0xFFFF;
    LoadRows(kRows, Context(17), image.data(), model);
    EXPECT_FALSE(model.HasValue(1065));
}

TEST_F(BindingTest, RowsOutsideTheBlockAreNotWritten) {
    // Both bytes are 10, inside their ranges, so programming word 58 again gives the same word.
    image[58] = 0x0A0A;
    LoadRows(kRows, Context(17), image.data(), model);
    model.SetValue(1509, 99);  // word 63
    // This block ends with word 58. Word 63 would be index 10 of 6 words, so ProgramRows has to
    // skip the slider row instead of writing past the end.
    std::vector<uint16_t> block(image.begin() + 53, image.begin() + 59);
    ProgramRows(kRows, Context(17), model, 53, block);
    EXPECT_EQ(block.size(), 6u);
    EXPECT_EQ(block, std::vector<uint16_t>(image.begin() + 53, image.begin() + 59));
}

TEST(VisibilityTest, RowsApplyInOrderAndLaterRowsWin) {
    // The first row hides two controls and sets a caption, the second shows 1080 again for type 4
    // from version 4 on, and the third disables 4041.
    const std::vector<VisibilityRow> table = {
        {{4, 20}, {1693, 1080}, {}, {{1850, "Auto Activation of Aux A"}}},
        {TypeSet{4}.WithVersionFloor(4, 4), {}, {1080}},
        {{19, 23}, {}, {}, {}, {4041}},
    };
    CFormModel oldUnit;
    ApplyVisibility(table, 4, 3, oldUnit);
    EXPECT_TRUE(oldUnit.IsHidden(1080));
    EXPECT_EQ(oldUnit.Caption(1850), "Auto Activation of Aux A");
    CFormModel newUnit;
    ApplyVisibility(table, 4, 4, newUnit);
    // Both type 4 rows apply at version 4, and the second undoes the hiding of 1080. 1693 stays
    // hidden, since the second row does not name it.
    EXPECT_FALSE(newUnit.IsHidden(1080));
    EXPECT_TRUE(newUnit.IsHidden(1693));
    CFormModel other;
    ApplyVisibility(table, 23, 0, other);
    EXPECT_FALSE(other.IsEnabled(4041));
    EXPECT_FALSE(other.IsHidden(1693));
}

}  // namespace
}  // namespace orvel

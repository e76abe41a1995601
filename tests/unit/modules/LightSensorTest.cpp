/*
 * Checks how the light sensor dialog turns three thresholds, a level, a duration and a mode into
 * sliders and back into memory words. Open reads the words, picks the threshold that matches the
 * level and may write to the unit at once. Save then writes the word block, sends a threshold
 * command and commits. The fixture keeps the program's image and the simulated unit alike before
 * Open, so differences afterwards come from the dialog. The offline test covers the path where no
 * unit can act on the command.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "LightSensor.h"
#include "SimUnit.h"

namespace orvel {
namespace {

using testing::SimUnit;

constexpr int kThresholdWord = 52;  // low byte lighter, high byte twilight
// Low byte darker; the high byte is not the dialog's and has to survive its writes.
constexpr int kThreshold3Word = 53;
// The duration is the high byte; the low byte is kept.
constexpr int kDurationWord = 59;
// The mode takes the two bits 0x0006 of this word.
constexpr int kModeWord = 62;
// The level in use is the high byte.
constexpr int kLevelWord = 64;

TEST(LightSensorWords, ModeAndSliderCodecs) {
    struct Case {
        uint16_t word;
        int mode;
    };
    // Bit 0x02 decides first: once it is set the mode is 2, whatever 0x04 says. 0x04 alone is mode
    // 1.
    for (const Case& c : {Case{0x1230, 0}, Case{0x1234, 1}, Case{0x1232, 2}, Case{0x1236, 2}}) {
        EXPECT_EQ(CLightSensorLogic::ModeFromWord(c.word, 0x02, 0x04), c.mode) << c.word;
    }
    // Writing replaces just the two mode bits. Mode 2 sets both of them, although reading accepts
    // 0x02 alone.
    EXPECT_EQ(CLightSensorLogic::WordWithMode(0xFF36, 0, 0x02, 0x04), 0xFF30);
    EXPECT_EQ(CLightSensorLogic::WordWithMode(0xFF32, 1, 0x02, 0x04), 0xFF34);
    EXPECT_EQ(CLightSensorLogic::WordWithMode(0xFF30, 2, 0x02, 0x04), 0xFF36);
    // Position = base - value, so the slider's right end is the darkest value.
    EXPECT_EQ(CLightSensorLogic::PositionOfValue(0, 120), 160);
    // The bases are 280, 240 and 200 for sliders 0, 1 and 2: 280 - 120 = 160, 240 - 134 = 106, 200
    // - 80 = 120.
    EXPECT_EQ(CLightSensorLogic::PositionOfValue(1, 134), 106);
    EXPECT_EQ(CLightSensorLogic::ValueOfPosition(2, 80), 120);
}

class LightSensorDialog : public ::testing::Test {
protected:
    LightSensorDialog() : unit("KMQ"), logic(unit.eeprom.get(), &unit.link, false) {}
    void SetUp() override { ASSERT_TRUE(unit.ready); }
    // The same word in the program's image and in the unit.
    void SetBoth(int index, uint16_t value) {
        *unit.eeprom->GetWordPtr(index, false) = value;
        unit.Sim([&](sim::SimBus& bus) {
            bus.MemoryOf(NODE_CONTROL_UNIT)->SetWord(static_cast<size_t>(index), value);
            return 0;
        });
    }
    // 0xAB and 0x5A fill the neighbouring bytes with recognisable values; finding 0xAB again after
    // a write shows that the dialog left the other half alone.
    void SetTunings(int lighter, int twilight, int darker, int level) {
        SetBoth(kThresholdWord, static_cast<uint16_t>((twilight << 8) | lighter));
        SetBoth(kThreshold3Word, static_cast<uint16_t>(0xAB00 | darker));
        SetBoth(kLevelWord, static_cast<uint16_t>((level << 8) | 0x5A));
    }
    SimUnit unit;
    CLightSensorLogic logic;
};

TEST_F(LightSensorDialog, ALevelMatchingNoThresholdIsAdoptedAtOnce) {
    struct Case {
        int level;
        int choice;
        std::array<int, 3> shown;
        int focus;
    };
    // The level replaces the threshold whose range takes it. 125 goes to the first slider; 110 is
    // below 120 and goes to the second; 90 ends at the third.
    const Case cases[] = {
        {125, 0, {125, 120, 100}, 0},  // 120..160 is tried first
        {110, 1, {140, 110, 100}, 1},
        {90, 2, {140, 120, 90}, 2},
        {200, 2, {140, 120, 120}, -1},  // limited to 120: no slider matches the level
    };
    for (const Case& c : cases) {
        SetTunings(140, 120, 100, c.level);
        // A new dialog for each case, opened after SetTunings, so that no adopted value carries
        // over from the case before.
        CLightSensorLogic dialog(unit.eeprom.get(), &unit.link, false);
        ASSERT_TRUE(dialog.Open()) << c.level;
        EXPECT_EQ(dialog.m_nThreshold, c.choice) << c.level;
        EXPECT_EQ(dialog.m_values, c.shown) << c.level;
        EXPECT_EQ(dialog.m_nFocusSlider, c.focus) << c.level;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dialog.m_sliderEnabled[i], i == c.focus) << c.level;
        // The unit holds the adopted value before the user decides anything.
        const std::vector<uint16_t> words = unit.Words();
        // Finds the byte belonging to the chosen threshold: low or high half of word 52, or the
        // low half of word 53.
        const int stored = c.choice == 0   ? words[kThresholdWord] & 0xFF
                           : c.choice == 1 ? words[kThresholdWord] >> 8
                                           : words[kThreshold3Word] & 0xFF;
        // Holds for level 200 as well: the unit gets the unlimited 200 while the slider shows 120.
        EXPECT_EQ(stored, c.level);
        EXPECT_EQ(words[kThreshold3Word] >> 8, 0xAB);
    }
}

TEST_F(LightSensorDialog, StoredValuesOutsideTheirRangeAreShownAndSavedAsTheLimit) {
    SetTunings(170, 120, 100, 120);
    SetBoth(kDurationWord, 0x0011);  // duration 0
    ASSERT_TRUE(logic.Open());
    // Level 120 equals the twilight value, so choice 1 is made without adopting anything.
    EXPECT_EQ(logic.m_nThreshold, 1);
    EXPECT_EQ(logic.m_values[0], 160);
    // Slider 0 has base 280: 280 - 160 = 120.
    EXPECT_EQ(logic.m_positions[0], 120);
    EXPECT_EQ(logic.m_nDuration, 1);
    ASSERT_TRUE(logic.Save());
    EXPECT_EQ(unit.Words()[kThresholdWord], (120 << 8) | 160);
    // The duration is raised from 0 to 1 in the high byte, and the low byte 0x11 stays.
    EXPECT_EQ(unit.Words()[kDurationWord], 0x0111);
}

TEST_F(LightSensorDialog, TwoThresholdsEqualToTheLevel) {
    // Lighter and darker both equal the level 120. The first match becomes the choice, both
    // sliders are enabled, and the focus goes to the last match.
    SetTunings(120, 110, 120, 120);
    ASSERT_TRUE(logic.Open());
    EXPECT_EQ(logic.m_nThreshold, 0);
    EXPECT_TRUE(logic.m_sliderEnabled[0]);
    EXPECT_FALSE(logic.m_sliderEnabled[1]);
    EXPECT_TRUE(logic.m_sliderEnabled[2]);
    EXPECT_EQ(logic.m_nFocusSlider, 2);
}

TEST_F(LightSensorDialog, ThresholdChoiceAndSliders) {
    SetTunings(140, 120, 100, 140);
    ASSERT_TRUE(logic.Open());
    logic.ChangeThreshold(2);
    EXPECT_EQ(logic.m_sliderEnabled, (std::array<bool, 3>{false, false, true}));
    // 200 - 110 = 90. A step of +1 moves the position right, which lowers the value to 89.
    logic.MoveSlider(2, 110);
    EXPECT_EQ(logic.m_values[2], 90);
    logic.StepSlider(2, +1);
    EXPECT_EQ(logic.m_values[2], 89);
    EXPECT_EQ(logic.m_positions[2], 111);
    // Nine steps already reach 80. The surplus ones are dropped and not stored up, so a single
    // step back gives 81.
    for (int i = 0; i < 20; ++i)
        logic.StepSlider(2, +1);
    EXPECT_EQ(logic.m_values[2], 80);  // the lower end
    logic.StepSlider(2, -1);
    EXPECT_EQ(logic.m_values[2], 81);
}

TEST_F(LightSensorDialog, SaveWritesTheBlockThenTheThresholdCommandThenCommits) {
    SetTunings(140, 120, 100, 140);
    // Clears both mode bits first, so that the dialog opens in mode 0 and the later change to 1 is
    // visible.
    SetBoth(kModeWord, static_cast<uint16_t>(unit.eeprom->Word(kModeWord) & ~0x0006));
    ASSERT_TRUE(logic.Open());
    EXPECT_EQ(logic.m_nMode, 0);
    logic.m_nMode = 1;
    logic.m_nDuration = 45;
    logic.ChangeThreshold(1);
    logic.MoveSlider(1, 240 - 125);  // twilight 125
    // Drops the traffic of Open, which leaves only what Save sends.
    unit.link.log.clear();
    ASSERT_TRUE(logic.Save());

    // Page writes of the block, then the command, then the commit and its wait.
    const auto& log = unit.link.log;
    // Index of the first frame with exactly these bytes, or the log's size if there is none.
    auto at = [&](const std::vector<uint8_t>& data) {
        return std::find_if(log.begin(), log.end(), [&](const auto& e) { return e.data == data; }) -
               log.begin();
    };
    // Searches from the end for the last page write. base() points one past the element found,
    // hence the - 1.
    const auto lastWrite = std::find_if(log.rbegin(), log.rend(), [](const auto& e) {
                               return e.data.size() == 10 && e.data[1] == 0x41;
                           }).base() - log.begin() - 1;
    // A page holds four words: 52 / 4 = 13 and 66 / 4 = 16, which makes four writes.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const auto& e) { return e.data.size() == 10 && e.data[1] == 0x41; }),
              4);  // words 52..66: pages 16 down to 13
    // The command makes the unit take its level from the stored threshold, so the new 125 has to
    // be there first; sent earlier, it would pick up the old 120.
    EXPECT_LT(lastWrite, at({0x3B, 0x43}));
    EXPECT_LT(at({0x3B, 0x43}), at({0x3B, 0x11}));
    EXPECT_EQ(log.back().ticks, 300u);

    const std::vector<uint16_t> words = unit.Words();
    EXPECT_EQ(words[kThresholdWord], (125 << 8) | 140);
    EXPECT_EQ(words[kThreshold3Word], 0xAB00 | 100);
    EXPECT_EQ(words[kDurationWord] >> 8, 45);
    EXPECT_EQ(words[kModeWord] & 0x0006, 0x0004);
    // The unit set its level itself on the command.
    EXPECT_EQ(words[kLevelWord] >> 8, 125);
    // Duration and mode lie in checksum block B, the level in block A: the block went out
    // with both checksums computed over it, and the program's image keeps them too.
    EXPECT_EQ(testing::VarroChecksumFault(words), "");
    const uint16_t* image = unit.eeprom->GetWordPtr(0, false);
    EXPECT_EQ(testing::VarroChecksumFault(std::vector<uint16_t>(image, image + 128)), "");
    EXPECT_EQ(image[62], words[62]);
}

TEST_F(LightSensorDialog, AFailedSaveIsReported) {
    SetTunings(140, 120, 100, 140);
    ASSERT_TRUE(logic.Open());
    // Set after Open, which needs the working link.
    unit.link.failing = true;
    EXPECT_FALSE(logic.Save());
}

TEST(LightSensorOffline, SaveStoresTheLevelWordInTheImage) {
    OfflineUnitLink offline;
    VirtualClock clock;
    ScriptedMessages messages;
    MemoryServices services;
    services.link = &offline;
    services.clock = &clock;
    services.messages = &messages;
    auto eeprom = CreateEEPROMClass(1, services);
    uint16_t* image = eeprom->GetWordPtr(0, false);
    image[kThresholdWord] = (120 << 8) | 140;
    image[kThreshold3Word] = 100;
    image[kLevelWord] = (140 << 8) | 0x5A;
    CLightSensorLogic logic(eeprom.get(), &offline, true);
    ASSERT_TRUE(logic.Open());
    logic.ChangeThreshold(2);
    logic.MoveSlider(2, 200 - 95);
    ASSERT_TRUE(logic.Save());
    // No unit is there to set the level on the command, so Save puts it into the image itself: 200
    // - 105 = 95.
    EXPECT_EQ(image[kLevelWord] & 0xFF00, 95 << 8);
    EXPECT_EQ(image[kThreshold3Word], 95);
    // The level lies in checksum block A: an archive saved now carries a checksum that holds.
    EXPECT_EQ(testing::VarroChecksumFault(std::vector<uint16_t>(image, image + 128)), "");
}

}  // namespace
}  // namespace orvel

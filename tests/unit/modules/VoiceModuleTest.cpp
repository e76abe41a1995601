/*
 * Checks the voice module's settings from raw words up to the screen logic. The first tests
 * convert volume codes, image words and test commands without a module. The VoiceScreen tests then
 * run CVoxtelLogic against a simulated unit: Open reads the image, the setters change it in memory
 * and Program writes it back. Program depends on an Open that succeeded.
 */
#include <gtest/gtest.h>

#include "SimUnit.h"
#include "VoiceModule.h"

namespace orvel {
namespace {

using testing::SimUnit;

// Word 0 holds the level in bits 4 to 7, so 0x0035 gives 3. Word 1 is the choice, with 0xFFFF for
// -1. Word 6 holds the internal volume code in its low digit and the external one in the next, so
// 0x00B7 gives 7 and 11. The other words are written with fixed values, whatever the settings.
TEST(VoiceImage, VolumeCodesAndWords) {
    for (const VolumeStep& step : kVolumeSteps) {
        EXPECT_EQ(VolumeCodeAt(step.position), step.code);
        EXPECT_EQ(VolumePositionOf(step.code), step.position);
    }
    // Codes without a step have no position, and callers must handle the empty result.
    EXPECT_EQ(VolumePositionOf(15), std::nullopt);
    EXPECT_EQ(VolumePositionOf(0), std::nullopt);

    const VoiceSettings read = DecodeVoiceImage({0x0035, 0xFFFF, 0, 0, 0, 0, 0x00B7, 0});
    EXPECT_EQ(read.level, 3);
    EXPECT_EQ(read.choice, -1);
    EXPECT_EQ(read.internalCode, 7);
    EXPECT_EQ(read.externalCode, 11);
    EXPECT_EQ(BuildVoiceImage({0, 2, 13, 14}),
              (VoiceImage{0x0000, 0x0002, 0x2222, 0x3333, 0x4444, 0x5555, 0x00ED, 0x7777}));
    EXPECT_EQ(BuildVoiceImage({15, -1, 7, 7})[1], 0xFFFF);
    EXPECT_EQ(VoiceLevelText(0), "OFF");
    EXPECT_EQ(VoiceLevelText(12), "12");
}

// For selection 4 the sound goes out inverted in the top five bits with the low three set, which
// is 0xFF minus 8 times the sound: 15 gives 0xFF - 0x78 = 0x87. For selection 6 the message goes
// out one higher, so 3 gives 4 and no message, -1, gives 0.
TEST(VoiceImage, TestCommandsBySelection) {
    struct Case {
        int selection;
        int sound;
        int message;
        uint8_t destination;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {-1, 15, 0, NODE_SIREN, {0x3B, 0x10, 0x00}},
        {0, 15, 0, NODE_SIREN, {0x3B, 0x10, 0x02}},
        {1, 15, 0, NODE_SIREN, {0x3B, 0x10, 0x03}},
        {2, 15, 0, NODE_SIREN, {0x3B, 0x10, 0x54}},
        {3, 15, 0, NODE_SIREN, {0x3B, 0x10, 0x55}},
        {4, 15, 0, NODE_SIREN, {0x3B, 0x10, 0x87}},
        {4, 0, 0, NODE_SIREN, {0x3B, 0x10, 0xFF}},
        {4, 31, 0, NODE_SIREN, {0x3B, 0x10, 0x07}},
        {5, 15, 0, NODE_SIREN, {0x3B, 0x12}},
        {6, 15, 3, NODE_VOICE, {0x3B, 0x20, 0x04}},
        {6, 15, -1, NODE_VOICE, {0x3B, 0x20, 0x00}},
        {7, 15, 0, NODE_VOICE, {0x3B, 0x23, 0x01}},
    };
    for (const Case& c : cases) {
        const VoiceTestCommand command = VoiceTest(c.selection, c.sound, c.message);
        EXPECT_EQ(command.destination, c.destination) << "selection " << c.selection;
        EXPECT_EQ(command.data, c.data) << "selection " << c.selection << " sound " << c.sound;
    }
    // No selection gives no groups at all, whereas a test without parameters gives groups that are
    // both off.
    EXPECT_EQ(GroupsForTest(-1), std::nullopt);
    for (int t : {0, 1, 2, 3, 5}) {
        EXPECT_FALSE(GroupsForTest(t)->message);
        EXPECT_FALSE(GroupsForTest(t)->sound);
    }
    EXPECT_TRUE(GroupsForTest(4)->sound);
    EXPECT_FALSE(GroupsForTest(4)->message);
    EXPECT_TRUE(GroupsForTest(6)->message);
    EXPECT_FALSE(GroupsForTest(7)->sound);
}

// The logic takes pointers into the unit, so the unit must be declared first to be built before it
// and destroyed after it. A unit that is not ready fails in SetUp, and the test body does not run.
class VoiceScreen : public ::testing::Test {
protected:
    VoiceScreen() : unit("MBQ"), logic(unit.voice.get(), &unit.link) {}
    void SetUp() override { ASSERT_TRUE(unit.ready); }
    // Loads the module's memory on the simulated bus directly, so the logic learns of the words
    // only by reading them.
    void SetModule(const std::vector<uint16_t>& words) {
        unit.Sim([&](sim::SimBus& bus) {
            bus.MemoryOf(NODE_VOICE)->Load(words);
            return 0;
        });
    }
    SimUnit unit;
    CVoxtelLogic logic;
};

TEST_F(VoiceScreen, OpeningReadsTheModuleAndProgrammingWritesItBack) {
    SetModule({0x0035, 0x0001, 0x1111, 0, 0, 0, 0x00B7, 0});
    ASSERT_TRUE(logic.Open());
    EXPECT_EQ(logic.m_nLevel, 3);
    EXPECT_EQ(logic.LevelText(), "3");
    EXPECT_EQ(logic.InternalPosition(), 1);
    EXPECT_EQ(logic.ExternalPosition(), 2);
    EXPECT_EQ(logic.ShownChoice(), 1);
    EXPECT_EQ(logic.m_nSoundValue, 15);
    EXPECT_EQ(logic.m_words[0], "0035");
    EXPECT_EQ(logic.m_words[2], "1111");

    ASSERT_TRUE(logic.Program());
    const std::vector<uint16_t> module = unit.Words(NODE_VOICE);
    // The write rebuilds the whole image: the 5 in 0x0035 is not part of the level and is lost,
    // and 0x1111 becomes the fixed 0x2222. The shown texts follow what was written.
    EXPECT_EQ(module, (std::vector<uint16_t>{0x0030, 0x0001, 0x2222, 0x3333, 0x4444, 0x5555,
                                             0x00B7, 0x7777}));
    EXPECT_EQ(logic.m_words[0], "0030");
}

// Code 15 has no position to show, but the code itself is kept, so programming without an edit
// must not replace it with a known volume.
TEST_F(VoiceScreen, UnknownVolumeCodesStayAsTheyWere) {
    SetModule({0, 0xFFFF, 0, 0, 0, 0, 0x00FF, 0});
    ASSERT_TRUE(logic.Open());
    EXPECT_EQ(logic.InternalPosition(), std::nullopt);
    EXPECT_EQ(logic.ExternalPosition(), std::nullopt);
    EXPECT_EQ(logic.ShownChoice(), -1);
    EXPECT_EQ(logic.LevelText(), "OFF");
    ASSERT_TRUE(logic.Program());
    EXPECT_EQ(unit.Words(NODE_VOICE)[6], 0x00FF);
    EXPECT_EQ(unit.Words(NODE_VOICE)[1], 0xFFFF);
}

// The level stops at 0 and 15, the range of its four bits. Positions 3 and 4 become codes 13 and
// 14, which give 0x00ED in word 6.
TEST_F(VoiceScreen, EditedSettingsReachTheModule) {
    ASSERT_TRUE(logic.Open());
    logic.StepLevel(-20);
    EXPECT_EQ(logic.m_nLevel, 0);
    logic.StepLevel(3);
    logic.StepLevel(-3);
    logic.SetChoice(2);
    logic.SetInternalPosition(3);
    logic.SetExternalPosition(4);
    ASSERT_TRUE(logic.Program());
    EXPECT_EQ(unit.Words(NODE_VOICE), (std::vector<uint16_t>{0x0000, 0x0002, 0x2222, 0x3333,
                                                             0x4444, 0x5555, 0x00ED, 0x7777}));
    const std::array<std::string, 8> texts = {"0000", "0002", "2222", "3333",
                                              "4444", "5555", "00ED", "7777"};
    EXPECT_EQ(logic.m_words, texts);
    logic.StepLevel(40);
    EXPECT_EQ(logic.m_nLevel, 15);

    unit.link.failing = true;
    EXPECT_FALSE(logic.Program());
}

// The link works again before Program, so the refusal comes from the failed Open and not from the
// link. Writing here would replace the module's settings with values that were never read from it.
TEST_F(VoiceScreen, AnImageThatWasNotReadIsNeverWrittenBack) {
    const std::vector<uint16_t> words = {0x0035, 0x0001, 0x1111, 0, 0, 0, 0x00B7, 0};
    SetModule(words);
    unit.link.failing = true;
    EXPECT_FALSE(logic.Open());
    unit.link.failing = false;
    logic.StepLevel(2);
    EXPECT_FALSE(logic.Program());
    EXPECT_EQ(unit.Words(NODE_VOICE), words);
}

// Test takes the selection, message and sound from the public members at the moment of the call.
// Message 3 arrives as 4, and sound 0 arrives at the siren as 0xFF.
TEST_F(VoiceScreen, TestsReachTheSirenAndTheModule) {
    ASSERT_TRUE(logic.Open());
    logic.m_nTestSelection = 6;
    logic.m_nMessage = 3;
    logic.Test();
    EXPECT_EQ(unit.Sim([](sim::SimBus& bus) { return bus.Voice()->lastMessage; }), 4);
    EXPECT_EQ(unit.Sim([](sim::SimBus& bus) { return bus.Voice()->lastCommand; }), 0x20);
    logic.m_nTestSelection = 4;
    logic.m_nSoundValue = 0;
    logic.Test();
    EXPECT_EQ(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->mode; }), 0xFF);
    EXPECT_TRUE(unit.link.Sent(NODE_SIREN, {0x3B, 0x10, 0xFF}));
}

}  // namespace
}  // namespace orvel

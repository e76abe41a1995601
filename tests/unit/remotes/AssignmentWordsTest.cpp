// The assignment words of the control unit and the rows of a dialog: reading a bank, and
// programming it back.

#include <gtest/gtest.h>

#include <random>

#include "AssignmentWords.h"
#include "ChannelFunctionList.h"
#include "RemoteKinds.h"

using namespace orvel;

namespace {

std::vector<int> RowCodes(RemoteDialog dialog) {
    std::vector<int> codes;
    for (const CChannelFunction& row : FindKindTable(dialog)->rows)
        codes.push_back(row.value);
    return codes;
}

std::vector<uint16_t> Image() {
    return std::vector<uint16_t>(128, 0);
}

}  // namespace

TEST(AssignmentWords, WordsAndEntriesMapChannelCToWord127MinusC) {
    std::vector<uint16_t> image = Image();
    for (int w = 115; w <= 127; ++w)
        image[static_cast<size_t>(w)] = static_cast<uint16_t>(0x1000 * (w - 115) + w);
    const AssignmentEntries entries = EntriesFromImage(image.data());
    EXPECT_EQ(entries[0], image[127]);
    EXPECT_EQ(entries[12], image[115]);
    const AssignmentWords words = WordsFromEntries(entries);
    EXPECT_TRUE(std::equal(words.begin(), words.end(), image.begin() + 115));
}

TEST(AssignmentWords, BankTwoOfWord0x0320HasArmCodeThree) {
    std::vector<uint16_t> image = Image();
    image[127] = 0x0320;
    const AssignmentEntries entries = EntriesFromImage(image.data());
    EXPECT_EQ(ArmCode(entries, 2), 3);
    EXPECT_EQ(ArmCode(entries, 1), 2);
    const std::vector<CChannelFunction> list = BuildChannelFunctionList(2, "")->functions;
    // Every channel but 0 has code 0 on bank 2; a row with code 3 finds channel 0.
    const std::vector<int> shown = SelectionsFromEntries(entries, 2, {3, 0, 5}, list);
    EXPECT_EQ(shown, (std::vector<int>{0, ListIndexForChannel(list, 1), 11}));
}

TEST(AssignmentWords, ChannelsNotInTheListShowNotUsed) {
    // List B has no channel 8 and no channel 12: rows answering to those show "Not Used".
    const std::vector<CChannelFunction> list = BuildChannelFunctionList(2, "")->functions;
    AssignmentEntries entries{};
    for (int c = 0; c < kChannelCount; ++c)
        entries[static_cast<size_t>(c)] = 15;  // nobody answers to codes 1..14 on bank 0
    entries[8] = 7;
    entries[12] = 9;
    entries[4] = 6;
    const std::vector<int> shown = SelectionsFromEntries(entries, 0, {7, 9, 6, 3}, list);
    EXPECT_EQ(shown, (std::vector<int>{11, 11, 4, 11}));
}

TEST(AssignmentWords, ProgrammingABankGivesUnclaimedChannelsTheArmCodeAndKeepsOtherBanks) {
    const std::vector<CChannelFunction> list = BuildChannelFunctionList(2, "")->functions;
    AssignmentEntries entries{};
    entries.fill(0xABCD);
    const int notUsed = static_cast<int>(list.size()) - 1;
    // 3-button rows: lock/unlock = Arm, trunk = Aux A, two rows "Not Used", two rows with the
    // same function: the lower one wins.
    const std::vector<int> codes = RowCodes(RemoteDialog::ThreeButton);  // 2 8 6 4 10 12
    const std::vector<int> rows = {0, 3, notUsed, 4, notUsed, 4};
    const AssignmentEntries result = EncodeAssignments(entries, 1, 2, codes, rows, list);
    for (int c = 0; c < kChannelCount; ++c) {
        SCOPED_TRACE(c);
        const uint32_t other = result[static_cast<size_t>(c)] & ~0x00F0u;
        EXPECT_EQ(other, 0xABCDu & ~0x00F0u);
    }
    EXPECT_EQ(ButtonCode(result, 0, 1), 2);
    EXPECT_EQ(ButtonCode(result, 3, 1), 8);
    EXPECT_EQ(ButtonCode(result, 4, 1), 12);  // "trunk & *" is below "*"
    for (int c : {1, 2, 5, 6, 7, 8, 9, 10, 11, 12})
        EXPECT_EQ(ButtonCode(result, c, 1), 2) << c;
    // Codes of the two unused rows (6, 10) and the overridden "*" (4) reach no channel.
    for (int code : {6, 10, 4})
        EXPECT_EQ(ChannelForCode(result, 1, code), kNoChannel) << code;
}

TEST(AssignmentWords, RowsWithoutAValidIndexClaimNothing) {
    const std::vector<CChannelFunction> list = BuildChannelFunctionList(2, "")->functions;
    const AssignmentEntries entries{};
    const AssignmentEntries result = EncodeAssignments(entries, 0, 4, {4, 8, 6}, {0, -1, 99}, list);
    for (int c = 1; c < kChannelCount; ++c)
        EXPECT_EQ(ButtonCode(result, c, 0), 4);
}

TEST(AssignmentWords, DecodingWhatWasProgrammedGivesTheRowsBack) {
    std::mt19937 random(7);
    for (int type : {1, 2, 5, 6, 7, 19, 20}) {
        const std::vector<CChannelFunction> list = BuildChannelFunctionList(type, "")->functions;
        const int notUsed = static_cast<int>(list.size()) - 1;
        for (RemoteDialog dialog : {RemoteDialog::FiveButton, RemoteDialog::FourButton,
                                    RemoteDialog::ThreeButton, RemoteDialog::Pacera}) {
            const std::vector<int> codes = RowCodes(dialog);
            for (int round = 0; round < 20; ++round) {
                // Each function on at most one row; the arm function on row 0.
                std::vector<int> functions;
                for (int i = 1; i < notUsed; ++i)
                    functions.push_back(i);
                std::shuffle(functions.begin(), functions.end(), random);
                std::vector<int> rows = {0};
                for (size_t r = 1; r < codes.size(); ++r) {
                    const bool unused = random() % 3 == 0 || functions.empty();
                    rows.push_back(unused ? notUsed : functions.back());
                    if (!unused)
                        functions.pop_back();
                }
                AssignmentEntries entries{};
                for (uint32_t& e : entries)
                    e = random() & 0xFFFF;
                const int bank = static_cast<int>(random() % 4);
                const AssignmentEntries programmed =
                    EncodeAssignments(entries, bank, codes[0], codes, rows, list);
                std::vector<uint16_t> image = Image();
                const AssignmentWords words = WordsFromEntries(programmed);
                std::copy(words.begin(), words.end(), image.begin() + 115);
                const AssignmentEntries read = EntriesFromImage(image.data());
                std::vector<int> shown = SelectionsFromEntries(read, bank, codes, list);
                // A "Not Used" row whose code is the arm code finds the arm channel.
                for (size_t r = 0; r < rows.size(); ++r) {
                    if (rows[r] == notUsed && codes[r] == codes[0])
                        rows[r] = 0;
                }
                ASSERT_EQ(shown, rows) << "type " << type << " bank " << bank;
            }
        }
    }
}

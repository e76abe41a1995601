/*
 * Converts between the raw assignment words, one entry per channel, and the list index each dialog
 * row shows. Reading runs from EntriesFromImage to SelectionsFromEntries; writing runs from
 * EncodeAssignments to WordsFromEntries. The functions keep no state and do not check the bank or
 * the image size, so the caller must do both first.
 */
#include "AssignmentWords.h"

namespace orvel {
namespace {

constexpr int kLastWord = kAssignmentFirstWord + kAssignmentWordCount - 1;

uint32_t BankMask(int bank) {
    // Bank 2 gives 0xF00, bits 8 to 11.
    return 0xFu << (4 * bank);
}

}  // namespace

AssignmentEntries EntriesFromImage(const uint16_t* image) {
    AssignmentEntries entries{};
    for (int c = 0; c < kChannelCount; ++c)
        entries[static_cast<size_t>(c)] = image[kLastWord - c];
    return entries;
}

AssignmentWords WordsFromEntries(const AssignmentEntries& entries) {
    AssignmentWords words{};
    // The order is reversed: k = 0 puts entry 12 into word 115 and k = 12 puts entry 0 into word
    // 127.
    for (int k = 0; k < kAssignmentWordCount; ++k)
        words[static_cast<size_t>(k)] = static_cast<uint16_t>(entries[static_cast<size_t>(12 - k)]);
    return words;
}

int ButtonCode(const AssignmentEntries& entries, int channel, int bank) {
    return static_cast<int>((entries[static_cast<size_t>(channel)] >> (4 * bank)) & 0xF);
}

int ChannelForCode(const AssignmentEntries& entries, int bank, int code) {
    // Unclaimed channels all hold the arm code after EncodeAssignments, so codes repeat; going up
    // from 0 makes the arm code resolve to channel 0 when that channel holds it.
    for (int c = 0; c < kChannelCount; ++c) {
        if (ButtonCode(entries, c, bank) == code)
            return c;
    }
    return kNoChannel;
}

int ListIndexForChannel(const std::vector<CChannelFunction>& list, int channel) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].value == channel)
            return static_cast<int>(i);
    }
    // kNoChannel (13) is no record's value, so it ends here too. An empty list gives -1.
    return static_cast<int>(list.size()) - 1;
}

std::vector<int> SelectionsFromEntries(const AssignmentEntries& entries, int bank,
                                       const std::vector<int>& rowCodes,
                                       const std::vector<CChannelFunction>& list) {
    std::vector<int> selections;
    selections.reserve(rowCodes.size());
    for (int code : rowCodes)
        selections.push_back(ListIndexForChannel(list, ChannelForCode(entries, bank, code)));
    return selections;
}

AssignmentEntries EncodeAssignments(const AssignmentEntries& entries, int bank, int armCode,
                                    const std::vector<int>& rowCodes,
                                    const std::vector<int>& selections,
                                    const std::vector<CChannelFunction>& list) {
    AssignmentEntries result = entries;
    const uint32_t mask = BankMask(bank);
    const uint32_t arm = (static_cast<uint32_t>(armCode) & 0xF) << (4 * bank);
    // With bank 1 and arm code 4, entry 0x1234 becomes 0x1244. Clearing every channel first drops
    // claims left from the previous assignment.
    for (uint32_t& entry : result)
        entry = (entry & ~mask) | arm;
    const int notUsed = static_cast<int>(list.size()) - 1;
    for (size_t r = 0; r < rowCodes.size() && r < selections.size(); ++r) {
        const int index = selections[r];
        // Skips -1 as well as the last index, whose value may itself look like a channel number.
        if (index < 0 || index >= notUsed)
            continue;
        const int channel = list[static_cast<size_t>(index)].value;
        if (channel < 0 || channel >= kChannelCount)
            continue;
        uint32_t& entry = result[static_cast<size_t>(channel)];
        entry = (entry & ~mask) | ((static_cast<uint32_t>(rowCodes[r]) & 0xF) << (4 * bank));
    }
    return result;
}

}  // namespace orvel

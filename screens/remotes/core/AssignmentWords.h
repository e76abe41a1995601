#pragma once
// The button assignments in the control unit's EEPROM and their codec.
//
// Words 115 to 127 describe the 13 channels: channel c is word 127 - c, and bits 4b..4b+3 of
// that word hold the 4-bit button code that runs channel c on bank b (one bank per learned
// remote, b = 0..3). The codec works on "entries", one per channel (entry c = word 127 - c),
// and maps them to and from the rows of an assignment dialog: each row has a button code and
// shows one index of the channel-function list.

#include <array>
#include <cstdint>
#include <vector>

#include "ChannelFunction.h"

namespace orvel {

constexpr int kAssignmentFirstWord = 115;
constexpr int kAssignmentWordCount = 13;
constexpr int kChannelCount = 13;
constexpr int kBankCount = 4;
// "no channel has this code"
constexpr int kNoChannel = 13;

using AssignmentEntries = std::array<uint32_t, kChannelCount>;
using AssignmentWords = std::array<uint16_t, kAssignmentWordCount>;

// Entries from the image (words 115..127 of image, which must hold at least 128 words).
AssignmentEntries EntriesFromImage(const uint16_t* image);
// Words 115..127 from the entries: word 115 + k = low 16 bits of entry 12 - k.
AssignmentWords WordsFromEntries(const AssignmentEntries& entries);

// The code of channel on bank (bank 0..3).
int ButtonCode(const AssignmentEntries& entries, int channel, int bank);
// The arm code of a bank: the code of channel 0.
inline int ArmCode(const AssignmentEntries& entries, int bank) {
    return ButtonCode(entries, 0, bank);
}
// The first channel whose code on bank is code, or kNoChannel.
int ChannelForCode(const AssignmentEntries& entries, int bank, int code);
// The list index whose channel value is channel; the last index ("Not Used") when none is.
int ListIndexForChannel(const std::vector<CChannelFunction>& list, int channel);

// What each row shows for the words on bank: the function of the first channel that answers
// to the row's code, "Not Used" when none does (or its channel is not in the list).
std::vector<int> SelectionsFromEntries(const AssignmentEntries& entries, int bank,
                                       const std::vector<int>& rowCodes,
                                       const std::vector<CChannelFunction>& list);

// The entries after programming bank: every channel first answers to the arm code, then each
// row, from the top, gives its code to the channel of its function (so a lower row wins over
// a higher one). Rows showing "Not Used" or no valid index claim nothing. Other banks keep
// their bits.
AssignmentEntries EncodeAssignments(const AssignmentEntries& entries, int bank, int armCode,
                                    const std::vector<int>& rowCodes,
                                    const std::vector<int>& selections,
                                    const std::vector<CChannelFunction>& list);

}  // namespace orvel

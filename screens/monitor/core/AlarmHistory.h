#pragma once
// The alarm history: the reasons of the last eight alarm triggers the control unit recorded,
// four bits each, packed two to a byte. Some families keep them in their EEPROM image, the
// others are asked. After showing them the program hands the same codes on to the bus node
// 0xD1 in the name of the control unit.

#include <array>
#include <cstdint>
#include <string>

#include "CommandSender.h"

namespace orvel {

using AlarmCodes = std::array<uint8_t, 8>;  // events 1 to 8
using PackedHistory = std::array<uint8_t, 4>;

// Text of a reason code; table B for ECU types 17 to 25, table A for all others.
const char* AlarmReasonText(int ecuType, uint8_t code);

// Byte k holds events 2k+1 (low nibble) and 2k+2 (high nibble).
AlarmCodes UnpackHistory(const PackedHistory& bytes);
PackedHistory PackHistory(const AlarmCodes& codes);

// The stored form: the word at the history index holds bytes 0 (high) and 1 (low), the word
// before it bytes 2 and 3.
AlarmCodes CodesFromWords(uint16_t historyWord, uint16_t wordBefore);
// The query reply: data[5] = byte 0, data[4] = byte 1, data[3] = byte 2, data[2] = byte 3.
AlarmCodes CodesFromReply(const uint8_t* data);

// Whether the family keeps its history in the EEPROM image (otherwise the unit is asked).
bool HistoryIsStored(int ecuType);

// Codes shown in offline mode.
inline constexpr AlarmCodes kDemonstrationHistory = {1, 2, 3, 4, 5, 0, 0, 0};

// Reads the history from its source and hands it on.
class AlarmHistoryReader {
public:
    static constexpr const char* kQueryFailed =
        "The alarm history could not be read from the control unit.\nCheck the cable and try "
        "again.";

    struct Result {
        std::array<std::string, 8> texts;
        bool read = true;  // false: the unit did not answer the query
    };

    explicit AlarmHistoryReader(CommandSender& sender) : m_sender(sender) {}

    // storedWords: the word at the history index and the word before it (used by the families
    // that store the history). A history that could not be read shows empty and is not handed
    // on.
    Result Read(int ecuType, bool offline, uint16_t historyWord, uint16_t wordBefore);

private:
    CommandSender& m_sender;
};

}  // namespace orvel

/*
 * Turns a packed alarm history into eight reason texts and passes the codes on to the siren node.
 * Read takes the codes from two stored words or from a query reply; both routes end in
 * UnpackHistory, so the nibble order is decided in one place. Offline mode then replaces whatever
 * was gathered, and PackHistory rebuilds the four bytes for the closing send.
 */
#include "AlarmHistory.h"

#include <algorithm>

namespace orvel {
namespace {

// AlarmReasonText finds a row by its position, not by its code field, so rows must stay in code
// order without gaps.
struct ReasonRow {
    int code;
    const char* tableA;
    const char* tableB;
};

// clang-format off
constexpr ReasonRow kReasons[] = {
    {0,  " ",                              " "},
    {1,  "Proximity Sensor",               "Proximity Sensor"},
    {2,  "Vibration/Impact Sensor",        "Vibration/Impact Sensor"},
    {3,  "External Sensor (inclinometer)", "MUX 1 Sensor"},
    {4,  "Door",                           "Door"},
    {5,  "Trunk",                          "Trunk"},
    {6,  "Hood",                           "Hood"},
    {7,  "Ignition Sensor",                "Ignition Sensor"},
    {8,  "Valet Code Scan",                "MUX 2 Sensor"},
    {9,  "Kestav",                         "Kestav"},
    {10, "Alarm Reset",                    "Alarm Reset"},  // 10 to 15
};
// clang-format on

constexpr int kStoredTypes[] = {2, 5, 17, 18, 19, 21, 22, 23, 24, 25};

}  // namespace

const char* AlarmReasonText(int ecuType, uint8_t code) {
    // Code 0x0C is 12 and clamps to row 10; mask and clamp together keep the index inside the
    // table for any byte.
    const ReasonRow& row = kReasons[std::min<int>(code & 0x0F, 10)];
    return (ecuType >= 17 && ecuType <= 25) ? row.tableB : row.tableA;
}

AlarmCodes UnpackHistory(const PackedHistory& bytes) {
    AlarmCodes codes{};
    for (size_t k = 0; k < bytes.size(); ++k) {
        codes[2 * k] = bytes[k] & 0x0F;
        codes[2 * k + 1] = bytes[k] >> 4;
    }
    return codes;
}

PackedHistory PackHistory(const AlarmCodes& codes) {
    PackedHistory bytes{};
    for (size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<uint8_t>(((codes[2 * k + 1] & 0x0F) << 4) | (codes[2 * k] & 0x0F));
    }
    return bytes;
}

// Words 0x2143 and 0x0500 give bytes 21 43 05 00, hence codes 1, 2, 3, 4, 5, 0, 0, 0.
AlarmCodes CodesFromWords(uint16_t historyWord, uint16_t wordBefore) {
    return UnpackHistory(
        {static_cast<uint8_t>(historyWord >> 8), static_cast<uint8_t>(historyWord & 0xFF),
         static_cast<uint8_t>(wordBefore >> 8), static_cast<uint8_t>(wordBefore & 0xFF)});
}

AlarmCodes CodesFromReply(const uint8_t* data) {
    return UnpackHistory({data[5], data[4], data[3], data[2]});
}

// Independent of the choice of text table: type 20 uses table B yet is queried.
bool HistoryIsStored(int ecuType) {
    return std::find(std::begin(kStoredTypes), std::end(kStoredTypes), ecuType) !=
           std::end(kStoredTypes);
}

AlarmHistoryReader::Result AlarmHistoryReader::Read(int ecuType, bool offline, uint16_t historyWord,
                                                    uint16_t wordBefore) {
    Result result;
    AlarmCodes codes{};
    if (HistoryIsStored(ecuType)) {
        codes = CodesFromWords(historyWord, wordBefore);
    } else {
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        const uint32_t status =
            SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_QUERY, 0x11}, 1, reply);
        if (status == LINK_OK) {
            codes = CodesFromReply(ReplyData(reply).data());
        } else {
            result.read = false;
        }
    }
    // Runs after the source was read, so it also overrides a failed query.
    if (offline) {
        codes = kDemonstrationHistory;
        result.read = true;
    }

    for (size_t i = 0; i < codes.size(); ++i)
        result.texts[i] = AlarmReasonText(ecuType, codes[i]);

    // After a failed query codes is still all zero, and sending it would pass for a real, empty
    // history.
    if (result.read) {
        const PackedHistory bytes = PackHistory(codes);
        SendBytes(m_sender, NODE_SIREN, NODE_CONTROL_UNIT,
                  {OP_SET, 0x12, bytes[0], bytes[1], bytes[2], bytes[3]}, 0);
    }
    return result;
}

}  // namespace orvel

/*
 * Converts between the starter module's packed words and bytes and plain values, and sends the
 * commands listed in kStarterCommands. Replies are read through FrameByte, so a decoder can ask
 * for any offset without overrunning the buffer. DecodeStarterStatus checks the frame's shape
 * before it trusts a field, while LearnResultOf reads its bits unchecked.
 */
#include "StarterProtocol.h"

#include <bit>
#include <cmath>

namespace orvel {

uint16_t StarterImage::Get(const uint16_t* words, StarterField field) {
    const int shift = std::countr_zero(field.mask);
    return static_cast<uint16_t>((words[field.word] & field.mask) >> shift);
}

void StarterImage::Set(uint16_t* words, StarterField field, unsigned value) {
    const int shift = std::countr_zero(field.mask);
    // Bits that do not fit the field are cut off, so neighbours in the word survive: 20 in mask
    // 0xFF00 is placed as 0x1400.
    const unsigned placed = (value << shift) & field.mask;
    words[field.word] = static_cast<uint16_t>((words[field.word] & ~field.mask) | placed);
}

uint8_t FrameByte(const CLinkPacket& reply, size_t n) {
    return n < CLinkPacket::kFrameBufferSize ? reply.GetFrame()[n] : 0;
}

std::optional<StarterStatus> DecodeStarterStatus(const CLinkPacket& reply) {
    const uint8_t header = FrameByte(reply, 0);
    if ((header & 0x0F) != 4 ||
        CLinkPacket::FrameLengthFromHeader(header) != StarterStatus::kFrameLength ||
        FrameByte(reply, 3) != OP_REPLY)
        return std::nullopt;
    StarterStatus status;
    status.inputs = FrameByte(reply, 5);
    status.outputs = FrameByte(reply, 6);
    status.periodCount = static_cast<uint16_t>(FrameByte(reply, 8) * 256u + FrameByte(reply, 7));
    status.learnResult = LearnResultOf(reply);
    status.temperatureCount = FrameByte(reply, 10);
    status.voltageCount = FrameByte(reply, 11);
    return status;
}

int LearnResultOf(const CLinkPacket& reply) {
    return (FrameByte(reply, 9) >> 2) & 7;
}

int EngineSpeed(uint32_t periodCount, int pulseFactor) {
    // Testing the product catches a zero in either operand before the division. A count of 1000
    // with factor 4 gives 4000, and 1 / 4000 / 1.45e-7 truncates to 1724.
    const uint32_t count = periodCount * static_cast<uint32_t>(pulseFactor);
    if (count == 0)
        return 0;
    constexpr float kCountMinutes = 1.45e-7f;  // one period count, in minutes
    return static_cast<int>(std::trunc((1.0 / count) / static_cast<double>(kCountMinutes)));
}

uint32_t SendStarterCommand(CommandSender& sender, StarterCommand command, CLinkPacket& reply,
                            std::optional<uint8_t> extra) {
    for (const StarterCommandRow& row : kStarterCommands) {
        if (row.command != command)
            continue;
        const uint8_t data[] = {row.op, row.item, extra.value_or(0)};
        // The array always has three bytes; the length of 2 keeps the filler 0 off the bus when
        // extra is absent.
        CLinkPacket request(row.destination, NODE_PROGRAM, data, extra ? 3 : 2, row.driverFlag);
        return sender.SendCommand(request, reply, kCommandTimeoutMs);
    }
    return LINK_BAD_DESTINATION;
}

uint32_t SendStarterCommand(CommandSender& sender, StarterCommand command,
                            std::optional<uint8_t> extra) {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    return SendStarterCommand(sender, command, reply, extra);
}

}  // namespace orvel

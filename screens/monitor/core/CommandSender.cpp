/*
 * Builds command packets and passes them to a CommandSender, which does the actual exchange. The
 * output and siren helpers drop the link status, so callers learn nothing of a failure; SendBytes
 * returns it. ReplyData turns a received frame into a fixed-size array that can be indexed without
 * checking the frame's length.
 */
#include "CommandSender.h"

#include <algorithm>
#include <vector>

#include "SerialDataDoc.h"
#include "SirenTones.h"

namespace orvel {

uint32_t LinkDocSender::SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) {
    return m_doc.SendCommand(request, reply, timeoutMs);
}

uint32_t SendBytes(CommandSender& sender, uint8_t destination, uint8_t source,
                   std::initializer_list<uint8_t> data, uint8_t driverFlag, CLinkPacket& reply) {
    const std::vector<uint8_t> bytes(data);
    CLinkPacket request(destination, source, bytes.data(), bytes.size(), driverFlag);
    return sender.SendCommand(request, reply, kCommandTimeoutMs);
}

uint32_t SendBytes(CommandSender& sender, uint8_t destination, uint8_t source,
                   std::initializer_list<uint8_t> data, uint8_t driverFlag) {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    return SendBytes(sender, destination, source, data, driverFlag, reply);
}

ReplyBytes ReplyData(const CLinkPacket& reply) {
    ReplyBytes data{};
    const uint8_t* frame = reply.GetFrame();
    // The high nibble of the first frame byte is the data length and the data starts at frame[3]:
    // 0x6 there fills data[0] to data[5] and leaves the rest zero.
    const size_t count = frame[0] >> 4;
    for (size_t i = 0; i < count && i < data.size(); ++i)
        data[i] = frame[3 + i];
    return data;
}

void SendOutput(CommandSender& sender, uint8_t code) {
    SendBytes(sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_SET, code}, 0);
}

// Sends the same bytes as SendSirenMode with mode 0.
void SendSirenStop(CommandSender& sender) {
    SendBytes(sender, NODE_SIREN, NODE_PROGRAM, {OP_SET, 0x10, 0x00}, 0);
}

void SendSirenPlay(CommandSender& sender, const uint8_t tones[6]) {
    SirenTones slots{};
    std::copy(tones, tones + slots.size(), slots.begin());
    const std::array<uint8_t, 6> play = SirenPlayData(slots);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    // The packet is built here because SendBytes takes an initializer list, which cannot be made
    // from a computed array.
    CLinkPacket request(NODE_SIREN, NODE_PROGRAM, play.data(), play.size(), 0);
    sender.SendCommand(request, reply, kCommandTimeoutMs);
}

void SendSirenMode(CommandSender& sender, uint8_t mode) {
    SendBytes(sender, NODE_SIREN, NODE_PROGRAM, {OP_SET, 0x10, mode}, 0);
}

}  // namespace orvel

/*
 * Builds, checks and prints bus frames held in a fixed record, next to words for status and
 * length. The constructor reports a bad address or length through the status word, not by an
 * exception, so callers look at GetStatus before using a packet. Delivered fills a packet from
 * received bytes, while IsValidFrame and FormatHex take the frame's length from its header byte,
 * not from the length word.
 */
#include "LinkPacket.h"

#include <cstdio>
#include <cstring>

namespace orvel {

// Sum of the bytes modulo 256: 44 F1 C0 3F 10 00 00 adds up to 0x244, which gives 0x44.
uint8_t FrameChecksum(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

bool CLinkPacket::IsAcceptedSource(uint8_t address) {
    switch (address) {
        case 0x81:
        case 0x91:
        case 0xA1:
        case 0xB1:
        case 0xC0:
        case 0xC1:
        case 0xD1:
        case 0xE1:
            return true;
        default:
            return false;
    }
}

// Broadcast is good only as a destination; no frame may name it as its source.
bool CLinkPacket::IsAcceptedDestination(uint8_t address) {
    return address == NODE_BROADCAST || IsAcceptedSource(address);
}

CLinkPacket::CLinkPacket(uint8_t destination, uint8_t source, const uint8_t* data, size_t length,
                         uint8_t driverFlag) {
    // The whole record starts zero, so rejected packets carry nothing undefined either.
    m_record.fill(0);
    if (!IsAcceptedDestination(destination)) {
        SetStatus(LINK_BAD_DESTINATION);
        return;
    }
    SetStatus(LINK_OK);
    Frame()[1] = destination;
    if (!IsAcceptedSource(source)) {
        SetStatus(LINK_BAD_SOURCE);
        return;
    }
    SetStatus(LINK_OK);
    Frame()[2] = source;
    // The length has four bits in the header. 15 gives 0xF4, but 16 would give 0x104, cut to 0x04,
    // a frame without data.
    if (length >= 16) {
        SetStatus(LINK_DATA_TOO_LONG);
        std::memset(Frame(), 0, kFrameBufferSize);
        return;
    }
    SetData(data, length);
    // The 4 extra bytes are the header, two addresses and the checksum.
    WriteWord(kLengthOffset, static_cast<uint32_t>(length + 4));
    WriteWord(kWord40Offset, 0);
    WriteWord(kWord44Offset, 5);
    m_record[kFlagOffset] = driverFlag;
}

void CLinkPacket::SetData(const uint8_t* data, size_t length) {
    if (length > kMaxData)
        length = kMaxData;
    uint8_t* frame = Frame();
    if (length > 0 && data != nullptr)
        std::memcpy(frame + 3, data, length);
    frame[0] = static_cast<uint8_t>((length << 4) | 4);
    // Must come last, as the sum covers the header and the data. With 4 data bytes it lands at
    // index 7.
    frame[3 + length] = FrameChecksum(frame, 3 + length);
}

CLinkPacket CLinkPacket::Delivered(const uint8_t* frame, size_t length) {
    CLinkPacket packet = ReceiveBuffer();
    const size_t n = length < kFrameBufferSize ? length : kFrameBufferSize;
    if (n > 0)
        std::memcpy(packet.Frame(), frame, n);
    packet.WriteWord(kLengthOffset, static_cast<uint32_t>(n));
    // Says only that a frame arrived; its checksum is left to IsValidFrame.
    packet.SetStatus(LINK_OK);
    return packet;
}

bool CLinkPacket::IsValidFrame() const {
    const uint8_t* frame = Frame();
    const size_t total = FrameLengthFromHeader(frame[0]);
    // Frames with fewer than two data bytes are refused: one data byte makes 5 bytes in all.
    if (total <= 5)
        return false;
    return FrameChecksum(frame, total - 1) == frame[total - 1];
}

size_t CLinkPacket::FormatHex(char* out, size_t size) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const uint8_t* frame = Frame();
    const size_t total = FrameLengthFromHeader(frame[0]);
    size_t n = 0;
    // Writes whole three-character groups and keeps room for the terminator: a size of 10 takes
    // three bytes.
    for (size_t i = 0; i < total && n + 3 < size; ++i) {
        out[n++] = kDigits[frame[i] >> 4];
        out[n++] = kDigits[frame[i] & 0x0F];
        out[n++] = ' ';
    }
    if (size > 0)
        out[n < size ? n : size - 1] = '\0';
    return n;
}

std::string CLinkPacket::FormatHex() const {
    char text[3 * 19 + 1];
    const size_t n = FormatHex(text, sizeof text);
    return std::string(text, n);
}

// Puts the word together low byte first, whatever the host's byte order. The offset is not
// checked, so offset + 3 must lie inside the record.
uint32_t CLinkPacket::ReadWord(size_t offset) const {
    return static_cast<uint32_t>(m_record[offset]) |
           (static_cast<uint32_t>(m_record[offset + 1]) << 8) |
           (static_cast<uint32_t>(m_record[offset + 2]) << 16) |
           (static_cast<uint32_t>(m_record[offset + 3]) << 24);
}

void CLinkPacket::WriteWord(size_t offset, uint32_t value) {
    m_record[offset] = static_cast<uint8_t>(value);
    m_record[offset + 1] = static_cast<uint8_t>(value >> 8);
    m_record[offset + 2] = static_cast<uint8_t>(value >> 16);
    m_record[offset + 3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace orvel

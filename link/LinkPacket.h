#pragma once
// CLinkPacket: one bus frame inside the 52-byte link record that crosses to the port driver.
//
// Frame: header (n << 4) | 4, destination, source, n data bytes (0..15), additive checksum.
// Record (little-endian): 0 reserved, 4 status word, 8 frame buffer (20 bytes), 28/32 reserved,
// 36 frame length, 40 zero, 44 five, 48 driver flag, 49 padding.
//
// Packets are stack values; construction never allocates.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvel {

// Status words of the link.
inline constexpr uint32_t LINK_OK = 0;
inline constexpr uint32_t LINK_BAD_DESTINATION = 4;
inline constexpr uint32_t LINK_BAD_SOURCE = 5;
inline constexpr uint32_t LINK_DATA_TOO_LONG = 6;
inline constexpr uint32_t LINK_NOT_ACCEPTED = 12;
inline constexpr uint32_t LINK_TIMEOUT = 13;
inline constexpr uint32_t LINK_BAD_REPLY = 14;

// Node addresses.
inline constexpr uint8_t NODE_CONTROL_UNIT = 0xC0;
inline constexpr uint8_t NODE_PROGRAM = 0xC1;
inline constexpr uint8_t NODE_STARTER = 0xB1;
inline constexpr uint8_t NODE_VOICE = 0x91;
inline constexpr uint8_t NODE_WINDOWS = 0xA1;
inline constexpr uint8_t NODE_SIREN = 0xD1;
inline constexpr uint8_t NODE_PAGER = 0xE1;
inline constexpr uint8_t NODE_BROADCAST = 0xF1;
inline constexpr uint8_t NODE_SPARE = 0x81;

// Data byte 0 of requests and replies.
inline constexpr uint8_t OP_QUERY = 0x3C;
inline constexpr uint8_t OP_SET = 0x3B;
inline constexpr uint8_t OP_REPLY = 0x3F;

// Data byte 1 of the frame that switches orvel mode on every node: 3B 7A on/off.
inline constexpr uint8_t ITEM_ORVEL_MODE = 0x7A;

class CLinkPacket {
public:
    static constexpr size_t kRecordSize = 52;
    static constexpr size_t kFrameBufferSize = 20;
    static constexpr size_t kMaxData = 15;
    static constexpr size_t kStatusOffset = 4;
    static constexpr size_t kFrameOffset = 8;
    static constexpr size_t kLengthOffset = 36;
    static constexpr size_t kWord40Offset = 40;
    static constexpr size_t kWord44Offset = 44;
    static constexpr size_t kFlagOffset = 48;

    using Record = std::array<uint8_t, kRecordSize>;

    // Builds a request. A rejected packet carries its status word and a zero frame buffer.
    CLinkPacket(uint8_t destination, uint8_t source, const uint8_t* data, size_t length,
                uint8_t driverFlag);
    // A receive buffer: destination 0, source 0, no data (status LINK_BAD_DESTINATION).
    static CLinkPacket ReceiveBuffer() { return CLinkPacket(0, 0, nullptr, 0, 0); }
    // A receive buffer as the driver hands out a frame it delivers: status LINK_OK, the frame
    // bytes (at most kFrameBufferSize) and their count in the frame-length field.
    static CLinkPacket Delivered(const uint8_t* frame, size_t length);

    // Rewrites header, data bytes and checksum; the frame-length field is left as it was.
    void SetData(const uint8_t* data, size_t length);

    uint32_t GetStatus() const { return ReadWord(kStatusOffset); }
    void SetStatus(uint32_t status) { WriteWord(kStatusOffset, status); }
    uint8_t GetDestination() const { return Frame()[1]; }
    uint8_t GetSource() const { return Frame()[2]; }
    uint8_t GetOpcode() const { return Frame()[3]; }
    // Reply data byte i (frame byte 3 + i), 0 beyond the frame buffer.
    uint8_t Data(size_t i) const { return i + 3 < kFrameBufferSize ? Frame()[3 + i] : 0; }

    bool IsValidFrame() const;
    // Every frame byte as "%02X " (the text ends with a blank); length from the header.
    std::string FormatHex() const;
    // Same text into a caller's buffer (at least 58 bytes); returns the text length.
    size_t FormatHex(char* out, size_t size) const;

    const uint8_t* GetFrame() const { return m_record.data() + kFrameOffset; }
    int32_t GetFrameLength() const { return static_cast<int32_t>(ReadWord(kLengthOffset)); }
    uint8_t GetDriverFlag() const { return m_record[kFlagOffset]; }

    const Record& GetRecord() const { return m_record; }
    Record& GetRecord() { return m_record; }

    // Frame length derived from a header byte: (header >> 4) + 4.
    static size_t FrameLengthFromHeader(uint8_t header) { return (header >> 4) + 4u; }
    static bool IsAcceptedDestination(uint8_t address);
    static bool IsAcceptedSource(uint8_t address);

private:
    const uint8_t* Frame() const { return m_record.data() + kFrameOffset; }
    uint8_t* Frame() { return m_record.data() + kFrameOffset; }
    uint32_t ReadWord(size_t offset) const;
    void WriteWord(size_t offset, uint32_t value);

    Record m_record;
};

// Additive checksum of n bytes modulo 256.
uint8_t FrameChecksum(const uint8_t* bytes, size_t count);

}  // namespace orvel

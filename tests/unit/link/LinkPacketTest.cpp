/*
 * Builds CLinkPacket objects and checks both the wire frame and the raw record that holds it. A
 * frame is a head byte, destination, source, up to fifteen data bytes and a checksum, and the
 * tests read it as hex text, by index or through the record. Refused arguments leave a status and
 * a nearly empty frame. IsValidFrame is stricter than the status: a packet built with LINK_OK
 * arguments can still fail it.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "LinkPacket.h"

namespace orvel {
namespace {

// Reads four record bytes as a little-endian number. The top byte is cast to unsigned before the
// shift, because a value from 0x80 up would otherwise reach the sign bit of int.
uint32_t RecordWord(const CLinkPacket& p, size_t offset) {
    const auto& r = p.GetRecord();
    return r[offset] | (r[offset + 1] << 8) | (r[offset + 2] << 16) |
           (uint32_t(r[offset + 3]) << 24);
}

TEST(LinkPacketTest, TypeQueryFrameRecordAndHexText) {
    const uint8_t data[] = {0x3C, 0x13};
    CLinkPacket packet(0xC0, 0xC1, data, 2, 1);
    EXPECT_EQ(packet.GetStatus(), LINK_OK);
    // The head byte carries the data count in its high nibble and 4 in the low one, so two bytes
    // give 0x24. The checksum is the low byte of the sum of all bytes before it: 24+C0+C1+3C+13 =
    // 0x1F4, hence F4.
    EXPECT_EQ(packet.FormatHex(), "24 C0 C1 3C 13 F4 ");
    EXPECT_TRUE(packet.IsValidFrame());
    EXPECT_EQ(packet.GetFrameLength(), 6);
    EXPECT_EQ(RecordWord(packet, 40), 0u);
    // For this six-byte frame the word holds 5, one less than GetFrameLength returns.
    EXPECT_EQ(RecordWord(packet, 44), 5u);
    EXPECT_EQ(packet.GetRecord()[48], 1);
    // Bytes after the frame are zero; the frame starts at record offset 8.
    EXPECT_EQ(packet.GetRecord()[8], 0x24);
    for (size_t i = 8 + 6; i < 28; ++i)
        EXPECT_EQ(packet.GetRecord()[i], 0) << i;
}

TEST(LinkPacketTest, LongestFrameHasFifteenDataBytes) {
    // Fifteen is the largest count that fits the head byte's high nibble. The first eighteen bytes
    // add up to 0xC5C, so the checksum is 0x5C.
    std::vector<uint8_t> data(15, 0xAA);
    CLinkPacket packet(0xB1, 0xC1, data.data(), data.size(), 0);
    EXPECT_EQ(packet.GetStatus(), LINK_OK);
    EXPECT_EQ(packet.GetFrame()[0], 0xF4);
    EXPECT_EQ(packet.GetFrameLength(), 19);
    unsigned sum = 0;
    for (int i = 0; i < 18; ++i)
        sum += packet.GetFrame()[i];
    EXPECT_EQ(packet.GetFrame()[18], sum & 0xFF);
    EXPECT_TRUE(packet.IsValidFrame());
}

struct RejectCase {
    uint8_t destination;
    uint8_t source;
    size_t length;
    uint32_t status;
    uint8_t frameByte1;  // what frame byte 1 keeps
};

void PrintTo(const RejectCase& c, std::ostream* out) {
    *out << "to " << int(c.destination) << " from " << int(c.source) << ", " << c.length
         << " bytes";
}

class LinkPacketRejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(LinkPacketRejectTest, RejectedPacketsCarryTheirStatusAndNoFrame) {
    const RejectCase c = GetParam();
    std::vector<uint8_t> data(c.length, 0x11);
    CLinkPacket packet(c.destination, c.source, data.data(), data.size(), 1);
    EXPECT_EQ(packet.GetStatus(), c.status);
    EXPECT_EQ(packet.GetFrame()[1], c.frameByte1);
    for (size_t i = 0; i < CLinkPacket::kFrameBufferSize; ++i) {
        if (i != 1) {
            EXPECT_EQ(packet.GetFrame()[i], 0) << i;
        }
    }
    EXPECT_FALSE(packet.IsValidFrame());
}

// With both addresses wrong, as in 0x00 and 0xF1, the status names the destination. Only the row
// with a bad source but a good destination keeps that destination in byte 1.
INSTANTIATE_TEST_SUITE_P(Cases, LinkPacketRejectTest,
                         ::testing::Values(RejectCase{0xC0, 0xC1, 16, LINK_DATA_TOO_LONG, 0x00},
                                           RejectCase{0xC0, 0xF1, 2, LINK_BAD_SOURCE, 0xC0},
                                           RejectCase{0x00, 0x00, 0, LINK_BAD_DESTINATION, 0x00},
                                           RejectCase{0x00, 0xF1, 0, LINK_BAD_DESTINATION, 0x00},
                                           RejectCase{0x12, 0xC1, 2, LINK_BAD_DESTINATION, 0x00}));

TEST(LinkPacketTest, AcceptedAddresses) {
    for (uint8_t a : {0x81, 0x91, 0xA1, 0xB1, 0xC0, 0xC1, 0xD1, 0xE1}) {
        EXPECT_TRUE(CLinkPacket::IsAcceptedSource(a));
        EXPECT_TRUE(CLinkPacket::IsAcceptedDestination(a));
    }
    EXPECT_TRUE(CLinkPacket::IsAcceptedDestination(0xF1));
    EXPECT_FALSE(CLinkPacket::IsAcceptedSource(0xF1));
    const uint8_t data[] = {0x3F, 0x10, 0x02, 0x00};
    EXPECT_EQ(CLinkPacket(0xF1, 0xC0, data, 4, 0).GetStatus(), LINK_OK);
}

TEST(LinkPacketTest, ValidityNeedsTwoDataBytesAndTheRightChecksum) {
    // Zero and one data byte with a correct checksum are still invalid.
    CLinkPacket none(0xC0, 0xC1, nullptr, 0, 0);
    EXPECT_EQ(none.FormatHex(), "04 C0 C1 85 ");
    EXPECT_FALSE(none.IsValidFrame());
    const uint8_t one[] = {0x3C};
    EXPECT_FALSE(CLinkPacket(0xC0, 0xC1, one, 1, 0).IsValidFrame());
    // A receive buffer the driver never filled.
    CLinkPacket empty = CLinkPacket::ReceiveBuffer();
    EXPECT_EQ(empty.GetStatus(), LINK_BAD_DESTINATION);
    EXPECT_FALSE(empty.IsValidFrame());
    // A corrupted checksum.
    const uint8_t two[] = {0x3C, 0x13};
    CLinkPacket corrupt(0xC0, 0xC1, two, 2, 0);
    // Index 5 is the checksum here, after three leading bytes and two data bytes. Writing through
    // the record skips any recomputation, so F4 becomes F5 and no longer matches the sum.
    corrupt.GetRecord()[CLinkPacket::kFrameOffset + 5] ^= 0x01;
    EXPECT_FALSE(corrupt.IsValidFrame());
}

TEST(LinkPacketTest, SetDataRewritesFrameButKeepsTheLengthField) {
    const uint8_t first[] = {0x3C, 0x13, 0x01};
    CLinkPacket packet(0xA1, 0xC1, first, 3, 1);
    const uint8_t next[] = {0x3C, 0x13, 0x02};
    packet.SetData(next, 3);
    EXPECT_EQ(packet.FormatHex(), "34 A1 C1 3C 13 02 E7 ");
    EXPECT_EQ(packet.GetFrameLength(), 7);
    packet.SetData(next, 2);  // a caller that breaks the rule: the field stays 7
    EXPECT_EQ(packet.GetFrameLength(), 7);
    // The head byte follows the new count of two, so it now disagrees with the length field.
    EXPECT_EQ(packet.GetFrame()[0], 0x24);
}

}  // namespace
}  // namespace orvel

/*
 * Feeds timed byte chunks to a FrameReceiver and checks which bus frames reach the sink and where
 * the counters end up, then checks that a CaptureBuffer hands frames back in order and drops the
 * oldest ones when full. The table of stream cases runs through one parameterized body, which
 * closes with a gap check so that a pending frame is settled before the counters are read. Time is
 * a plain millisecond value passed in by the tests, so nothing here waits on a real clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureBuffer.h"
#include "FrameReceiver.h"
#include "ScriptedPortDevice.h"

namespace orvel {
namespace {

using Bytes = std::vector<uint8_t>;

using testing::MakeFrame;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Cuts the frame's storage down to its used length, so that comparisons do not see bytes beyond
// it.
Bytes Delivered(const BusFrame& frame) {
    return Bytes(frame.bytes.begin(), frame.bytes.begin() + frame.length);
}

// Spelled out by hand to check the frame builder against fixed bytes. In 0x24 the high nibble is
// the number of data bytes, 2, and the low nibble 4 marks a header. Destination, source and data
// follow, then the low byte of the sum of all before it: 0x24 + 0xC0 + 0xC1 + 0x3C + 0x13 = 0x1F4,
// so 0xF4.
const Bytes kTypeQuery = {0x24, 0xC0, 0xC1, 0x3C, 0x13, 0xF4};
const Bytes kReply = MakeFrame(0xC1, 0xC0, {0x3F, 0x13, 0x05, 0x01, 0x02});
const Bytes kBroadcast = MakeFrame(0xF1, 0xC0, {0x3F, 0x10, 0x00, 0x08});

struct Chunk {
    uint64_t atMs;
    Bytes bytes;
};

struct StreamCase {
    std::string name;
    std::vector<Chunk> chunks;
    std::vector<Bytes> frames;
    // A header that is given up counts in bad and not here; the bytes behind it that start no
    // frame count here. A cut-off 0x24 0xC0 0xC1 gives bad 1 and garbage 2.
    uint64_t garbage;
    uint64_t bad;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StreamCase; failures then show the case name instead of raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiverStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ReceiverStreams, DeliversExactlyTheGoodFrames) {
    const StreamCase& c = GetParam();
    FrameReceiver receiver;
    CollectingSink sink;
    uint64_t last = 0;
    for (const Chunk& chunk : c.chunks) {
        receiver.Feed(chunk.bytes.data(), chunk.bytes.size(), chunk.atMs, sink);
        last = chunk.atMs;
    }
    // Without this closing silence, a false header near the end would still hold back the bytes
    // behind it, and the InFrame check below would fail.
    receiver.CheckGap(last + 100, sink);

    std::vector<Bytes> got;
    for (const BusFrame& frame : sink.frames)
        got.push_back(Delivered(frame));
    EXPECT_EQ(got, c.frames);
    EXPECT_EQ(receiver.GetCounters().frames, c.frames.size());
    EXPECT_EQ(receiver.GetCounters().garbageBytes, c.garbage);
    EXPECT_EQ(receiver.GetCounters().badFrames, c.bad);
    EXPECT_FALSE(receiver.InFrame());
}

// 15 is the largest count the header's high nibble can hold, which makes 19 bytes in all. The data
// runs from 0x10 to 0x1E and so includes 0x14, which looks like a header but must be taken as
// data.
Bytes MaxLengthFrame() {
    Bytes data;
    for (uint8_t i = 0; i < 15; ++i)
        data.push_back(static_cast<uint8_t>(0x10 + i));
    return MakeFrame(0xC1, 0xC0, data);
}

// Turns the final 0xF4 of kTypeQuery into 0xF5, whose low nibble is not 4, so the changed byte
// cannot pass for a header itself.
Bytes WithBadChecksum(Bytes frame) {
    frame.back() = static_cast<uint8_t>(frame.back() + 1);
    return frame;
}

// In FalseHeaderBeforeLastFrame, 0xF4 claims 19 bytes but only 10 are there. In
// FalseHeaderInTraffic, 0x34 claims 7, and the seventh byte, 0x05, is not the 0x5B that the first
// six add up to. ByteByByteWithinGap takes 25 ms in all, as long as the silence that cuts the
// frame in the case before it, yet stays whole: the limit applies between chunks, not to the whole
// frame.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiverStreams,
    ::testing::Values(
        StreamCase{"OneFrame", {{0, kTypeQuery}}, {kTypeQuery}, 0, 0},
        StreamCase{"BackToBack", {{0, Join({kBroadcast, kReply})}}, {kBroadcast, kReply}, 0, 0},
        StreamCase{"NoData", {{0, MakeFrame(0xC0, 0xC1, {})}}, {MakeFrame(0xC0, 0xC1, {})}, 0, 0},
        StreamCase{"MaxLength", {{0, MaxLengthFrame()}}, {MaxLengthFrame()}, 0, 0},
        // Bytes whose low nibble is not 4 cannot start a frame.
        StreamCase{"GarbageBetween",
                   {{0, Join({{0x00, 0xFF, 0x13}, kBroadcast, {0x3F, 0xC1}, kReply})}},
                   {kBroadcast, kReply},
                   5,
                   0},
        // The failed frame's own bytes are all garbage once its header is dropped.
        StreamCase{"BadChecksumThenGood",
                   {{0, Join({WithBadChecksum(kTypeQuery), kReply})}},
                   {kReply},
                   5,
                   1},
        // A false header that claims more bytes than follow: the good frame behind it comes
        // out when the line falls silent, not only when the next byte arrives.
        StreamCase{"FalseHeaderBeforeLastFrame", {{0, Join({{0xF4}, kReply})}}, {kReply}, 0, 1},
        // A false header in front of continuing traffic: the checksum fails and the bytes
        // behind the false header are run again.
        StreamCase{"FalseHeaderInTraffic",
                   {{0, Join({{0x34}, kReply, kBroadcast})}},
                   {kReply, kBroadcast},
                   0,
                   1},
        // The first frame stops for longer than the gap; the late frame is whole.
        StreamCase{"GapCutsPartialFrame", {{0, {0x24, 0xC0, 0xC1}}, {25, kReply}}, {kReply}, 2, 1},
        StreamCase{
            "ByteByByteWithinGap",
            {{0, {0x24}}, {5, {0xC0}}, {10, {0xC1}}, {15, {0x3C}}, {20, {0x13}}, {25, {0xF4}}},
            {kTypeQuery},
            0,
            0}),
    [](const auto& info) { return info.param.name; });

TEST(FrameReceiverTest, SplitFrameIsWholeWhenItsLastBytesArrive) {
    const Bytes reply = kReply;
    FrameReceiver receiver;
    CollectingSink sink;
    receiver.Feed(reply.data(), 2, 0, sink);
    // The 9-byte frame arrives as 2, 4 and 3 bytes, so the first cut falls inside the addresses
    // and the second inside the data.
    receiver.Feed(reply.data() + 2, 4, 3, sink);
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_TRUE(receiver.InFrame());
    receiver.Feed(reply.data() + 6, reply.size() - 6, 8, sink);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(Delivered(sink.frames[0]), reply);
    EXPECT_EQ(sink.frames[0].Destination(), 0xC1);
    EXPECT_EQ(sink.frames[0].Source(), 0xC0);
    EXPECT_EQ(sink.frames[0].DataLength(), 5u);
}

TEST(FrameReceiverTest, MakeBusFrameMatchesTheWireExample) {
    const uint8_t query[] = {0x3C, 0x13};
    const BusFrame frame = MakeBusFrame(0xC0, 0xC1, query, 2);
    EXPECT_EQ(Delivered(frame), kTypeQuery);
}

// The number is the third data byte, which is why the buffer tests read it back with Data(2).
BusFrame Numbered(uint8_t n) {
    const uint8_t data[] = {0x3F, 0x10, n};
    return MakeBusFrame(0xF1, 0xC0, data, sizeof data);
}

TEST(CaptureBufferTest, OverflowDropsTheOldestAndCountsIt) {
    CaptureBuffer buffer;
    for (uint8_t n = 0; n < 70; ++n)
        buffer.Push(Numbered(n));
    EXPECT_EQ(buffer.Size(), CaptureBuffer::kCapacity);
    EXPECT_EQ(buffer.Pushed(), 70u);
    // The buffer holds 64 frames, so 70 pushes lose numbers 0 to 5 and the first one popped is 6.
    EXPECT_EQ(buffer.Dropped(), 6u);
    // The reader catches up with the newest frames, in order.
    for (uint8_t n = 6; n < 70; ++n) {
        auto frame = buffer.Pop();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Data(2), n);
    }
    EXPECT_FALSE(buffer.Pop());
}

TEST(CaptureBufferTest, StaysInOrderAcrossTheWrap) {
    CaptureBuffer buffer;
    // Both counters pass 255 during the 400 frames and wrap to 0 together, so the comparison still
    // holds. Rounds of 40 stay below the capacity, hence no drops.
    uint8_t next = 0;
    uint8_t expected = 0;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 40; ++i)
            buffer.Push(Numbered(next++));
        for (int i = 0; i < 40; ++i) {
            auto frame = buffer.Pop();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->Data(2), expected++);
        }
    }
    EXPECT_EQ(buffer.Dropped(), 0u);
    // Gives Clear a frame to discard; the buffer is empty after the last round.
    buffer.Push(Numbered(1));
    buffer.Clear();
    EXPECT_FALSE(buffer.Pop());
}

}  // namespace
}  // namespace orvel

/*
 * Turns serial bytes into checked bus frames and builds outgoing ones. Step advances the state
 * machine by one byte; when a checksum fails or a gap cuts a frame, Resynchronise puts the bytes
 * after the false header on the replay stack, and Run or CheckGap feeds them back through Step.
 * Replayed bytes must all run before the next new byte, or the line's order would be lost.
 */
#include "FrameReceiver.h"

#include <algorithm>
#include <cassert>

#include "LinkPacket.h"

namespace orvel {

void FrameReceiver::Reset() {
    m_state = State::Header;
    m_length = 0;
    m_dataLength = 0;
    m_replayCount = 0;
}

void FrameReceiver::Feed(const uint8_t* bytes, size_t count, uint64_t nowMs, FrameSink& sink) {
    if (count == 0)
        return;
    // The gap must be judged before FeedRead overwrites m_lastByteMs with the new time.
    CheckGap(nowMs, sink);
    FeedRead(bytes, count, nowMs, sink);
}

void FrameReceiver::FeedRead(const uint8_t* bytes, size_t count, uint64_t nowMs, FrameSink& sink) {
    for (size_t i = 0; i < count; ++i) {
        m_lastByteMs = nowMs;
        Run(bytes[i], sink);
    }
}

void FrameReceiver::CheckGap(uint64_t nowMs, FrameSink& sink) {
    // The gap itself still passes: with the last byte at 100, nothing happens at 120 and the frame
    // is cut at 121, which is what GapDeadlineMs returns.
    if (!InFrame() || nowMs <= m_lastByteMs + kInterByteGapMs)
        return;
    // Every byte of the partial frame is stale now: a frame that ends among them is still
    // good, anything left over after that is dropped.
    while (InFrame()) {
        ++m_counters.badFrames;
        Resynchronise(nullptr, 0);
        while (m_replayCount > 0)
            Step(m_replay[--m_replayCount], sink);
    }
}

void FrameReceiver::Run(uint8_t byte, FrameSink& sink) {
    Step(byte, sink);
    // The replay queue is a stack whose top is the next byte to run.
    while (m_replayCount > 0)
        Step(m_replay[--m_replayCount], sink);
}

void FrameReceiver::Resynchronise(const uint8_t* trailing, size_t trailingCount) {
    // Next to run: frame bytes 1..length-1, then the trailing bytes, then whatever was
    // already waiting. Pushed in reverse onto the stack.
    assert(m_replayCount + m_length - 1 + trailingCount <= m_replay.size());
    // For frame bytes A B C and trailing X the pushes are X, C, B, so B, C, X come off in line
    // order. A is dropped.
    for (size_t i = trailingCount; i > 0; --i)
        m_replay[m_replayCount++] = trailing[i - 1];
    for (size_t i = m_length; i > 1; --i)
        m_replay[m_replayCount++] = m_frame[i - 1];
    m_state = State::Header;
    m_length = 0;
}

void FrameReceiver::Step(uint8_t byte, FrameSink& sink) {
    switch (m_state) {
        case State::Header:
            // A header of 0x34 has low nibble 4 and announces 3 data bytes, so the whole frame is
            // 7 bytes long.
            if ((byte & 0x0F) != 4) {
                ++m_counters.garbageBytes;
                return;
            }
            m_frame[0] = byte;
            m_length = 1;
            m_dataLength = byte >> 4;
            m_state = State::Destination;
            return;
        case State::Destination:
            m_frame[m_length++] = byte;
            m_state = State::Source;
            return;
        case State::Source:
            m_frame[m_length++] = byte;
            // With a header of 0x04 there is no data, and the checksum follows the source
            // directly.
            m_state = m_dataLength > 0 ? State::Data : State::Checksum;
            return;
        case State::Data:
            m_frame[m_length++] = byte;
            // For 3 data bytes this holds at length 6: header, two addresses and the data.
            if (m_length == 3 + m_dataLength)
                m_state = State::Checksum;
            return;
        case State::Checksum: {
            if (FrameChecksum(m_frame.data(), m_length) != byte) {
                ++m_counters.badFrames;
                // The byte that failed as a checksum may itself begin a real frame, so it is run
                // again after the others.
                Resynchronise(&byte, 1);
                return;
            }
            BusFrame frame;
            std::copy(m_frame.begin(), m_frame.begin() + static_cast<ptrdiff_t>(m_length),
                      frame.bytes.begin());
            frame.bytes[m_length] = byte;
            frame.length = static_cast<uint8_t>(m_length + 1);
            // The machine is back in its idle state before the sink is called, so the sink finds
            // no frame in progress.
            m_state = State::Header;
            m_length = 0;
            ++m_counters.frames;
            sink.OnFrame(frame);
            return;
        }
    }
}

BusFrame MakeBusFrame(uint8_t destination, uint8_t source, const uint8_t* data, size_t count) {
    // The count has to fit the header's high nibble, so data beyond 15 bytes is cut off. A count
    // of 3 gives header 0x34 and length 7.
    count = std::min<size_t>(count, 15);
    BusFrame frame;
    frame.bytes[0] = static_cast<uint8_t>((count << 4) | 4);
    frame.bytes[1] = destination;
    frame.bytes[2] = source;
    for (size_t i = 0; i < count; ++i)
        frame.bytes[3 + i] = data[i];
    frame.bytes[count + 3] = FrameChecksum(frame.bytes.data(), count + 3);
    frame.length = static_cast<uint8_t>(count + 4);
    return frame;
}

BusFrame OrvelModeFrame(bool on) {
    const uint8_t data[] = {OP_SET, ITEM_ORVEL_MODE, static_cast<uint8_t>(on ? 1 : 0)};
    return MakeBusFrame(NODE_CONTROL_UNIT, NODE_PROGRAM, data, sizeof data);
}

}  // namespace orvel

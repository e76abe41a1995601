#pragma once
// The bus frame receiver: an explicit state machine over the bytes of the serial line.
//
//   header -> destination -> source -> data (n bytes, n from the header's high nibble)
//          -> checksum
//
// A byte whose low nibble is not 4 cannot start a frame: it is counted as garbage and skipped.
// A frame whose checksum does not match is counted as bad and the receiver resynchronises: it
// drops the first byte of the failed frame and runs the remaining bytes through the machine
// again, so a good frame hidden behind a false header is still found. A partial frame that
// sees no byte for more than kInterByteGapMs is resynchronised the same way (every complete
// frame among its bytes is still delivered, the rest is dropped), so that the late byte
// starts a new frame.
//
// Feed judges the gap by the times it is given, which suits a caller that knows when each
// byte arrived. A reader of a device only knows when it read: after it was not scheduled for
// a while it finds bytes that arrived in time. Such a reader uses FeedRead, which leaves the
// gap alone, and calls CheckGap from a timer when it has seen the line idle past the deadline.
//
// Standard library only; shared by the port driver and the simulated bus.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvel {

// One complete frame as it crossed the line: header, destination, source, data, checksum.
struct BusFrame {
    static constexpr size_t kMaxBytes = 19;  // 15 data bytes + 4

    std::array<uint8_t, kMaxBytes> bytes{};
    uint8_t length = 0;

    uint8_t Destination() const { return bytes[1]; }
    uint8_t Source() const { return bytes[2]; }
    size_t DataLength() const { return length >= 4 ? length - 4u : 0u; }
    // Data byte i (frame byte 3 + i).
    uint8_t Data(size_t i) const { return bytes[3 + i]; }
};

// Receives the frames that a receiver completes.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void OnFrame(const BusFrame& frame) = 0;
};

// A sink that keeps every frame, for tests and tools.
struct CollectingSink final : FrameSink {
    std::vector<BusFrame> frames;
    void OnFrame(const BusFrame& frame) override { frames.push_back(frame); }
};

class FrameReceiver {
public:
    static constexpr uint64_t kInterByteGapMs = 20;

    enum class State { Header, Destination, Source, Data, Checksum };

    struct Counters {
        uint64_t frames = 0;        // complete frames delivered
        uint64_t garbageBytes = 0;  // bytes skipped in the header state
        uint64_t badFrames = 0;     // checksum failures and partial frames cut by a gap
    };

    // Runs bytes that arrived at nowMs through the machine, after ending a partial frame whose
    // gap has passed; complete frames go to sink in the order they end on the line.
    void Feed(const uint8_t* bytes, size_t count, uint64_t nowMs, FrameSink& sink);
    void Feed(uint8_t byte, uint64_t nowMs, FrameSink& sink) { Feed(&byte, 1, nowMs, sink); }
    // The same for bytes that were read at nowMs but may have arrived earlier: no gap check.
    void FeedRead(const uint8_t* bytes, size_t count, uint64_t nowMs, FrameSink& sink);
    // Ends a partial frame whose gap has passed at nowMs (see above). From a timer this also
    // delivers a frame behind a false header without waiting for the next byte.
    void CheckGap(uint64_t nowMs, FrameSink& sink);
    // When CheckGap has work to do: the time after which the partial frame counts as cut off.
    // Only meaningful while InFrame().
    uint64_t GapDeadlineMs() const { return m_lastByteMs + kInterByteGapMs + 1; }

    bool InFrame() const { return m_state != State::Header; }
    // Bytes of the frame in progress. Every byte fed is accounted for exactly once: in a
    // delivered frame, as garbage, as the dropped first byte of a bad frame, or here.
    size_t PartialLength() const { return m_length; }
    State GetState() const { return m_state; }
    const Counters& GetCounters() const { return m_counters; }
    // Forgets any partial frame (the counters are kept).
    void Reset();

private:
    void Run(uint8_t byte, FrameSink& sink);
    void Step(uint8_t byte, FrameSink& sink);
    // Drops the first byte of the frame in progress plus trailing and runs the rest again.
    void Resynchronise(const uint8_t* trailing, size_t trailingCount);

    State m_state = State::Header;
    std::array<uint8_t, BusFrame::kMaxBytes> m_frame{};
    size_t m_length = 0;      // bytes of the frame in progress
    size_t m_dataLength = 0;  // n from the header
    uint64_t m_lastByteMs = 0;
    // Bytes waiting to be run through the machine again after a resynchronisation. A failed
    // frame hands back at most its own length minus one, so the queue never outgrows a frame.
    std::array<uint8_t, BusFrame::kMaxBytes + 1> m_replay{};
    size_t m_replayCount = 0;
    Counters m_counters;
};

// Builds a frame from addresses and data (at most 15 bytes), checksum included.
BusFrame MakeBusFrame(uint8_t destination, uint8_t source, const uint8_t* data, size_t count);
// The program's frame that switches orvel mode on or off: 34 C0 C1 3B 7A 01/00 checksum.
BusFrame OrvelModeFrame(bool on);

}  // namespace orvel

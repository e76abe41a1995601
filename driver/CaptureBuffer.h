#pragma once
// The capture buffer: frames seen on the bus that are not the reply to a pending request,
// first in first out. When it is full the oldest frame gives way to the new one and is counted
// as dropped, so a reader that falls behind always catches up with the newest state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FrameReceiver.h"

namespace orvel {

class CaptureBuffer {
public:
    static constexpr size_t kCapacity = 64;

    // Keeps the frame; drops (and counts) the oldest one when full.
    void Push(const BusFrame& frame);
    // Removes and returns the oldest frame.
    std::optional<BusFrame> Pop();
    void Clear();

    size_t Size() const { return m_size; }
    // Frames ever pushed and frames ever dropped (both wrap at 2^64, never in practice).
    uint64_t Pushed() const { return m_pushed; }
    uint64_t Dropped() const { return m_dropped; }

private:
    std::array<BusFrame, kCapacity> m_frames{};
    size_t m_head = 0;  // index of the oldest frame
    size_t m_size = 0;
    uint64_t m_pushed = 0;
    uint64_t m_dropped = 0;
};

}  // namespace orvel

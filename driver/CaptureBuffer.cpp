/*
 * Ring addressed by head and size; Clear empties it but keeps the pushed and dropped totals.
 */
#include "CaptureBuffer.h"

namespace orvel {

void CaptureBuffer::Push(const BusFrame& frame) {
    ++m_pushed;
    if (m_size == kCapacity) {
        // With head 5 and 64 held, head becomes 6 and the new frame lands in slot 5.
        m_head = (m_head + 1) % kCapacity;
        --m_size;
        ++m_dropped;
    }
    m_frames[(m_head + m_size) % kCapacity] = frame;
    ++m_size;
}

std::optional<BusFrame> CaptureBuffer::Pop() {
    if (m_size == 0)
        return std::nullopt;
    const BusFrame frame = m_frames[m_head];
    m_head = (m_head + 1) % kCapacity;
    --m_size;
    return frame;
}

void CaptureBuffer::Clear() {
    m_head = 0;
    m_size = 0;
}

}  // namespace orvel

/*
 * Turns delivered packets into received-direction lines of a capture file, timed from a start that
 * Open takes and Start can take again.
 */
#include "MonitorCapture.h"

namespace orvel {

bool MonitorCapture::Open(const std::string& path, std::string& reason) {
    m_startMs = m_clock.NowMs();
    return m_recorder.Open(path, reason);
}

bool MonitorCapture::Record(const CLinkPacket& packet, std::string& reason) {
    if (!m_recorder.IsOpen())
        return true;
    const int32_t length = packet.GetFrameLength();
    if (length <= 0 || static_cast<size_t>(length) > CLinkPacket::kFrameBufferSize)
        return true;  // no frame in the record
    // The clock gives milliseconds, so stamps step by 1000: 25 ms after the start becomes 25000.
    const uint64_t sinceStartUs = (m_clock.NowMs() - m_startMs) * 1000;
    return m_recorder.Append(MakeCaptureFrame(sinceStartUs, CaptureDirection::Received,
                                              packet.GetFrame(), static_cast<size_t>(length)),
                             reason);
}

}  // namespace orvel

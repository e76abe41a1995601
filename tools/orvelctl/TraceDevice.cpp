/*
 * Forwards each control call to the wrapped device first and builds the trace from what comes
 * back, so the caller gets the inner result unchanged and a failed call leaves no line. The
 * control code picks the direction mark; codes without a case pass through untraced.
 */
#include "TraceDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "LinkPacket.h"

namespace orvel {

std::string TimeStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder drops whole seconds: 12345678 ms since the epoch leaves 678, and 7 prints as
    // "007".
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

void TraceDevice::Line(const std::string& text) {
    // Taken before the time stamp, so stamping and writing stay together when threads share the
    // device.
    std::lock_guard lock(m_mutex);
    *m_trace << TimeStamp() << "  " << text << '\n';
    // Flushed per line, so an abrupt process end does not lose buffered lines.
    m_trace->flush();
}

IoResult TraceDevice::IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                                size_t outLength) {
    const IoResult result = m_inner->IoControl(code, in, inLength, out, outLength);
    if (!result.ok)
        return result;
    const char* direction = nullptr;
    switch (code) {
        case DRV_SEND_FRAME:
            direction = "TX";
            break;
        case DRV_READ_REPLY:
            direction = "RX";
            break;
        case DRV_READ_CAPTURED:
            direction = "RX*";
            break;
        case DRV_ABANDON:
            Line("--  timeout");
            return result;
        default:
            return result;
    }
    // Only records that carry a delivered frame (status word LINK_OK) are traced.
    if (result.outLength < CLinkPacket::kRecordSize)
        return result;
    CLinkPacket packet = CLinkPacket::ReceiveBuffer();
    const auto* record = static_cast<const uint8_t*>(out);
    // Sent frames are also read from the output buffer, hence only after the inner call; the
    // length check above bounds this copy.
    std::copy(record, record + CLinkPacket::kRecordSize, packet.GetRecord().begin());
    if (packet.GetStatus() == LINK_OK)
        Line(std::string(direction) + "  " + packet.FormatHex());
    return result;
}

}  // namespace orvel

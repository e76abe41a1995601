#include "TraceDevice.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "LinkPacket.h"

namespace orvel {

std::string TimeStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

void TraceDevice::Line(const char* direction, const uint8_t* record, size_t length) {
    if (length < CLinkPacket::kRecordSize)
        return;
    CLinkPacket packet = CLinkPacket::ReceiveBuffer();
    std::copy(record, record + CLinkPacket::kRecordSize, packet.GetRecord().begin());
    std::lock_guard lock(m_mutex);
    *m_trace << TimeStamp() << "  " << direction << "  " << packet.FormatHex() << '\n';
    m_trace->flush();
}

IoResult TraceDevice::IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                                size_t outLength) {
    const IoResult result = m_inner->IoControl(code, in, inLength, out, outLength);
    if (!result.ok)
        return result;
    const auto* record = static_cast<const uint8_t*>(out);
    auto delivered = [&] {
        return result.outLength >= CLinkPacket::kRecordSize &&
               (record[CLinkPacket::kStatusOffset] | record[CLinkPacket::kStatusOffset + 1] |
                record[CLinkPacket::kStatusOffset + 2] | record[CLinkPacket::kStatusOffset + 3]) ==
                   0;
    };
    switch (code) {
        case DRV_SEND_FRAME:
            if (delivered())
                Line("TX", record, result.outLength);
            break;
        case DRV_READ_REPLY:
            if (delivered())
                Line("RX", record, result.outLength);
            break;
        case DRV_READ_CAPTURED:
            if (delivered())
                Line("RX*", record, result.outLength);
            break;
        case DRV_ABANDON: {
            std::lock_guard lock(m_mutex);
            *m_trace << TimeStamp() << "  --  timeout\n";
            m_trace->flush();
            break;
        }
        default:
            break;
    }
    return result;
}

}  // namespace orvel

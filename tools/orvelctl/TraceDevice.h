#pragma once
// A port device that writes a hex trace of every frame going to the bus and every frame coming
// back (replies and captured frames), with time-outs marked, to a stream. Wraps the real device.

#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "PortDevice.h"

namespace orvel {

class TraceDevice final : public PortDevice {
public:
    TraceDevice(std::unique_ptr<PortDevice> inner, std::shared_ptr<std::ostream> trace)
        : m_inner(std::move(inner)), m_trace(std::move(trace)) {}

    IoResult IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength) override;

private:
    // One trace line: the time stamp, then text.
    void Line(const std::string& text);

    std::unique_ptr<PortDevice> m_inner;
    std::shared_ptr<std::ostream> m_trace;
    std::mutex m_mutex;
};

// Local wall-clock time as "HH:MM:SS.mmm".
std::string TimeStamp();

}  // namespace orvel

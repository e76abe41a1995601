#pragma once
// The capture file of `orvelctl monitor --log FILE`: every frame that the monitor takes from the
// driver goes into the file as it comes, stamped with the time since the monitor started, so
// that `orvel-sim --replay FILE` can put the session back on the bus.

#include <cstdint>
#include <string>

#include "CaptureFile.h"
#include "Clock.h"
#include "LinkPacket.h"

namespace orvel {

class MonitorCapture {
public:
    // How often the monitor looks for frames while it records: the resolution of the times.
    static constexpr uint32_t kPollMs = 10;

    explicit MonitorCapture(Clock& clock) : m_clock(clock) {}

    // Creates the file; false with a reason.
    bool Open(const std::string& path, std::string& reason);
    // The capture's times count from now: when the monitor starts listening.
    void Start() { m_startMs = m_clock.NowMs(); }
    bool IsOpen() const { return m_recorder.IsOpen(); }
    // Appends a delivered frame (does nothing while no file is open); false with a reason when
    // the line could not be written.
    bool Record(const CLinkPacket& packet, std::string& reason);
    // Ends the file; false with a reason when it did not reach the disk.
    bool Close(std::string& reason) { return m_recorder.Close(reason); }
    size_t Frames() const { return m_recorder.Frames(); }

private:
    Clock& m_clock;
    CaptureRecorder m_recorder;
    uint64_t m_startMs = 0;
};

}  // namespace orvel

#pragma once
// The simulated bus inside the program's own process: a PortDevice that answers the port
// driver's control codes (docs/bus.md, "the device") from a SimBus instead of a serial line.
// It lets tests run the real CDriverChannel and CSerialDataDoc against a simulated unit in
// virtual time, and lets tools work without a pseudo-terminal or the driver daemon.
//
// The unit hangs on one port name (COM1 unless told otherwise); the other three names open as
// ports without traffic. One device at a time holds the line, like the driver's one client.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CaptureBuffer.h"
#include "Clock.h"
#include "Frame.h"
#include "FrameReceiver.h"
#include "LinkPacket.h"
#include "PortDevice.h"
#include "ReplyRouter.h"
#include "SimBus.h"

namespace orvel::sim {

class InProcessPortDevice;

class InProcessBus {
public:
    InProcessBus(const SimConfig& config, Clock& clock, std::string unitPort = "COM1");

    // Runs f(SimBus&) with the bus locked and brought up to the clock's time.
    template <class F>
    auto With(F&& f) {
        std::lock_guard lock(m_mutex);
        m_bus.Advance(NowUs());
        return f(m_bus);
    }
    // Opens a device on this bus (for CDriverChannel / CSerialDataDoc).
    DeviceOpener Opener();
    // Every one of COM1..COM4 exists.
    static PortProbe Probe();
    const std::string& UnitPort() const { return m_unitPort; }
    Clock& GetClock() { return m_clock; }

private:
    friend class InProcessPortDevice;
    uint64_t NowUs() { return m_clock.NowMs() * 1000; }

    std::mutex m_mutex;
    Clock& m_clock;
    SimBus m_bus;
    std::string m_unitPort;
    InProcessPortDevice* m_holder = nullptr;  // the device that holds the unit's line
};

// One connection to the in-process bus ("the device" opened once).
class InProcessPortDevice final : public PortDevice {
public:
    explicit InProcessPortDevice(InProcessBus& bus);
    ~InProcessPortDevice() override;

    IoResult IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength) override;

private:
    // Brings the bus up to now and routes what it sent: replies to the pending request,
    // everything else to the capture buffer.
    void Pump();
    void SendToLine(const uint8_t* frame, size_t length);
    void Release();

    InProcessBus& m_shared;
    bool m_selected = false;
    bool m_onUnitLine = false;
    bool m_started = false;
    bool m_orvelMode = false;
    ReplyRouter m_router;     // the driver's rule for replies, late ones included
    CaptureBuffer m_capture;  // counts what it took and dropped, as the driver's does
    FrameReceiver m_receiver;
    uint64_t m_lastTickMs = 0;
    uint64_t m_lastKeepAliveMs = 0;
    uint64_t m_lastByteMs = 0;
    bool m_anyByte = false;
    uint32_t m_framesSinceStatus = 0;
    bool m_overflowLatched = false;
    uint64_t m_badSeen = 0;  // garbage + bad frames at the last link-status clear
};

}  // namespace orvel::sim

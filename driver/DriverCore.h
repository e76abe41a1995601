#pragma once
// DriverCore: everything the port driver does, without sockets. It answers the control codes
// of one client, owns the serial line while a port is selected, routes received frames to the
// reply slot or the capture buffer, keeps the tick counter, the link status, orvel mode and
// its watchdog, and reopens a line that vanished.
//
// The event loop (DriverServer) feeds it requests, line events and timer calls; tests drive it
// directly with a fake line and a virtual clock. Single-threaded: every call comes from the
// loop's thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ByteTrace.h"
#include "CaptureBuffer.h"
#include "Clock.h"
#include "FrameReceiver.h"
#include "ReplyRouter.h"
#include "SerialLine.h"
#include "Settings.h"

namespace orvel {

// The answer to one control code: success, the errno of a failure, and the output bytes.
struct DriverReply {
    static constexpr size_t kMaxOutput = 64;

    bool ok = true;
    uint32_t systemError = 0;
    std::array<uint8_t, kMaxOutput> output{};
    size_t outputLength = 0;
};

// Either an answer now, or "ask again at retryAtMs (or when something arrives)".
struct DriverOutcome {
    bool answered = true;
    DriverReply reply;
    uint64_t retryAtMs = 0;
};

class DriverCore final : private FrameSink {
public:
    static constexpr uint64_t kWatchdogMs = 3000;
    static constexpr uint64_t kReopenPeriodMs = 500;
    static constexpr uint64_t kActivityWindowMs = 1000;
    static constexpr uint32_t kCloseDrainMs = 100;
    static constexpr size_t kTransmitCapacity = 128;

    // Link status bits (control code 14).
    static constexpr uint32_t STATUS_STARTED = 1u << 0;
    static constexpr uint32_t STATUS_ACTIVITY = 1u << 1;
    static constexpr uint32_t STATUS_VANISHED = 1u << 2;
    static constexpr uint32_t STATUS_BAD_INPUT = 1u << 3;
    static constexpr uint32_t STATUS_OVERFLOW = 1u << 4;

    // trace may be null (no trace).
    DriverCore(SerialLine& line, Clock& clock, PortMap ports, ByteTrace* trace = nullptr);

    // A client took the device / left it. Leaving turns orvel mode off on the wire when it is
    // on and releases the port.
    void OnClientConnected();
    void OnClientDisconnected();

    // Answers one control code. With mayWait the core may ask to be called again instead of
    // answering (a tick read waits for the next tick, a reply read up to one tick); without it
    // it always answers.
    DriverOutcome Handle(uint32_t code, const uint8_t* input, size_t inputLength,
                         size_t outputLength, bool mayWait);

    // The line has bytes to read. hangUp: the descriptor also reported a hang-up or an error,
    // so a read that finds nothing means the device is gone.
    void OnLineReadable(bool hangUp = false);
    // The line can take more output.
    void OnLineWritable();
    // Timed work: receiver gaps, the orvel-mode watchdog, reopening a vanished line.
    void OnTimer();
    // The earliest time at which OnTimer has work, or UINT64_MAX.
    uint64_t NextTimerMs() const;
    // Output is waiting for the line.
    bool WantsWrite() const { return m_transmitLength > 0 && m_line.IsOpen(); }
    int LineFd() const { return m_line.Fd(); }

    // Observations (tests, benchmarks).
    uint32_t Ticks() const;
    uint32_t LinkStatus() const;
    bool OrvelMode() const { return m_orvelMode; }
    bool PortSelected() const { return m_selected; }
    bool RequestPending() const { return m_router.Pending(); }
    const ReplyRouter& Router() const { return m_router; }
    const CaptureBuffer& Capture() const { return m_capture; }
    const FrameReceiver& Receiver() const { return m_receiver; }

private:
    void OnFrame(const BusFrame& frame) override;

    DriverReply SendFrame(const uint8_t* input, size_t inputLength);
    DriverReply SelectPort(const uint8_t* input, size_t inputLength);
    DriverReply Configure(size_t inputLength);
    DriverReply Start();
    DriverReply SetOrvelMode(bool on);
    DriverReply ReadRecord(std::optional<BusFrame> frame);

    // Queues bytes for the line and writes what the line takes now. False when the queue is
    // full.
    bool Transmit(const uint8_t* bytes, size_t count);
    void Pump();
    void QueueOrvelModeFrame(bool on);
    // Leaves orvel mode on the wire (when on), closes the line and forgets the port.
    void ReleasePort();
    // The line failed: close it, remember it vanished, try again later.
    void Vanish();
    // Latches the bad-input status bit when the receiver skipped bytes or frames.
    void LatchReceiverErrors();
    void ClearTraffic();

    SerialLine& m_line;
    Clock& m_clock;
    PortMap m_ports;
    ByteTrace* m_trace;
    uint64_t m_startMs;

    FrameReceiver m_receiver;
    CaptureBuffer m_capture;
    ReplyRouter m_router;

    std::array<uint8_t, kTransmitCapacity> m_transmit{};
    size_t m_transmitLength = 0;

    // The port: selected by the client, possibly closed for a while after it vanished.
    bool m_selected = false;
    std::string m_path;
    bool m_configured = false;
    bool m_started = false;
    uint64_t m_reopenAtMs = 0;

    bool m_orvelMode = false;
    uint64_t m_lastKeepAliveMs = 0;

    std::optional<uint32_t> m_lastTicksRead;  // this client's previous tick read
    std::optional<uint64_t> m_lastByteMs;
    uint32_t m_latched = 0;            // STATUS_VANISHED | STATUS_BAD_INPUT | STATUS_OVERFLOW
    uint32_t m_framesSinceStatus = 0;  // saturates at 0xFFFF
    uint64_t m_badSeen = 0;            // receiver garbage + bad frames already latched
};

}  // namespace orvel

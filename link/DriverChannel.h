#pragma once
// CDriverChannel: the program's only path to the vehicle bus. Opens the port driver's device,
// lets the driver take one COM port, keeps the driver's link alive from a worker thread, runs
// request/reply transactions, reads captured frames, switches orvel mode and waits on the
// driver's tick counter.
//
// Used from the owning thread only (plus its own keep-alive worker).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "Clock.h"
#include "LinkPacket.h"
#include "MessageBox.h"
#include "PortDevice.h"
#include "Progress.h"

namespace orvel {

class CDriverChannel {
public:
    static constexpr uint64_t kSendLimitMs = 3000;
    static constexpr uint32_t kReplyPollTicks = 20;
    static constexpr uint32_t kKeepAlivePeriodMs = 500;
    static constexpr uint32_t kOrvelModeOffPauseMs = 1100;
    static constexpr uint32_t kKeepAliveStopPauseMs = 600;

    // The pauses of Close: after orvel mode off, and after the keep-alive worker was told to
    // stop. The program keeps the defaults; a caller without windows may shorten them, as long
    // as the orvel-mode frame still leaves before the port closes.
    struct ClosePauses {
        uint32_t afterOrvelModeOffMs = kOrvelModeOffPauseMs;
        uint32_t afterKeepAliveStopMs = kKeepAliveStopPauseMs;
    };

    CDriverChannel(DeviceOpener opener, PortProbe probe, Clock& clock, MessageBoxSeam& messages);
    virtual ~CDriverChannel();
    CDriverChannel(const CDriverChannel&) = delete;
    CDriverChannel& operator=(const CDriverChannel&) = delete;

    // Opens the device, probes the port, lets the driver take it, configures and starts the
    // link and the keep-alive worker. False on any refusal (see LastSystemError).
    bool Open(const std::string& portName);
    // False when the channel was not open.
    bool Close(bool leaveOrvelMode, bool closePort);
    // One request/reply exchange: LINK_OK, LINK_TIMEOUT or LINK_BAD_REPLY (also left in the
    // request's status word). The reply holds the last record the driver delivered. A reply
    // matches when its addresses are the request's swapped, its data byte 0 is 0x3F and it
    // repeats the request's item (data byte 1). A time-out abandons the request at the driver.
    uint32_t Transact(CLinkPacket& request, CLinkPacket& reply, uint32_t replyTimeoutMs);
    // The packet's status word after one read of the capture buffer; never waits.
    uint32_t ReadCapturedFrame(CLinkPacket& packet);
    bool SetOrvelMode(bool on);
    // Waits until the driver's tick counter has moved on by count; false when a call failed.
    bool WaitTicks(uint32_t count);
    // The driver's link status word, 0 when a call failed.
    uint32_t ReadLinkStatus();

    void SetClosePauses(const ClosePauses& pauses) { m_closePauses = pauses; }

    bool IsOpen() const { return m_open; }
    // Told over and over while a transaction or a tick wait waits (KeepAlive); null: nobody.
    void SetProgress(ProgressSeam* progress) { m_pProgress = progress; }
    // System error of the last failed device open or driver call during Open; never cleared.
    uint32_t LastSystemError() const { return m_lastSystemError; }

private:
    IoResult Call(uint32_t code, const void* in = nullptr, size_t inLength = 0, void* out = nullptr,
                  size_t outLength = 0);
    void KeepAliveThread();
    void KeepAlive() {
        if (m_pProgress != nullptr)
            m_pProgress->KeepAlive();
    }
    void StopWorker();
    void ReleaseDevice();

    DeviceOpener m_opener;
    PortProbe m_probe;
    Clock& m_clock;
    MessageBoxSeam& m_messages;

    std::shared_ptr<PortDevice> m_device;  // the device handle; null when closed
    std::atomic<bool> m_keepAlive{false};
    std::atomic<uint32_t> m_keepAliveReply{0};
    uint32_t m_lastSystemError = 0;
    bool m_open = false;
    ClosePauses m_closePauses;
    ProgressSeam* m_pProgress = nullptr;
    std::thread m_worker;
};

}  // namespace orvel

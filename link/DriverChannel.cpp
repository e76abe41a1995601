/*
 * Carries requests to the port driver as control calls on one shared device object and brings the
 * replies back. Open gets the device, has the port probed, selected and configured, and then
 * starts a worker that sends keep-alive calls until m_keepAlive is cleared. Transact offers a
 * frame until the driver takes it, polls for the reply and checks that it answers this request.
 * The worker is always joined before m_device is dropped, a rule that StopWorker and ReleaseDevice
 * keep for the other methods.
 */
#include "DriverChannel.h"

#include <cstring>

#include "DriverSocketProtocol.h"

namespace orvel {

CDriverChannel::CDriverChannel(DeviceOpener opener, PortProbe probe, Clock& clock,
                               MessageBoxSeam& messages)
    : m_opener(std::move(opener)),
      m_probe(std::move(probe)),
      m_clock(clock),
      m_messages(messages) {}

CDriverChannel::~CDriverChannel() {
    // A channel left open by its owner still stops its worker before the device goes away.
    StopWorker();
}

IoResult CDriverChannel::Call(uint32_t code, const void* in, size_t inLength, void* out,
                              size_t outLength) {
    // The local copy keeps the device object alive for the length of the call.
    std::shared_ptr<PortDevice> device = m_device;
    if (!device) {
        IoResult failed;
        failed.systemError = 9;  // EBADF: no device handle
        return failed;
    }
    return device->IoControl(code, in, inLength, out, outLength);
}

// The flag is cleared before the wake-up, so a woken worker finds it false and leaves its loop
// instead of starting another wait. The joinable test lets this run again after the worker has
// gone.
void CDriverChannel::StopWorker() {
    m_keepAlive = false;
    if (m_worker.joinable()) {
        m_clock.WakeWaiters();
        m_worker.join();
    }
}

void CDriverChannel::ReleaseDevice() {
    StopWorker();
    m_device.reset();
}

bool CDriverChannel::Open(const std::string& portName) {
    if (m_device)
        ReleaseDevice();  // the driver takes one client at a time

    std::error_code error;
    std::unique_ptr<PortDevice> device = m_opener(error);
    if (!device) {
        // An opener that fails without an error code is recorded as 1, so LastSystemError does not
        // read 0 after such a failure.
        m_lastSystemError = static_cast<uint32_t>(error.value() != 0 ? error.value() : 1);
        return false;
    }
    m_device = std::move(device);

    if (!m_probe(portName)) {
        ReleaseDevice();
        return false;
    }

    char name[4] = {0, 0, 0, 0};
    std::memcpy(name, portName.data(), portName.size() < 4 ? portName.size() : 4);
    uint8_t reply = 0;
    IoResult result = Call(DRV_SELECT_PORT, name, sizeof name, &reply, 1);
    if (!result.ok) {
        m_lastSystemError = result.systemError;
        ReleaseDevice();
        return false;
    }
    // Here the call itself went through and the refusal is in the reply byte. The user gets a
    // message, while m_lastSystemError keeps its earlier value.
    if (reply == SELECT_IN_USE) {
        m_messages.Show(portName + " : port already open");
        ReleaseDevice();
        return false;
    }
    if (reply == SELECT_BAD_NAME) {
        m_messages.Show(portName + " : incorrect port name");
        ReleaseDevice();
        return false;
    }

    const uint8_t configure = 3;
    uint8_t configured = 0;
    result = Call(DRV_CONFIGURE, &configure, 1, &configured, 1);
    if (!result.ok) {
        m_lastSystemError = result.systemError;
        ReleaseDevice();
        return false;
    }
    Call(DRV_START);

    // Both m_device and this flag must be set before the thread starts: the worker copies the
    // pointer once and leaves at once if it finds the flag false.
    m_keepAlive = true;
    m_worker = std::thread(&CDriverChannel::KeepAliveThread, this);
    m_open = true;
    return true;
}

// Runs beside the owner's calls on the same device object, so IoControl has to cope with two
// threads. The first keep-alive goes out at once, the next ones after each 500 ms wait.
void CDriverChannel::KeepAliveThread() {
    // The device pointer is copied once: the owner joins this thread before it drops the
    // handle, so the copy never outlives a reopened device.
    std::shared_ptr<PortDevice> device = m_device;
    while (m_keepAlive) {
        uint8_t reply[4] = {};
        if (device)
            device->IoControl(DRV_KEEP_ALIVE, nullptr, 0, reply, sizeof reply);
        m_keepAliveReply = driverproto::GetU32(reply);
        m_clock.WaitMs(kKeepAlivePeriodMs, m_keepAlive);
    }
}

// Without closePort the channel counts as closed, but the device and the worker stay until the
// next Open or the destructor.
bool CDriverChannel::Close(bool leaveOrvelMode, bool closePort) {
    if (!m_open)
        return false;
    if (leaveOrvelMode) {
        Call(DRV_ORVEL_MODE_OFF);
        m_clock.SleepMs(m_closePauses.afterOrvelModeOffMs);
    }
    if (closePort) {
        Call(DRV_CLOSE_PORT);
        m_keepAlive = false;
        // The default pause of 600 ms is longer than the worker's 500 ms period, so the worker has
        // normally ended by the time ReleaseDevice joins it.
        m_clock.SleepMs(m_closePauses.afterKeepAliveStopMs);
        ReleaseDevice();
    }
    m_open = false;
    return true;
}

uint32_t CDriverChannel::Transact(CLinkPacket& request, CLinkPacket& reply,
                                  uint32_t replyTimeoutMs) {
    bool timedOut = false;

    // Send phase: offer the frame until the driver takes it or the send limit passes.
    const uint64_t sendStart = m_clock.NowMs();
    for (;;) {
        // The record is both input and output: the driver's verdict comes back in the request's
        // own status word, which is tested next.
        CLinkPacket::Record& record = request.GetRecord();
        const IoResult result =
            Call(DRV_SEND_FRAME, record.data(), record.size(), record.data(), record.size());
        // A failed call counts as "not taken": the phase keeps trying until its limit.
        if (result.ok && request.GetStatus() == LINK_OK)
            break;
        if (m_clock.NowMs() > sendStart + kSendLimitMs) {
            timedOut = true;
            break;
        }
        // This informs the progress object; the driver's own keep-alive comes from the worker.
        KeepAlive();
    }

    // Reply phase: always run, also after a send that timed out.
    const uint64_t deadline = m_clock.NowMs() + replyTimeoutMs;
    // The decision to stop is taken before the tick wait, so the final pass also waits its 20
    // ticks. A send that timed out stays a time-out, even if a reply turns up here.
    for (;;) {
        CLinkPacket::Record& record = reply.GetRecord();
        Call(DRV_READ_REPLY, nullptr, 0, record.data(), record.size());
        const bool last = reply.GetStatus() == LINK_OK || m_clock.NowMs() > deadline;
        if (m_clock.NowMs() > deadline)
            timedOut = true;
        KeepAlive();
        WaitTicks(kReplyPollTicks);
        if (last)
            break;
    }

    if (timedOut) {
        request.SetStatus(LINK_TIMEOUT);
        Call(DRV_ABANDON);
        return LINK_TIMEOUT;
    }
    // A reply repeats the request's item (data byte 1); one that does not answers some other
    // request, for example one abandoned earlier.
    const size_t requestData = request.GetFrame()[0] >> 4;
    const size_t replyData = reply.GetFrame()[0] >> 4;
    // A request with header 0x14 has one data byte and no item, so it passes. With 0x24 the item
    // exists, and a reply too short to hold one fails before its data byte 1 is read.
    const bool sameItem = requestData < 2 || (replyData >= 2 && reply.Data(1) == request.Data(1));
    const bool matches = reply.GetDestination() == request.GetSource() &&
                         reply.GetSource() == request.GetDestination() &&
                         reply.GetOpcode() == OP_REPLY && sameItem;
    if (!matches) {
        request.SetStatus(LINK_BAD_REPLY);
        return LINK_BAD_REPLY;
    }
    return request.GetStatus();
}

uint32_t CDriverChannel::ReadCapturedFrame(CLinkPacket& packet) {
    CLinkPacket::Record& record = packet.GetRecord();
    // The result of the call is not looked at; the answer is the status word in the packet.
    Call(DRV_READ_CAPTURED, nullptr, 0, record.data(), record.size());
    return packet.GetStatus();
}

bool CDriverChannel::SetOrvelMode(bool on) {
    return Call(on ? DRV_ORVEL_MODE_ON : DRV_ORVEL_MODE_OFF).ok;
}

// Asks the driver again and again: from tick 100 with a count of 20 it returns once the counter
// reads 120 or more. A failed call ends the wait.
bool CDriverChannel::WaitTicks(uint32_t count) {
    uint8_t buffer[4];
    IoResult result = Call(DRV_READ_TICKS, nullptr, 0, buffer, sizeof buffer);
    if (!result.ok)
        return false;
    uint32_t last = driverproto::GetU32(buffer);
    const uint32_t target = last + count;  // unsigned wrap-around is intended
    while (target > last) {
        KeepAlive();
        result = Call(DRV_READ_TICKS, nullptr, 0, buffer, sizeof buffer);
        if (!result.ok)
            break;
        last = driverproto::GetU32(buffer);
    }
    return result.ok;
}

uint32_t CDriverChannel::ReadLinkStatus() {
    uint8_t status[4] = {0, 0, 0, 0};
    if (!Call(DRV_READ_LINK_STATUS, nullptr, 0, status, sizeof status).ok)
        return 0;
    // The second call's bytes are not used, but its failure turns the result into 0.
    uint8_t after[4] = {0, 0, 0, 0};
    if (!Call(DRV_AFTER_LINK_STATUS, nullptr, 0, after, sizeof after).ok)
        return 0;
    return driverproto::GetU32(status);
}

}  // namespace orvel

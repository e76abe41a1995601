/*
 * Turns control codes, line events and timer calls into actions on one serial line. Handle
 * dispatches each code and may postpone its answer; bytes to send pass through one transmit queue
 * that Pump drains, and bytes read go through the receiver, which calls OnFrame to hand a frame to
 * the router or, failing that, the capture buffer. A client selects a port before it configures or
 * starts it; its frames are sent and received bytes are used only after the start. When the line
 * fails, Vanish closes it but keeps those choices, and OnTimer reopens it with them.
 */
#include "DriverCore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DriverSocketProtocol.h"
#include "LinkPacket.h"
#include "PortDevice.h"

namespace orvel {
namespace {

using driverproto::GetU32;
using driverproto::PutU32;

DriverReply Failed(uint32_t systemError) {
    DriverReply reply;
    reply.ok = false;
    reply.systemError = systemError;
    return reply;
}

DriverReply Word(uint32_t value) {
    DriverReply reply;
    PutU32(reply.output.data(), value);
    reply.outputLength = 4;
    return reply;
}

DriverReply Byte(uint8_t value) {
    DriverReply reply;
    reply.output[0] = value;
    reply.outputLength = 1;
    return reply;
}

}  // namespace

DriverCore::DriverCore(SerialLine& line, Clock& clock, PortMap ports, ByteTrace* trace)
    : m_line(line),
      m_clock(clock),
      m_ports(std::move(ports)),
      m_trace(trace),
      m_startMs(clock.NowMs()) {}

// Milliseconds since construction, cut to 32 bits, so the count wraps to 0 after 2^32 ms.
uint32_t DriverCore::Ticks() const {
    return static_cast<uint32_t>(m_clock.NowMs() - m_startMs);
}

uint32_t DriverCore::LinkStatus() const {
    uint32_t status = m_latched;
    if (m_started && m_line.IsOpen())
        status |= STATUS_STARTED;
    if (m_lastByteMs && m_clock.NowMs() - *m_lastByteMs < kActivityWindowMs) {
        status |= STATUS_ACTIVITY;
    }
    // The count saturates at 0xFFFF, so the shift loses nothing: 3 frames on a started line with
    // recent bytes give 0x00030003.
    status |= m_framesSinceStatus << 16;
    return status;
}

void DriverCore::OnClientConnected() {
    m_lastTicksRead.reset();
    m_lastKeepAliveMs = m_clock.NowMs();
    m_latched = 0;
    m_framesSinceStatus = 0;
}

void DriverCore::OnClientDisconnected() {
    ReleasePort();
    m_lastTicksRead.reset();
}

// Every path that postpones is guarded by mayWait, so a call without it gets an answer. A
// postponed send has left nothing queued and a postponed read has taken nothing, which lets the
// same request be handed in again.
DriverOutcome DriverCore::Handle(uint32_t code, const uint8_t* input, size_t inputLength,
                                 size_t outputLength, bool mayWait) {
    DriverOutcome outcome;
    DriverReply& reply = outcome.reply;
    const uint64_t now = m_clock.NowMs();
    switch (code) {
        case DRV_SEND_FRAME:
            if (mayWait && inputLength >= CLinkPacket::kRecordSize) {
                // A request to a node that still owes the reply to an abandoned request waits
                // until that reply came (or was given up), so it cannot pass for this one's.
                const uint8_t destination = input[CLinkPacket::kFrameOffset + 1];
                if (!m_router.MayHandOver(destination, now)) {
                    outcome.answered = false;
                    outcome.retryAtMs = m_router.HeldUntil(destination, now);
                    return outcome;
                }
            }
            reply = SendFrame(input, inputLength);
            if (mayWait && reply.ok &&
                GetU32(reply.output.data() + CLinkPacket::kStatusOffset) == LINK_NOT_ACCEPTED) {
                // The sender asks again at once: let it wait a tick instead of spinning.
                outcome.answered = false;
                outcome.retryAtMs = now + 1;
                return outcome;
            }
            break;
        case DRV_SELECT_PORT:
            reply = SelectPort(input, inputLength);
            break;
        case DRV_CONFIGURE:
            reply = Configure(inputLength);
            break;
        case DRV_CLOSE_PORT:
            ReleasePort();
            break;
        case DRV_START:
            reply = Start();
            break;
        case DRV_READ_CAPTURED:
            reply = ReadRecord(m_capture.Pop());
            break;
        case DRV_ORVEL_MODE_ON:
        case DRV_ORVEL_MODE_OFF:
            reply = SetOrvelMode(code == DRV_ORVEL_MODE_ON);
            break;
        case DRV_READ_REPLY:
            if (!m_router.HasReply() && m_router.Pending() && m_line.IsOpen() && mayWait) {
                // The reply may be on its way: give it up to one tick.
                outcome.answered = false;
                outcome.retryAtMs = now + 1;
                return outcome;
            }
            reply = ReadRecord(m_router.TakeReply());
            break;
        case DRV_READ_TICKS: {
            const uint32_t ticks = Ticks();
            // An empty m_lastTicksRead never equals a tick, so a client's first read answers at
            // once. With a start at 1000 and tick 25 already read, the retry is set for 1026.
            if (mayWait && m_lastTicksRead == ticks) {
                outcome.answered = false;
                outcome.retryAtMs = m_startMs + ticks + 1;
                return outcome;
            }
            m_lastTicksRead = ticks;
            reply = Word(ticks);
            break;
        }
        case DRV_KEEP_ALIVE:
            m_lastKeepAliveMs = now;
            reply = Word(static_cast<uint32_t>(m_capture.Pushed()));
            break;
        case DRV_ABANDON:
            if (m_router.Pending() && m_trace)
                m_trace->Timeout();
            m_router.Abandon(now);
            break;
        case DRV_READ_LINK_STATUS:
            reply = Word(LinkStatus());
            break;
        case DRV_AFTER_LINK_STATUS:
            reply = Word(static_cast<uint32_t>(m_capture.Dropped()));
            // Reading the status (the case above) clears nothing; the latched bits and the frame
            // count last until this code or a new client resets them.
            m_latched = 0;
            m_framesSinceStatus = 0;
            break;
        default:
            reply = Failed(EINVAL);
            break;
    }
    // The reply is cut to the room the client offered; ok and systemError are unaffected.
    reply.outputLength = std::min(reply.outputLength, outputLength);
    return outcome;
}

DriverReply DriverCore::SendFrame(const uint8_t* input, size_t inputLength) {
    if (inputLength < CLinkPacket::kRecordSize)
        return Failed(EINVAL);
    const uint8_t* frame = input + CLinkPacket::kFrameOffset;
    if ((frame[0] & 0x0F) != 4)
        return Failed(EINVAL);

    DriverReply reply;
    std::memcpy(reply.output.data(), input, CLinkPacket::kRecordSize);
    reply.outputLength = CLinkPacket::kRecordSize;
    uint32_t status = LINK_NOT_ACCEPTED;
    // The queue must be empty, so a client frame never waits behind another. The router is asked
    // here again because Handle skips its own check when it may not wait.
    if (m_started && m_line.IsOpen() && m_transmitLength == 0 &&
        m_router.MayHandOver(frame[1], m_clock.NowMs())) {
        Transmit(frame, CLinkPacket::FrameLengthFromHeader(frame[0]));
        // A line that failed on this write has not taken the frame.
        if (m_line.IsOpen()) {
            // A reply to an earlier request that nobody read must not pass for this one's.
            m_router.RequestSent(frame[1]);
            // LINK_OK means the line was still open after Pump ran; part of the frame may remain
            // queued until the line is writable.
            status = LINK_OK;
        }
    }
    PutU32(reply.output.data() + CLinkPacket::kStatusOffset, status);
    return reply;
}

DriverReply DriverCore::SelectPort(const uint8_t* input, size_t inputLength) {
    if (m_selected)
        return Byte(SELECT_IN_USE);
    std::string name;
    // The name ends at a zero byte or after four characters, so "COM1" needs no terminator.
    for (size_t i = 0; i < std::min<size_t>(inputLength, 4) && input[i] != 0; ++i) {
        name += static_cast<char>(input[i]);
    }
    const std::optional<std::string> path = m_ports.PathFor(name);
    if (!path || path->empty())
        return Byte(SELECT_BAD_NAME);
    const int error = m_line.Open(*path);
    if (error == EBUSY)
        return Byte(SELECT_IN_USE);
    if (error != 0)
        return Failed(static_cast<uint32_t>(error));
    m_selected = true;
    m_path = *path;
    m_configured = false;
    m_started = false;
    m_transmitLength = 0;
    ClearTraffic();
    return Byte(SELECT_OK);
}

DriverReply DriverCore::Configure(size_t inputLength) {
    if (!m_selected)
        return Failed(EBADF);
    if (inputLength < 1)
        return Failed(EINVAL);
    if (m_line.IsOpen()) {
        if (const int error = m_line.Configure(); error != 0) {
            return Failed(static_cast<uint32_t>(error));
        }
    }
    // A line that is away right now is configured when it comes back.
    m_configured = true;
    return Byte(0);
}

DriverReply DriverCore::Start() {
    if (!m_selected)
        return Failed(EBADF);
    m_started = true;
    // Frames, partial input and reply state from before the start are dropped, so reading begins
    // with traffic that came later.
    ClearTraffic();
    return DriverReply{};
}

DriverReply DriverCore::SetOrvelMode(bool on) {
    if (!m_selected)
        return Failed(EBADF);
    if (m_line.IsOpen()) {
        // Room for the longest frame is checked first, so this path never makes
        // QueueOrvelModeFrame throw away queued bytes. On EAGAIN the mode stays as it was.
        if (m_transmitLength + BusFrame::kMaxBytes > kTransmitCapacity)
            return Failed(EAGAIN);
        QueueOrvelModeFrame(on);
    }
    // With the line away only the wish is kept; OnTimer sends the mode frame after reopening.
    m_orvelMode = on;
    if (on)
        m_lastKeepAliveMs = m_clock.NowMs();
    return DriverReply{};
}

DriverReply DriverCore::ReadRecord(std::optional<BusFrame> frame) {
    DriverReply reply;
    reply.outputLength = CLinkPacket::kRecordSize;
    uint8_t* record = reply.output.data();
    if (frame) {
        PutU32(record + CLinkPacket::kStatusOffset, LINK_OK);
        std::memcpy(record + CLinkPacket::kFrameOffset, frame->bytes.data(), frame->length);
        PutU32(record + CLinkPacket::kLengthOffset, frame->length);
    } else {
        PutU32(record + CLinkPacket::kStatusOffset, LINK_NOT_ACCEPTED);
    }
    return reply;
}

void DriverCore::OnFrame(const BusFrame& frame) {
    if (m_framesSinceStatus < 0xFFFF)
        ++m_framesSinceStatus;
    if (m_router.Route(frame, m_clock.NowMs()))
        return;
    // Tested before Push: afterwards a size of 64 could also mean that the last free slot was just
    // filled.
    if (m_capture.Size() == CaptureBuffer::kCapacity)
        m_latched |= STATUS_OVERFLOW;  // the oldest frame gives way to this one
    m_capture.Push(frame);
}

bool DriverCore::Transmit(const uint8_t* bytes, size_t count) {
    // All or nothing: with 120 bytes waiting, 8 more fit and 9 are refused, so the queue never
    // holds a frame cut off at its end.
    if (m_transmitLength + count > kTransmitCapacity)
        return false;
    std::memcpy(m_transmit.data() + m_transmitLength, bytes, count);
    m_transmitLength += count;
    Pump();
    return true;
}

void DriverCore::Pump() {
    while (m_transmitLength > 0 && m_line.IsOpen()) {
        const long written = m_line.Write(m_transmit.data(), m_transmitLength);
        if (written < 0) {
            Vanish();
            return;
        }
        if (written == 0)
            return;  // the line is full: go on when it is writable
        const size_t count = static_cast<size_t>(written);
        if (m_trace)
            m_trace->Bytes(ByteTrace::Direction::Transmit, m_transmit.data(), count);
        // After a partial write the rest moves to the front: of 9 bytes with 4 taken, 5 stay for
        // the next round.
        std::memmove(m_transmit.data(), m_transmit.data() + count, m_transmitLength - count);
        m_transmitLength -= count;
    }
}

void DriverCore::QueueOrvelModeFrame(bool on) {
    const BusFrame frame = OrvelModeFrame(on);
    if (!Transmit(frame.bytes.data(), frame.length)) {
        // Only a line that takes nothing for a long time fills the queue; the mode frame is
        // worth more than what is stuck in front of it.
        m_transmitLength = 0;
        Transmit(frame.bytes.data(), frame.length);
    }
}

void DriverCore::OnLineWritable() {
    Pump();
}

void DriverCore::OnLineReadable(bool hangUp) {
    if (!m_line.IsOpen())
        return;
    uint8_t buffer[256];
    bool gotBytes = false;
    // Bounded so that a line that never runs dry cannot starve the client.
    for (int round = 0; round < 16; ++round) {
        const long count = m_line.Read(buffer, sizeof buffer);
        if (count < 0) {
            Vanish();
            return;
        }
        if (count == 0)
            break;
        gotBytes = true;
        if (!m_started)
            continue;  // bytes before start are not the bus traffic asked for
        const uint64_t now = m_clock.NowMs();
        m_lastByteMs = now;
        const size_t n = static_cast<size_t>(count);
        if (m_trace)
            m_trace->Bytes(ByteTrace::Direction::Receive, buffer, n);
        m_receiver.FeedRead(buffer, n, now, *this);
    }
    // After a hang-up, data that was still readable is used first; the line is given up by a later
    // call that finds nothing.
    if (hangUp && !gotBytes) {
        Vanish();
        return;
    }
    LatchReceiverErrors();
}

void DriverCore::LatchReceiverErrors() {
    const FrameReceiver::Counters& counters = m_receiver.GetCounters();
    // The totals are compared with the sum last seen, so a bit the client has cleared stays clear
    // until new errors arrive: 5 garbage bytes and 2 bad frames after a sum of 5 latch it again.
    if (const uint64_t bad = counters.garbageBytes + counters.badFrames; bad != m_badSeen) {
        m_badSeen = bad;
        m_latched |= STATUS_BAD_INPUT;
    }
}

void DriverCore::OnTimer() {
    const uint64_t now = m_clock.NowMs();
    // The loop reads the line before it calls here, so a partial frame past its deadline
    // means the line really fell silent (not that the loop read late).
    if (m_receiver.InFrame()) {
        m_receiver.CheckGap(now, *this);
        LatchReceiverErrors();
    }
    // A keep-alive at 10000 expires at 13000. This runs before the reopening below, so an expired
    // mode is not sent to a line that just came back.
    if (m_orvelMode && now >= m_lastKeepAliveMs + kWatchdogMs) {
        // The client stopped keeping the link alive: give the bus back to the units.
        m_orvelMode = false;
        if (m_line.IsOpen())
            QueueOrvelModeFrame(false);
    }
    if (m_selected && !m_line.IsOpen() && now >= m_reopenAtMs) {
        // Configuration is repeated only if the client had asked for it. If it fails, the line
        // just opened is closed again so that the next try starts from Open.
        if (m_line.Open(m_path) != 0 || (m_configured && m_line.Configure() != 0)) {
            m_line.Close(0);
            m_reopenAtMs = now + kReopenPeriodMs;
            return;
        }
        m_receiver.Reset();
        if (m_orvelMode)
            QueueOrvelModeFrame(true);
    }
}

// The conditions mirror those in OnTimer; a timer added there needs its deadline here, or the loop
// would not wake for it.
uint64_t DriverCore::NextTimerMs() const {
    uint64_t next = UINT64_MAX;
    if (m_receiver.InFrame())
        next = std::min(next, m_receiver.GapDeadlineMs());
    if (m_orvelMode)
        next = std::min(next, m_lastKeepAliveMs + kWatchdogMs);
    if (m_selected && !m_line.IsOpen())
        next = std::min(next, m_reopenAtMs);
    return next;
}

void DriverCore::ReleasePort() {
    // The mode frame has to go out before Close, and Close gets 100 ms to drain; what still sits
    // in m_transmit afterwards is discarded.
    if (m_selected && m_orvelMode && m_line.IsOpen())
        QueueOrvelModeFrame(false);
    m_orvelMode = false;
    m_line.Close(kCloseDrainMs);
    m_selected = false;
    m_path.clear();
    m_configured = false;
    m_started = false;
    m_transmitLength = 0;
    ClearTraffic();
}

// Selection, path, the configured and started flags and orvel mode are kept, since OnTimer needs
// them to restore the line. Queued bytes and the partial frame go, so that nothing stale is joined
// to traffic after the reopening.
void DriverCore::Vanish() {
    m_line.Close(0);
    m_latched |= STATUS_VANISHED;
    m_transmitLength = 0;
    m_receiver.Reset();
    m_reopenAtMs = m_clock.NowMs() + kReopenPeriodMs;
}

void DriverCore::ClearTraffic() {
    m_capture.Clear();
    m_router.Reset();
    m_receiver.Reset();
}

}  // namespace orvel

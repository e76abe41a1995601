/*
 * Stands in for the port driver by answering control codes from scripted state and a virtual
 * clock. Each call is logged first, then checked against the scripted failures, then answered in
 * the switch, and the clock moves last. Sending a frame stores the responder's reply, which a
 * later DRV_READ_REPLY picks up once it is due. Captured frames wait in a separate queue filled by
 * Capture or by selecting a port. One mutex guards the calls that touch the queues and logs.
 */
#include "ScriptedPortDevice.h"

#include <cstring>

#include "DriverSocketProtocol.h"

namespace orvel::testing {

std::vector<uint8_t> MakeFrame(uint8_t destination, uint8_t source,
                               const std::vector<uint8_t>& data) {
    std::vector<uint8_t> frame;
    // The high nibble holds the data count, so data must stay within 15 bytes; 16 would shift out
    // of the byte. Two data bytes give 0x24 and a frame of 6 bytes.
    frame.push_back(static_cast<uint8_t>((data.size() << 4) | 4));
    frame.push_back(destination);
    frame.push_back(source);
    frame.insert(frame.end(), data.begin(), data.end());
    // The checksum covers everything before it: 24 C1 C0 3F 7A adds up to 0x25E, so 0x5E is
    // appended.
    frame.push_back(FrameChecksum(frame.data(), frame.size()));
    return frame;
}

// The length field comes from the vector's size, not from the header byte, so a test can deliver a
// frame whose two lengths disagree.
CLinkPacket DeliveredFrame(const std::vector<uint8_t>& frameBytes) {
    return CLinkPacket::Delivered(frameBytes.data(), frameBytes.size());
}

void ScriptedPortDevice::Capture(const std::vector<uint8_t>& frameBytes) {
    std::lock_guard lock(m_mutex);
    m_captured.push_back(DeliveredFrame(frameBytes));
}

// Replaces any frames set for that port. They are read at the moment of selection, so this must be
// called before the port is selected.
void ScriptedPortDevice::SetPortFrames(const std::string& port,
                                       std::vector<std::vector<uint8_t>> frames) {
    std::lock_guard lock(m_mutex);
    m_portFrames[port] = std::move(frames);
}

std::string ScriptedPortDevice::SelectedPort() {
    std::lock_guard lock(m_mutex);
    return m_selectedPort;
}

std::vector<uint32_t> ScriptedPortDevice::Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Calls that were scripted to fail count too, since logging comes before the failure check.
size_t ScriptedPortDevice::CountCalls(uint32_t code) {
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (uint32_t c : m_calls)
        n += c == code ? 1 : 0;
    return n;
}

std::vector<CLinkPacket> ScriptedPortDevice::SentFrames() {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

IoResult ScriptedPortDevice::IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                                       size_t outLength) {
    std::unique_lock lock(m_mutex);
    m_calls.push_back(code);
    IoResult result;
    // A failing code leaves the output buffer and the rest of the script untouched, but still
    // costs its time on the clock.
    if (auto it = m_failing.find(code); it != m_failing.end()) {
        result.systemError = it->second;
        lock.unlock();
        if (m_callCostMs > 0)
            m_clock.Advance(m_callCostMs);
        return result;
    }
    result.ok = true;
    auto writeRecord = [&](const CLinkPacket& packet) {
        const size_t n =
            outLength < CLinkPacket::kRecordSize ? outLength : CLinkPacket::kRecordSize;
        std::memcpy(out, packet.GetRecord().data(), n);
        result.outLength = n;
    };
    // The call itself still succeeds; only the status word in the record tells the caller that
    // there was no frame.
    auto notDelivered = [&] {
        CLinkPacket empty = CLinkPacket::ReceiveBuffer();
        empty.SetStatus(LINK_NOT_ACCEPTED);
        writeRecord(empty);
    };
    uint64_t advance = m_callCostMs;
    switch (code) {
        case DRV_SEND_FRAME: {
            CLinkPacket request = CLinkPacket::ReceiveBuffer();
            std::memcpy(request.GetRecord().data(), in,
                        inLength < CLinkPacket::kRecordSize ? inLength : CLinkPacket::kRecordSize);
            if (m_neverAccept) {
                request.SetStatus(LINK_NOT_ACCEPTED);
                // A refusal takes at least 1 ms, so a caller that retries until a deadline on the
                // virtual clock does reach it.
                if (advance == 0)
                    advance = 1;
            } else {
                request.SetStatus(LINK_OK);
                m_sent.push_back(request);
                if (m_responder) {
                    // The responder runs with the mutex held and must not call back into this
                    // device. Its result replaces any earlier pending reply, even when it returns
                    // none. With the default delay of 5, a frame sent at 100 has its reply
                    // readable from 105 on.
                    m_pendingReply = m_responder(request);
                    m_replyDueMs = m_clock.NowMs() + m_replyDelayMs;
                }
            }
            writeRecord(request);
            break;
        }
        case DRV_SELECT_PORT:
            // The name is taken as raw bytes of the given length, without a terminator, and must
            // match the key given to SetPortFrames exactly.
            m_selectedPort.assign(static_cast<const char*>(in), inLength);
            if (auto it = m_portFrames.find(m_selectedPort); it != m_portFrames.end()) {
                // Frames are queued again on every selection of the port, whatever m_selectReply
                // answers.
                for (const auto& frame : it->second)
                    m_captured.push_back(DeliveredFrame(frame));
            }
            if (outLength >= 1) {
                static_cast<uint8_t*>(out)[0] = m_selectReply;
                result.outLength = 1;
            }
            break;
        case DRV_CONFIGURE:
            if (outLength >= 1)
                static_cast<uint8_t*>(out)[0] = 0;
            break;
        case DRV_READ_CAPTURED:
            if (m_captured.empty()) {
                notDelivered();
            } else {
                writeRecord(m_captured.front());
                m_captured.pop_front();
            }
            break;
        case DRV_READ_REPLY:
            // Reading too early keeps the reply pending; a successful read consumes it, so it is
            // delivered once.
            if (m_pendingReply && m_clock.NowMs() >= m_replyDueMs) {
                writeRecord(DeliveredFrame(*m_pendingReply));
                m_pendingReply.reset();
            } else {
                notDelivered();
            }
            break;
        case DRV_READ_TICKS: {
            // A tick read waits for the next tick.
            if (advance == 0)
                advance = 1;
            // Reports the time the clock will show after this call. The 32-bit sum wraps, which
            // lets a test cross the counter's overflow: at time 0 with offset 0xFFFFFFFF the first
            // read gives 0.
            const uint32_t ticks = static_cast<uint32_t>(m_clock.NowMs() + advance) + m_tickOffset;
            if (outLength >= 4) {
                driverproto::PutU32(static_cast<uint8_t*>(out), ticks);
                result.outLength = 4;
            }
            break;
        }
        case DRV_ABANDON:
            m_pendingReply.reset();
            break;
        case DRV_KEEP_ALIVE:
        case DRV_READ_LINK_STATUS:
        case DRV_AFTER_LINK_STATUS:
            if (outLength >= 4) {
                driverproto::PutU32(static_cast<uint8_t*>(out),
                                    code == DRV_READ_LINK_STATUS ? 1 : 0);
                result.outLength = 4;
            }
            break;
        // Codes without a case, such as DRV_START or DRV_CLOSE_PORT, succeed and write nothing.
        default:
            break;
    }
    // The mutex is released before the clock moves, so another thread can use the device while
    // time advances.
    lock.unlock();
    if (advance > 0)
        m_clock.Advance(advance);
    return result;
}

}  // namespace orvel::testing

#pragma once
// In-process port driver for tests: answers every control code from a script, keeps its tick
// counter on a virtual clock and records every call.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Clock.h"
#include "LinkPacket.h"
#include "PortDevice.h"

namespace orvel::testing {

// Frame bytes -> a packet whose record says "delivered" (status 0, length from the header).
CLinkPacket DeliveredFrame(const std::vector<uint8_t>& frameBytes);
// A correct reply frame (checksum computed) from addresses and data.
std::vector<uint8_t> MakeFrame(uint8_t destination, uint8_t source,
                               const std::vector<uint8_t>& data);

class ScriptedPortDevice final : public PortDevice {
public:
    // Called with each frame the driver takes; returns the reply frame, if any.
    using Responder = std::function<std::optional<std::vector<uint8_t>>(const CLinkPacket&)>;

    explicit ScriptedPortDevice(VirtualClock& clock) : m_clock(clock) {}

    IoResult IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength) override;

    // Script.
    void SetResponder(Responder responder) { m_responder = std::move(responder); }
    void SetReplyDelayMs(uint64_t ms) { m_replyDelayMs = ms; }
    void SetNeverAccept(bool never) { m_neverAccept = never; }
    void SetSelectReply(uint8_t value) { m_selectReply = value; }
    void FailCode(uint32_t code, uint32_t systemError) { m_failing[code] = systemError; }
    void SetTickOffset(uint32_t offset) { m_tickOffset = offset; }
    void SetCallCostMs(uint64_t ms) { m_callCostMs = ms; }
    void Capture(const std::vector<uint8_t>& frameBytes);
    // Frames that appear in the capture buffer once the driver selects the named port.
    void SetPortFrames(const std::string& port, std::vector<std::vector<uint8_t>> frames);
    std::string SelectedPort();

    // Observations.
    std::vector<uint32_t> Calls();
    size_t CountCalls(uint32_t code);
    std::vector<CLinkPacket> SentFrames();

private:
    VirtualClock& m_clock;
    std::mutex m_mutex;
    Responder m_responder;
    uint64_t m_replyDelayMs = 5;
    bool m_neverAccept = false;
    uint8_t m_selectReply = 0;
    uint32_t m_tickOffset = 0;
    uint64_t m_callCostMs = 0;
    std::map<uint32_t, uint32_t> m_failing;
    std::deque<CLinkPacket> m_captured;
    std::map<std::string, std::vector<std::vector<uint8_t>>> m_portFrames;
    std::string m_selectedPort;
    std::optional<std::vector<uint8_t>> m_pendingReply;
    uint64_t m_replyDueMs = 0;
    std::vector<uint32_t> m_calls;
    std::vector<CLinkPacket> m_sent;
};

// Hands calls on to a device that the test keeps, so it can be inspected after the channel
// has dropped its handle.
class ForwardingDevice final : public PortDevice {
public:
    explicit ForwardingDevice(std::shared_ptr<PortDevice> target) : m_target(std::move(target)) {}
    IoResult IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength) override {
        return m_target->IoControl(code, in, inLength, out, outLength);
    }

private:
    std::shared_ptr<PortDevice> m_target;
};

}  // namespace orvel::testing

#pragma once
// A simulated bus in virtual time with the program's real driver channel on it.

#include <gtest/gtest.h>

#include <vector>

#include "DriverChannel.h"
#include "InProcessPort.h"

namespace orvel::sim::testing {

struct BusFixture {
    explicit BusFixture(const SimConfig& config)
        : bus(config, clock), channel(bus.Opener(), InProcessBus::Probe(), clock, messages) {}
    ~BusFixture() { channel.Close(false, true); }

    // One request/reply exchange from the program (0xC1).
    uint32_t Send(uint8_t destination, const std::vector<uint8_t>& data, CLinkPacket& reply,
                  uint32_t timeoutMs = 500) {
        CLinkPacket request(destination, 0xC1, data.data(), data.size(), 0);
        reply = CLinkPacket::ReceiveBuffer();
        return channel.Transact(request, reply, timeoutMs);
    }
    uint32_t Send(uint8_t destination, const std::vector<uint8_t>& data) {
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        return Send(destination, data, reply);
    }
    // Reply data bytes 0..n-1 of an exchange that must succeed.
    std::vector<uint8_t> Ask(uint8_t destination, const std::vector<uint8_t>& data) {
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        EXPECT_EQ(Send(destination, data, reply), LINK_OK);
        const size_t n = CLinkPacket::FrameLengthFromHeader(reply.GetFrame()[0]) - 4;
        return std::vector<uint8_t>(reply.GetFrame() + 3, reply.GetFrame() + 3 + n);
    }
    uint64_t NowUs() { return clock.NowMs() * 1000; }

    VirtualClock clock;
    ScriptedMessages messages;
    InProcessBus bus;
    CDriverChannel channel;
};

}  // namespace orvel::sim::testing

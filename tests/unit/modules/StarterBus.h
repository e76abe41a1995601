#pragma once
// A control unit with a remote start module on the simulated bus, in virtual time, reached
// through the program's real driver channel; the memory objects of both, and a sender that
// records every request the starter screens make.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CommandSender.h"
#include "Control.h"
#include "EEPROMClass.h"
#include "SimFixture.h"
#include "UnitLink.h"

namespace orvel::startertest {

// The link of the memory objects and the sender of the screens, over the driver channel.
class ChannelLink final : public UnitLink, public CommandSender {
public:
    struct Request {
        uint8_t destination;
        std::vector<uint8_t> data;
    };

    explicit ChannelLink(CDriverChannel& channel) : m_channel(channel) {}
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override {
        const size_t length = request.GetFrame()[0] >> 4;
        requests.push_back(
            {request.GetDestination(),
             std::vector<uint8_t>(request.GetFrame() + 3, request.GetFrame() + 3 + length)});
        return m_channel.Transact(request, reply, timeoutMs);
    }
    bool WaitTicks(uint32_t count) override { return m_channel.WaitTicks(count); }

    // Requests to destination whose data start with op, item.
    int Count(uint8_t destination, uint8_t op, uint8_t item) const {
        int n = 0;
        for (const Request& r : requests) {
            if (r.destination == destination && r.data.size() >= 2 && r.data[0] == op &&
                r.data[1] == item)
                ++n;
        }
        return n;
    }

    std::vector<Request> requests;

private:
    CDriverChannel& m_channel;
};

struct StarterBus {
    static sim::SimConfig Config() {
        sim::SimConfig config;
        std::string error;
        EXPECT_TRUE(sim::ResolveSystem("KHQ", "", config, error)) << error;
        config.starter = true;
        return config;
    }

    StarterBus() : f(Config()), link(f.channel) {
        EXPECT_TRUE(f.channel.Open("COM1"));
        EXPECT_TRUE(f.channel.SetOrvelMode(true));
        MemoryServices services;
        services.link = &link;
        services.clock = &f.clock;
        services.messages = &f.messages;
        module = std::make_unique<CModuleEEPROMClass>(services, 12);
        unit = CreateEEPROMClass(f.bus.With([](sim::SimBus& b) { return b.Unit().EcuType(); }),
                                 services);
        EXPECT_TRUE(unit->Upload());
        link.requests.clear();
    }

    // Runs a control command of the simulator; the answer must end in "ok".
    void Sim(const std::string& command) {
        const std::string answer = f.bus.With([&](sim::SimBus& b) {
            sim::ControlInterpreter control(b, "");
            return control.Execute(command, f.NowUs());
        });
        EXPECT_NE(answer.find("ok"), std::string::npos) << command << ": " << answer;
    }
    std::vector<uint16_t> ModuleWords() {
        return f.bus.With([](sim::SimBus& b) { return b.Starter()->Memory().Words(); });
    }
    void SetModuleWord(size_t index, uint16_t value) {
        f.bus.With([&](sim::SimBus& b) { b.Starter()->Memory().SetWord(index, value); });
    }
    uint16_t UnitWord(size_t index) {
        return f.bus.With([&](sim::SimBus& b) { return b.Unit().Memory().Word(index); });
    }
    template <class F>
    auto Vehicle(F&& change) {
        return f.bus.With([&](sim::SimBus& b) { return change(b.GetVehicle()); });
    }

    sim::testing::BusFixture f;
    ChannelLink link;
    std::unique_ptr<CModuleEEPROMClass> module;
    std::unique_ptr<CBaseEEPROMClass> unit;
};

}  // namespace orvel::startertest

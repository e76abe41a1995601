#pragma once
// The module screens' cores on the simulated bus in virtual time: the program's real driver
// channel on the in-process simulator, with the command path and the memory link the screens
// use.

#include "CommandSender.h"
#include "Control.h"
#include "SimFixture.h"
#include "SimUnit.h"

namespace orvel::testing {

// The screens' command path over the driver channel.
class ChannelSender final : public CommandSender {
public:
    explicit ChannelSender(CDriverChannel& channel) : m_channel(channel) {}
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override {
        return m_channel.Transact(request, reply, timeoutMs);
    }

private:
    CDriverChannel& m_channel;
};

// A unit of the system `key` with the modules of `modules` (orvel-sim's --modules list).
inline sim::SimConfig BusConfig(const std::string& key, const std::string& modules) {
    sim::SimConfig config;
    std::string error;
    EXPECT_TRUE(sim::ResolveSystem(key, "", config, error)) << error;
    EXPECT_TRUE(sim::ParseModules(modules, config, error)) << error;
    return config;
}

// The simulator's bus opened by the program's channel, in orvel mode.
struct ModuleBus {
    explicit ModuleBus(const sim::SimConfig& config)
        : f(config), sender(f.channel), link(f.channel) {
        EXPECT_TRUE(f.channel.Open("COM1"));
        EXPECT_TRUE(f.channel.SetOrvelMode(true));
        services.link = &link;
        services.clock = &f.clock;
        services.messages = &f.messages;
    }
    // A control command to the simulator, as from its control interface.
    std::string Control(const std::string& line) {
        return f.bus.With([&](sim::SimBus& bus) {
            sim::ControlInterpreter control(bus, "");
            return control.Execute(line, f.NowUs());
        });
    }

    sim::testing::BusFixture f;
    ChannelSender sender;
    RecordingLink link;  // the memory classes' link
    MemoryServices services;
};

}  // namespace orvel::testing

#pragma once
// A unit of a system of the identification table on the simulated bus, in process and in
// virtual time, with the program's driver channel and the unit's memory class on top, and a
// record of every request the program sent. The siren and the voice module are fitted.

#include <memory>
#include <string>
#include <vector>

#include "DriverChannel.h"
#include "EEPROMClass.h"
#include "FactoryImage.h"
#include "InProcessPort.h"
#include "SystemTable.h"

namespace orvel::testing {

// The program's command path over a driver channel, recording each request (destination and
// data bytes) and each tick wait.
class RecordingLink final : public UnitLink {
public:
    explicit RecordingLink(CDriverChannel& channel) : m_channel(channel) {}
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override {
        const uint8_t* frame = request.GetFrame();
        Entry entry{request.GetDestination(),
                    std::vector<uint8_t>(frame + 3, frame + 3 + (frame[0] >> 4)), 0};
        log.push_back(entry);
        if (failing)
            return LINK_TIMEOUT;
        return m_channel.Transact(request, reply, timeoutMs);
    }
    bool WaitTicks(uint32_t count) override {
        log.push_back({0, {}, count});
        return failing ? false : m_channel.WaitTicks(count);
    }

    struct Entry {
        uint8_t destination;  // 0 for a tick wait
        std::vector<uint8_t> data;
        uint32_t ticks;
        bool operator==(const Entry&) const = default;
    };
    // Requests other than the page protocol (address-set, page-read, page-write), in order.
    std::vector<Entry> Commands() const {
        std::vector<Entry> out;
        for (const Entry& e : log) {
            const bool page = e.data.size() >= 2 &&
                              ((e.data[0] == OP_SET && (e.data[1] == 0x40 || e.data[1] == 0x41)) ||
                               (e.data[0] == OP_QUERY && e.data[1] == 0x12));
            if (e.destination != 0 && !page)
                out.push_back(e);
        }
        return out;
    }
    // Whether the log holds these data bytes to this node.
    bool Sent(uint8_t destination, const std::vector<uint8_t>& data) const {
        for (const Entry& e : log) {
            if (e.destination == destination && e.data == data)
                return true;
        }
        return false;
    }

    std::vector<Entry> log;
    bool failing = false;  // every request times out and every wait fails

private:
    CDriverChannel& m_channel;
};

// The two checksum bytes of a Varro (type 1) image as the unit checks them: the high byte of
// word 62 is the complement of the bytes of words 57..61 and the low byte of word 62; the low
// byte of word 64 the complement of its high byte and the bytes of words 65..70. Empty when
// both hold, else which one does not.
inline std::string VarroChecksumFault(const std::vector<uint16_t>& w) {
    auto bytes = [](uint16_t word) { return (word & 0xFF) + (word >> 8); };
    unsigned b = w.at(62) & 0xFF;
    for (int k = 57; k <= 61; ++k)
        b += bytes(w.at(static_cast<size_t>(k)));
    unsigned a = w.at(64) >> 8;
    for (int k = 65; k <= 70; ++k)
        a += bytes(w.at(static_cast<size_t>(k)));
    std::string fault;
    if ((w[62] >> 8) != (~b & 0xFF))
        fault += "checksum B (word 62) is stale; ";
    if ((w[64] & 0xFF) != (~a & 0xFF))
        fault += "checksum A (word 64) is stale; ";
    return fault;
}

inline sim::SimConfig ConfigFor(const std::string& key) {
    const CSystemEntry* entry = SystemTable().Lookup(key);
    sim::SimConfig config;
    config.ecuType = entry->ecuType;
    config.image = sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry));
    config.serial = sim::FactorySerial(*entry, sim::RowIndexOf(*entry));
    config.siren = true;
    config.voice = true;
    return config;
}

struct SimUnit {
    explicit SimUnit(const std::string& key)
        : bus(ConfigFor(key), clock),
          channel(bus.Opener(), sim::InProcessBus::Probe(), clock, messages),
          link(channel) {
        ready = channel.Open("COM1") && channel.SetOrvelMode(true);
        services.link = &link;
        services.clock = &clock;
        services.messages = &messages;
        services.progress = &progress;
        eeprom = CreateEEPROMClass(SystemTable().Lookup(key)->ecuType, services);
        ready = ready && eeprom != nullptr && eeprom->Upload();
        voice = std::make_unique<CModuleEEPROMClass>(services, 8);
        voice->SetNode(NODE_VOICE);
        link.log.clear();
    }
    ~SimUnit() { channel.Close(false, true); }

    // The simulator's words of a node.
    std::vector<uint16_t> Words(uint8_t node = NODE_CONTROL_UNIT) {
        return bus.With([node](sim::SimBus& b) { return b.MemoryOf(node)->Words(); });
    }
    template <class F>
    auto Sim(F&& f) {
        return bus.With(std::forward<F>(f));
    }

    bool ready = false;  // the port is open and the unit's image was read
    VirtualClock clock;
    ScriptedMessages messages;
    NullProgress progress;
    sim::InProcessBus bus;
    CDriverChannel channel;
    RecordingLink link;
    MemoryServices services;
    std::unique_ptr<CBaseEEPROMClass> eeprom;
    std::unique_ptr<CModuleEEPROMClass> voice;
};

}  // namespace orvel::testing

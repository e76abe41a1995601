#pragma once
// The add-on modules of the simulated bus. Each answers the requests addressed to its node:
// the type/version query, its page protocol where it has a memory, and its own commands.
// Modules that report by themselves (remote start, pager) build their report here; the bus
// decides when it is sent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ControlUnit.h"
#include "Frame.h"
#include "PageMemory.h"
#include "Vehicle.h"

namespace orvel::sim {

// Page protocol shared by every module memory: address-set 3B 40 A, page-read 3C 12,
// page-write 3B 41 + 8 bytes. Returns the reply, or nullopt when the request is not a page
// command.
std::optional<ReplyData> HandlePageCommand(PageMemory& memory, const ReceivedFrame& request);

// Remote start module, node 0xB1, 12 words.
class StarterModule {
public:
    static constexpr size_t kWordCount = 12;
    static constexpr uint16_t kEngineOffCount = 0x6666;  // period count with no engine signal
    static constexpr uint32_t kIdleRpm = 800;

    explicit StarterModule(Vehicle& vehicle);
    PageMemory& Memory() { return m_memory; }
    const PageMemory& Memory() const { return m_memory; }

    std::optional<ReplyData> Handle(const ReceivedFrame& request, uint64_t nowUs);
    ReplyData StatusReply(uint64_t nowUs) const;  // 3F 10 + 7 bytes (a 13-byte frame)
    ReplyData Report(uint64_t nowUs) const;       // 3F 10 b, sent to the control unit

    uint8_t version = 0x05;  // bits 0..6 version, bit 7 "EV"
    uint8_t flashCode = 0;   // 0..7, shown in the reports
    bool aboveIdle = false;
    bool screenActive = false;  // between the screen-entry and screen-exit commands
    uint8_t learnResult = 0;    // 0 no code, 1 fail, 2 pass

    // Engine speed on the tachometer wire (the pulses the control unit counts, idle at
    // Vehicle::kIdleTach a second): a started engine, a cranking one, or "input tach" with the
    // engine running by key. 0 without a signal.
    uint32_t EngineRpm(uint64_t nowUs) const;
    // The engine runs (started by the module, or a tachometer signal while not cranking).
    bool EngineRunning(uint64_t nowUs) const;
    // Tachometer period count as the module measures it: 1 / (rpm x pulse factor x 1.45e-7),
    // kEngineOffCount without a signal.
    uint16_t PeriodCount(uint64_t nowUs) const;

private:
    Vehicle& m_vehicle;
    PageMemory m_memory;
};

// Voice module, node 0x91, 8 words.
class VoiceModule {
public:
    static constexpr size_t kWordCount = 8;
    VoiceModule();
    PageMemory& Memory() { return m_memory; }
    const PageMemory& Memory() const { return m_memory; }
    std::optional<ReplyData> Handle(const ReceivedFrame& request);

    uint8_t version = 0x03;
    uint8_t lastCommand = 0;  // 0x20 or 0x23
    uint8_t lastMessage = 0;

private:
    PageMemory m_memory;
};

// Window modules, node 0xA1, channels 1..N with 128 words each. A request that carries a
// channel byte is answered by that channel only; the page protocol (which carries none) goes to
// the channel addressed last.
class WindowModules {
public:
    static constexpr size_t kWordCount = 128;
    static constexpr size_t kMaxChannels = 15;

    explicit WindowModules(size_t channels);
    size_t Channels() const { return m_memories.size(); }
    PageMemory& Memory(size_t channel) { return m_memories.at(channel - 1); }
    const PageMemory& Memory(size_t channel) const { return m_memories.at(channel - 1); }
    size_t SelectedChannel() const { return m_selected; }

    std::optional<ReplyData> Handle(const ReceivedFrame& request);
    // A window switch pressed during switch programming: the modules report channel k.
    void PressSwitch(uint8_t channel) { m_reportedChannel = channel; }
    bool SwitchProgramming() const { return m_programming; }

    // What a module drives its window motor with, as the test commands set it.
    enum class WindowOutput { Stopped, RollingUp, RollingDown, AutoUp, AutoDown };
    WindowOutput Output(size_t channel) const { return m_outputs.at(channel - 1); }
    static const char* OutputName(WindowOutput output);

    uint8_t version = 0x02;
    uint8_t lastTest = 0;       // last test command (0x18..0x1D)
    uint8_t storedChannel = 0;  // channel of the last store-settings command

private:
    std::vector<PageMemory> m_memories;
    std::vector<WindowOutput> m_outputs;
    size_t m_selected = 1;
    bool m_programming = false;
    uint8_t m_reportedChannel = 0;
};

// Siren, node 0xD1: plays tones, test sounds and takes the alarm history hand-on.
class SirenModule {
public:
    std::optional<ReplyData> Handle(const ReceivedFrame& request);

    bool playing = false;
    uint8_t mode = 0;                  // last mode byte of 3B 10 (0 stop, 1 play, others)
    std::array<uint8_t, 6> tones{};    // tones of the last play command
    std::array<uint8_t, 4> history{};  // packed bytes of the last hand-on
    uint8_t version = 0x01;
};

// Pager, node 0xE1: reports its function bits and identity to the control unit.
class PagerModule {
public:
    std::optional<ReplyData> Handle(const ReceivedFrame& request);
    ReplyData Report() const;  // 3F 10 p2 p3 p4 p5

    uint8_t functions2 = 0x7F;  // p2: function buttons
    uint8_t functions3 = 0x07;  // p3: function buttons and sensor bits
    uint16_t id = 0x1234;       // four nibbles, shown as digits
    uint8_t version = 0x01;
};

// Default images of the module memories (what a module leaves the factory with).
std::vector<uint16_t> DefaultStarterImage();
std::vector<uint16_t> DefaultVoiceImage();
std::vector<uint16_t> DefaultWindowImage(size_t channel);

}  // namespace orvel::sim

#pragma once
// The simulated vehicle bus: the control unit and the fitted modules on one line.
//
// Bytes that reach the line from outside go through Receive (stamped with the time they
// arrived); frames addressed to a present node are answered after kReplyDelayUs. Everything the
// nodes send is queued on the line at the bus rate, one frame after the other: TakeOutput hands
// out each frame once its last byte is through. Advance runs the clock-driven part (status
// broadcasts and module reports while orvel mode is off, pulses ending, learning mode timing out).
//
// Faults are injected here, in one place: silent nodes, corrupt checksums, dropped or late
// replies, garbage bytes, an unplugged cable, a page of memory that reads as 0xFFFF.
//
// Not thread-safe: one owner drives it (the transport loop or the in-process port device).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ControlUnit.h"
#include "Frame.h"
#include "FrameReceiver.h"
#include "Modules.h"
#include "Replay.h"
#include "Vehicle.h"

namespace orvel::sim {

// Wire time of one byte (10 bit times at the bus rate), microseconds.
uint64_t ByteTimeUs();

struct SimConfig {
    int ecuType = 2;
    std::string serial;           // empty: keep the image's serial number
    std::vector<uint16_t> image;  // the control unit's 128 words; empty: all 0xFFFF
    std::array<uint8_t, 2> version{4, 1};
    bool starter = false;
    bool voice = false;
    size_t windowChannels = 0;
    bool siren = false;
    bool pager = false;
};

// A fault that strikes when a node's memory is about to read (or, as onWrite, write) one page:
// the action runs (once) before the node hears the page-read or page-write, so a late or
// dropped reply, or a pulled cable, hits exactly that page.
struct ReadTrigger {
    uint8_t node = 0;
    size_t page = 0;
    std::function<void(uint64_t nowUs)> action;
};

struct Faults {
    std::set<uint8_t> silentNodes;  // answer nothing and send nothing
    int corruptFrames = 0;          // the next frames sent carry a wrong checksum
    int dropReplies = 0;            // the next replies are not sent
    uint64_t lateReplyUs = 0;       // extra delay of replies ...
    int lateReplies = 0;            // ... for this many replies (-1: until cleared)
    uint64_t unpluggedUntilUs = 0;  // the line is dead until then
    std::optional<ReadTrigger> onRead;
    std::optional<ReadTrigger> onWrite;
};

class SimBus {
public:
    static constexpr uint64_t kReplyDelayUs = 2000;
    static constexpr uint64_t kBroadcastPeriodUs = 100000;
    static constexpr uint64_t kStarterReportPeriodUs = 500000;
    static constexpr uint64_t kPagerReportPeriodUs = 1000000;
    static constexpr uint64_t kOrvelModeTimeoutUs = 15000000;

    explicit SimBus(const SimConfig& config, uint64_t nowUs = 0);

    // Bytes heard on the line at nowUs.
    void Receive(const uint8_t* bytes, size_t count, uint64_t nowUs);
    // Runs everything that is due by nowUs.
    void Advance(uint64_t nowUs);
    // Bytes whose transmission has finished by nowUs, in order.
    std::vector<uint8_t> TakeOutput(uint64_t nowUs);
    // Time at which the next thing happens (a byte finishes, a reply or report is due).
    uint64_t NextEventUs() const;

    // Rebuilds the nodes (a different unit or set of modules); the vehicle is reset.
    void Reconfigure(const SimConfig& config, uint64_t nowUs);
    const SimConfig& Config() const { return m_config; }

    Vehicle& GetVehicle() { return m_vehicle; }
    ControlUnit& Unit() { return *m_unit; }
    StarterModule* Starter() { return m_starter.get(); }
    VoiceModule* Voice() { return m_voice.get(); }
    WindowModules* Windows() { return m_windows.get(); }
    SirenModule* Siren() { return m_siren.get(); }
    PagerModule* Pager() { return m_pager.get(); }
    // The memory of a node (0xC0, 0xB1, 0x91, or 0xA1 with its channel); null when absent.
    PageMemory* MemoryOf(uint8_t node, size_t channel = 1);

    bool OrvelMode() const { return m_orvelMode; }
    void SetOrvelMode(bool on, uint64_t nowUs);

    // Until the replay is over the unit and the modules send by themselves only what it plays
    // (their own broadcasts and reports stop); they still answer every request.
    void StartReplay(std::unique_ptr<Replay> replay) { m_replay = std::move(replay); }
    Replay* GetReplay() { return m_replay.get(); }

    Faults& GetFaults() { return m_faults; }
    // Puts garbage bytes on the line now (bytes that cannot start a frame).
    void SendGarbage(size_t count, uint64_t nowUs);
    // The cable is unplugged for a while: nothing is heard or sent.
    void Unplug(uint64_t durationUs, uint64_t nowUs);
    bool Unplugged(uint64_t nowUs) const { return nowUs < m_faults.unpluggedUntilUs; }

    // The program's last requests (source 0xC1, data byte 0 0x3C or 0x3B), oldest first, at
    // most kHeardRequests of them: what a test or a user can check the order of.
    struct HeardRequest {
        uint64_t atUs;
        uint8_t destination;
        std::vector<uint8_t> data;
    };
    static constexpr size_t kHeardRequests = 256;
    const std::deque<HeardRequest>& HeardRequests() const { return m_heard; }
    void ForgetHeardRequests() { m_heard.clear(); }

    // Counters for the control interface.
    uint64_t FramesHeard() const { return m_framesHeard; }
    uint64_t FramesSent() const { return m_framesSent; }
    const FrameReceiver& Receiver() const { return m_receiver; }

private:
    struct PendingReply {
        uint64_t dueUs;
        uint8_t destination;
        uint8_t source;
        ReplyData data;
    };

    void Dispatch(const ReceivedFrame& frame);
    std::optional<ReplyData> Answer(const ReceivedFrame& frame);
    void Queue(uint8_t destination, uint8_t source, const ReplyData& data, uint64_t atUs);
    // Puts a whole frame on the line from atUs on (or once the line is free).
    void PutOnLine(const std::vector<uint8_t>& frame, uint64_t atUs);
    bool Silent(uint8_t node) const { return m_faults.silentNodes.count(node) != 0; }
    void RunReports(uint64_t nowUs);
    void RecordRequest(const ReceivedFrame& frame);

    SimConfig m_config;
    Vehicle m_vehicle;
    std::unique_ptr<ControlUnit> m_unit;
    std::unique_ptr<StarterModule> m_starter;
    std::unique_ptr<VoiceModule> m_voice;
    std::unique_ptr<WindowModules> m_windows;
    std::unique_ptr<SirenModule> m_siren;
    std::unique_ptr<PagerModule> m_pager;

    FrameReceiver m_receiver;
    std::vector<PendingReply> m_pending;
    std::deque<std::pair<uint64_t, uint8_t>> m_line;  // (time the byte is through, byte)
    uint64_t m_lineFreeUs = 0;
    uint64_t m_nowUs = 0;

    bool m_orvelMode = false;
    uint64_t m_lastProgramFrameUs = 0;
    uint64_t m_nextBroadcastUs = 0;
    uint64_t m_nextStarterReportUs = 0;
    uint64_t m_nextPagerReportUs = 0;

    std::unique_ptr<Replay> m_replay;
    Faults m_faults;
    std::deque<HeardRequest> m_heard;
    uint64_t m_framesHeard = 0;
    uint64_t m_framesSent = 0;
};

}  // namespace orvel::sim

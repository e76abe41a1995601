/*
 * Simulates the whole bus as a queue of timed bytes driven by the caller's clock. Received bytes
 * become frames, Dispatch applies the injected faults and asks the addressed node for an answer,
 * and the answer waits in m_pending. Advance moves due answers to m_line and lets the nodes or the
 * replay send their own frames; TakeOutput then hands out the bytes whose time has passed. The
 * line is one shared resource: m_lineFreeUs makes each frame wait for the one before it. Receive
 * and TakeOutput call Advance first, so what is due is settled before they act.
 */
#include "SimBus.h"

#include <algorithm>

#include "BusLine.h"
#include "LinkPacket.h"

namespace orvel::sim {
namespace {
constexpr uint8_t kItemPageRead = 0x12;
constexpr uint8_t kItemPageWrite = 0x41;
}  // namespace

uint64_t ByteTimeUs() {
    return orvel::WireTimeUs(1);
}

SimBus::SimBus(const SimConfig& config, uint64_t nowUs) {
    Reconfigure(config, nowUs);
}

void SimBus::Reconfigure(const SimConfig& config, uint64_t nowUs) {
    m_config = config;
    // Assigned in place, so m_vehicle keeps its address. The nodes that use it are rebuilt below.
    // Faults, the replay, the heard requests and bytes already on the line are kept.
    m_vehicle = Vehicle{};
    m_unit = std::make_unique<ControlUnit>(config.ecuType, m_vehicle);
    if (!config.image.empty())
        m_unit->Memory().Load(config.image);
    if (!config.serial.empty())
        m_unit->SetSerialNumber(config.serial);
    m_unit->SetVersion(config.version[0], config.version[1]);
    m_starter = config.starter ? std::make_unique<StarterModule>(m_vehicle) : nullptr;
    m_voice = config.voice ? std::make_unique<VoiceModule>() : nullptr;
    m_windows = config.windowChannels > 0 ? std::make_unique<WindowModules>(config.windowChannels)
                                          : nullptr;
    m_siren = config.siren ? std::make_unique<SirenModule>() : nullptr;
    m_pager = config.pager ? std::make_unique<PagerModule>() : nullptr;
    m_pending.clear();
    // Bus time does not go back on a rebuild, and the report timers below start from it.
    m_nowUs = std::max(m_nowUs, nowUs);
    m_orvelMode = false;
    m_nextBroadcastUs = m_nowUs + kBroadcastPeriodUs;
    m_nextStarterReportUs = m_nowUs + kStarterReportPeriodUs;
    m_nextPagerReportUs = m_nowUs + kPagerReportPeriodUs;
}

PageMemory* SimBus::MemoryOf(uint8_t node, size_t channel) {
    switch (node) {
        case NODE_CONTROL_UNIT:
            return &m_unit->Memory();
        case NODE_STARTER:
            return m_starter ? &m_starter->Memory() : nullptr;
        case NODE_VOICE:
            return m_voice ? &m_voice->Memory() : nullptr;
        case NODE_WINDOWS:
            // Channels count from 1. The check comes first because Memory uses at(), which throws
            // on a channel out of range.
            if (!m_windows || channel < 1 || channel > m_windows->Channels())
                return nullptr;
            return &m_windows->Memory(channel);
        default:
            return nullptr;
    }
}

void SimBus::Receive(const uint8_t* bytes, size_t count, uint64_t nowUs) {
    // Settles replies and the orvel mode timeout up to now before the new frames can change any
    // state.
    Advance(nowUs);
    if (Unplugged(nowUs))
        return;
    CollectingSink sink;
    m_receiver.Feed(bytes, count, nowUs / 1000, sink);
    for (const BusFrame& frame : sink.frames)
        Dispatch(ReceivedFrame(frame, nowUs));
}

void SimBus::RecordRequest(const ReceivedFrame& frame) {
    const uint8_t op = frame.Data(0);
    if (frame.Source() != NODE_PROGRAM || frame.DataLength() < 2 ||
        (op != OP_QUERY && op != OP_SET))
        return;
    HeardRequest heard{frame.endUs, frame.Destination(), {}};
    for (size_t i = 0; i < frame.DataLength(); ++i)
        heard.data.push_back(frame.Data(i));
    m_heard.push_back(std::move(heard));
    // The oldest request makes room: the 257th pushes out the first.
    if (m_heard.size() > kHeardRequests)
        m_heard.pop_front();
}

void SimBus::Dispatch(const ReceivedFrame& frame) {
    ++m_framesHeard;
    RecordRequest(frame);
    // Any program frame, whichever node it addresses, restarts the orvel mode timeout that Advance
    // checks.
    if (frame.Source() == NODE_PROGRAM)
        m_lastProgramFrameUs = frame.endUs;
    // Orvel mode is one frame that every node follows and none answers.
    if (frame.Destination() == NODE_CONTROL_UNIT && frame.DataLength() >= 3 &&
        frame.Data(0) == OP_SET && frame.Data(1) == ITEM_ORVEL_MODE) {
        SetOrvelMode(frame.Data(2) != 0, frame.endUs);
        return;
    }
    const bool pageRead =
        frame.DataLength() >= 2 && frame.Data(0) == OP_QUERY && frame.Data(1) == kItemPageRead;
    const bool pageWrite =
        frame.DataLength() >= 2 && frame.Data(0) == OP_SET && frame.Data(1) == kItemPageWrite;
    // Runs before Answer because reading or writing the page moves the pointer that is compared
    // here.
    for (std::optional<ReadTrigger>* trigger : {&m_faults.onRead, &m_faults.onWrite}) {
        const bool kind = trigger == &m_faults.onRead ? pageRead : pageWrite;
        if (!*trigger || !kind || frame.Destination() != (*trigger)->node)
            continue;
        const PageMemory* memory = MemoryOf(frame.Destination());
        if (memory && memory->Pointer() == (*trigger)->page) {
            // The action is moved out and the trigger cleared before the call, so it strikes once
            // and the action may set a new trigger itself.
            const auto action = std::move((*trigger)->action);
            trigger->reset();
            action(frame.endUs);
            if (Unplugged(frame.endUs))
                return;  // the cable went before the unit heard the request
        }
    }
    std::optional<ReplyData> reply = Answer(frame);
    if (!reply)
        return;
    // The node has already carried out the request, so a page write with a dropped reply is still
    // stored and the pointer has moved. A dropped reply does not use up a late one.
    if (m_faults.dropReplies > 0) {
        --m_faults.dropReplies;
        return;
    }
    uint64_t due = frame.endUs + kReplyDelayUs;
    if (m_faults.lateReplies != 0) {
        due += m_faults.lateReplyUs;
        // A count of -1 passes the test above but is not counted down, so it lasts until cleared.
        if (m_faults.lateReplies > 0)
            --m_faults.lateReplies;
    }
    // The reply goes back the way the request came: its destination is the request's source.
    m_pending.push_back({due, frame.Source(), frame.Destination(), std::move(*reply)});
}

std::optional<ReplyData> SimBus::Answer(const ReceivedFrame& frame) {
    const uint8_t node = frame.Destination();
    if (Silent(node))
        return std::nullopt;
    // Only requests are answered: replies and reports of other nodes pass by.
    const uint8_t op = frame.Data(0);
    // Only these two operations reach the nodes, and Handle gets at least two data bytes, the
    // operation and the item.
    if (frame.DataLength() < 2 || (op != OP_QUERY && op != OP_SET))
        return std::nullopt;
    switch (node) {
        case NODE_CONTROL_UNIT:
            return m_unit->Handle(frame, frame.endUs);
        case NODE_STARTER:
            return m_starter ? m_starter->Handle(frame, frame.endUs) : std::nullopt;
        case NODE_VOICE:
            return m_voice ? m_voice->Handle(frame) : std::nullopt;
        case NODE_WINDOWS:
            return m_windows ? m_windows->Handle(frame) : std::nullopt;
        case NODE_SIREN:
            return m_siren ? m_siren->Handle(frame) : std::nullopt;
        case NODE_PAGER:
            return m_pager ? m_pager->Handle(frame) : std::nullopt;
        default:
            return std::nullopt;
    }
}

void SimBus::Queue(uint8_t destination, uint8_t source, const ReplyData& data, uint64_t atUs) {
    // Checked before the checksum fault, so a frame lost to the unplugged cable does not use up a
    // corrupt one.
    if (Unplugged(atUs))
        return;
    std::vector<uint8_t> frame;
    frame.reserve(data.size() + 4);
    // The high nibble holds the data length: 9 data bytes give 0x94 and a frame of 13 bytes with
    // its checksum. A nibble cannot hold more than 15.
    frame.push_back(static_cast<uint8_t>((data.size() << 4) | 4));
    frame.push_back(destination);
    frame.push_back(source);
    frame.insert(frame.end(), data.begin(), data.end());
    uint8_t sum = FrameChecksum(frame.data(), frame.size());
    if (m_faults.corruptFrames > 0) {
        --m_faults.corruptFrames;
        // XOR with a nonzero value always changes the sum, so the frame is sure to carry a wrong
        // one.
        sum = static_cast<uint8_t>(sum ^ 0x5A);
    }
    frame.push_back(sum);
    PutOnLine(frame, atUs);
}

void SimBus::PutOnLine(const std::vector<uint8_t>& frame, uint64_t atUs) {
    // The frame occupies the line for its wire time and is handed out whole when its last
    // byte is through, so a busy host can never split it into pieces that look like a gap.
    const uint64_t end = std::max(atUs, m_lineFreeUs) + frame.size() * ByteTimeUs();
    for (uint8_t b : frame)
        m_line.emplace_back(end, b);
    // Each end is at or after the previous one, which keeps m_line in time order; TakeOutput
    // relies on that when it stops at the first byte not yet through.
    m_lineFreeUs = end;
    ++m_framesSent;
}

void SimBus::SendGarbage(size_t count, uint64_t nowUs) {
    static constexpr uint8_t kGarbage[] = {0x55, 0xAA, 0x00, 0xFF, 0x3F, 0x81};
    uint64_t t = std::max(nowUs, m_lineFreeUs);
    for (size_t i = 0; i < count; ++i) {
        // Unlike a frame, each garbage byte gets its own time and can be taken singly. The pattern
        // repeats after six bytes, and m_framesSent does not count it.
        t += ByteTimeUs();
        m_line.emplace_back(t, kGarbage[i % std::size(kGarbage)]);
    }
    m_lineFreeUs = t;
}

void SimBus::Unplug(uint64_t durationUs, uint64_t nowUs) {
    m_faults.unpluggedUntilUs = nowUs + durationUs;
    // Drops bytes and replies under way, and the receiver forgets a partly heard frame so that it
    // cannot join with bytes heard later. A duration of 0 does just this, as Unplugged is false
    // again at once.
    m_line.clear();
    m_pending.clear();
    m_lineFreeUs = nowUs;
    m_receiver.Reset();
}

void SimBus::SetOrvelMode(bool on, uint64_t nowUs) {
    // Starts the timeout afresh, as the mode can be switched on without a program frame; an old
    // time could end it at the next Advance. Switching on again while on changes nothing.
    if (on && !m_orvelMode)
        m_lastProgramFrameUs = nowUs;
    if (!on && m_orvelMode) {
        // Broadcasts resume one period after orvel mode ends.
        m_nextBroadcastUs = nowUs + kBroadcastPeriodUs;
        m_nextStarterReportUs = nowUs + kStarterReportPeriodUs;
        m_nextPagerReportUs = nowUs + kPagerReportPeriodUs;
    }
    m_orvelMode = on;
}

void SimBus::RunReports(uint64_t nowUs) {
    // Returns the time a report was due, if it is, and sets the next one. With a period of 100000
    // and next at 500000, a call at 520000 returns 500000 and sets 600000; a call at 750000
    // returns 500000 and sets 850000.
    auto due = [&](uint64_t& next, uint64_t period) {
        if (nowUs < next)
            return std::optional<uint64_t>{};
        const uint64_t at = next;
        next += period;
        if (next <= nowUs)
            next = nowUs + period;  // fell behind: skip the missed ones
        return std::optional<uint64_t>{at};
    };
    if (m_replay && !m_replay->Finished()) {
        // The recording speaks for the unit and the modules; once it is over they speak for
        // themselves again, so a program can still find the unit.
        for (const Replay::Due& frame : m_replay->Advance(nowUs, !m_orvelMode)) {
            if (!Silent(frame.bytes[2]) && !Unplugged(frame.atUs))
                PutOnLine(frame.bytes, frame.atUs);
        }
        // Pushed ahead on every call, so the nodes' own reports start one period after the last
        // call that found the replay unfinished.
        m_nextBroadcastUs = nowUs + kBroadcastPeriodUs;
        m_nextStarterReportUs = nowUs + kStarterReportPeriodUs;
        m_nextPagerReportUs = nowUs + kPagerReportPeriodUs;
        return;
    }
    // The timer moves on even when the report is held back, so orvel mode or a silent node leaves
    // no backlog to send later.
    if (auto at = due(m_nextBroadcastUs, kBroadcastPeriodUs)) {
        if (!m_orvelMode && !Silent(NODE_CONTROL_UNIT) && m_unit->Traits()) {
            Queue(NODE_BROADCAST, NODE_CONTROL_UNIT, m_unit->Broadcast(*at), *at);
        }
    }
    if (auto at = due(m_nextStarterReportUs, kStarterReportPeriodUs)) {
        if (!m_orvelMode && m_starter && !Silent(NODE_STARTER)) {
            Queue(NODE_CONTROL_UNIT, NODE_STARTER, m_starter->Report(*at), *at);
        }
    }
    if (auto at = due(m_nextPagerReportUs, kPagerReportPeriodUs)) {
        if (!m_orvelMode && m_pager && !Silent(NODE_PAGER)) {
            Queue(NODE_CONTROL_UNIT, NODE_PAGER, m_pager->Report(), *at);
        }
    }
}

void SimBus::Advance(uint64_t nowUs) {
    // Time never runs backwards: an earlier time is treated as the latest one seen.
    if (nowUs < m_nowUs)
        nowUs = m_nowUs;
    m_nowUs = nowUs;
    // Replies that fall due, in time order.
    std::sort(m_pending.begin(), m_pending.end(),
              [](const PendingReply& a, const PendingReply& b) { return a.dueUs < b.dueUs; });
    // Sorted first because a late reply can be due after one queued behind it. Each is queued at
    // its due time, not at nowUs, so its place on the line does not depend on how often Advance is
    // called.
    while (!m_pending.empty() && m_pending.front().dueUs <= nowUs) {
        PendingReply reply = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        Queue(reply.destination, reply.source, reply.data, reply.dueUs);
    }
    // Comes before RunReports: ending the mode sets the report timers one period ahead, so no
    // report goes out in this same call.
    if (m_orvelMode && nowUs >= m_lastProgramFrameUs + kOrvelModeTimeoutUs) {
        SetOrvelMode(false, nowUs);
    }
    m_vehicle.Advance(nowUs);
    m_unit->Advance(nowUs);
    RunReports(nowUs);
}

std::vector<uint8_t> SimBus::TakeOutput(uint64_t nowUs) {
    Advance(nowUs);
    std::vector<uint8_t> out;
    // All bytes of a frame share one end time, so a frame leaves here whole.
    while (!m_line.empty() && m_line.front().first <= nowUs) {
        out.push_back(m_line.front().second);
        m_line.pop_front();
    }
    return out;
}

uint64_t SimBus::NextEventUs() const {
    // Counts even in orvel mode, when no broadcast is sent. A caller that sleeps until the
    // returned time thus still wakes about once a broadcast period, and Advance can notice the
    // timeout.
    uint64_t next = m_nextBroadcastUs;
    if (m_starter)
        next = std::min(next, m_nextStarterReportUs);
    if (m_pager)
        next = std::min(next, m_nextPagerReportUs);
    // Left out in orvel mode, as the recording stands still and has no next time.
    if (m_replay && !m_orvelMode)
        next = std::min(next, m_replay->NextDueUs());
    for (const PendingReply& reply : m_pending)
        next = std::min(next, reply.dueUs);
    if (!m_line.empty())
        next = std::min(next, m_line.front().first);
    return next;
}

}  // namespace orvel::sim

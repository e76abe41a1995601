/*
 * Turns a capture into a list of frames with offsets from the first one kept, then hands them out
 * as bus time passes. Advance turns elapsed bus time into recording time at the set speed, and
 * NextDueUs turns the remaining recording time back into bus time.
 */
#include "Replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "LinkPacket.h"

namespace orvel::sim {

Replay::Replay(const std::vector<CaptureFrame>& capture, double speed, uint64_t nowUs)
    : m_speed(std::clamp(speed, kMinSpeed, kMaxSpeed)), m_lastUs(nowUs) {
    bool first = true;
    uint64_t firstUs = 0;
    for (const CaptureFrame& frame : capture) {
        // The program's own frames are not the unit's to send.
        if (frame.direction != CaptureDirection::Received || frame.bytes.size() < 4 ||
            frame.bytes[2] == NODE_PROGRAM) {
            continue;
        }
        if (first) {
            firstUs = frame.timeUs;
            first = false;
        }
        // Offsets count from the first frame kept, so frames kept at 5.0 s and 5.2 s get 0 and
        // 200000. The subtraction is unsigned and needs a capture in time order.
        m_frames.push_back({frame.timeUs - firstUs, frame.bytes});
    }
}

std::vector<Replay::Due> Replay::Advance(uint64_t nowUs, bool running) {
    nowUs = std::max(nowUs, m_lastUs);
    if (running && !Finished())
        m_playedUs += static_cast<uint64_t>(std::llround((nowUs - m_lastUs) * m_speed));
    // Moves on while paused too, so that the pause is not counted as played time later.
    m_lastUs = nowUs;
    std::vector<Due> due;
    while (!Finished() && m_frames[m_next].offsetUs <= m_playedUs) {
        const Frame& frame = m_frames[m_next++];
        // When it should have gone out, had the bus looked exactly then.
        const auto lateUs =
            static_cast<uint64_t>(std::llround((m_playedUs - frame.offsetUs) / m_speed));
        // At speed 2, a frame at 100000 with 130000 played is 15000 late and is stamped nowUs -
        // 15000. The min keeps the unsigned result from wrapping.
        due.push_back({nowUs - std::min(nowUs, lateUs), frame.bytes});
    }
    return due;
}

uint64_t Replay::NextDueUs() const {
    if (Finished())
        return kNever;
    const uint64_t aheadUs = m_frames[m_next].offsetUs - m_playedUs;
    // Rounded up, so that a caller waking at this time is not too early for the frame.
    return m_lastUs + static_cast<uint64_t>(std::ceil(aheadUs / m_speed));
}

void Replay::Restart(uint64_t nowUs) {
    m_next = 0;
    m_playedUs = 0;
    m_lastUs = std::max(nowUs, m_lastUs);
}

std::string Replay::Describe(bool orvelMode) const {
    char text[160];
    std::snprintf(text, sizeof text, "replay: frame %zu of %zu, %.3f s of %.3f s at speed %g, %s",
                  m_next, m_frames.size(), m_playedUs / 1e6, LengthUs() / 1e6, m_speed,
                  Finished()  ? "finished"
                  : orvelMode ? "waiting while orvel mode is on"
                              : "playing");
    return text;
}

}  // namespace orvel::sim

#pragma once
// A recorded bus session played back by the simulated unit: the frames that the unit and the
// modules sent by themselves (every RX frame of a capture that the program did not send), each
// at its recorded time after the start of the replay, scaled by the speed.
//
// The replay's clock runs only while orvel mode is off. A unit in orvel mode sends nothing by
// itself, so the recording stands still while the program holds the bus and goes on where it
// stopped once the program lets the bus go again (the monitor screen opens). At its end the
// simulated nodes send their own broadcasts and reports again; Restart plays it again from the
// top.
//
// Time is given by the caller (microseconds of the bus); nothing here reads a clock.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "CaptureFile.h"

namespace orvel::sim {

class Replay {
public:
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
    static constexpr double kMinSpeed = 0.01;
    static constexpr double kMaxSpeed = 100.0;

    // speed: 1 plays in real time, 2 twice as fast (kMinSpeed..kMaxSpeed).
    Replay(const std::vector<CaptureFrame>& capture, double speed, uint64_t nowUs);

    // A frame due on the line at atUs (bus time).
    struct Due {
        uint64_t atUs;
        std::vector<uint8_t> bytes;
    };
    // The frames that fall due by nowUs; running is false while orvel mode is on.
    std::vector<Due> Advance(uint64_t nowUs, bool running);
    // Bus time of the next frame while running, or kNever (finished, or nothing to play).
    uint64_t NextDueUs() const;
    // Plays the recording again from its first frame.
    void Restart(uint64_t nowUs);

    size_t Position() const { return m_next; }
    size_t Count() const { return m_frames.size(); }
    bool Finished() const { return m_next >= m_frames.size(); }
    double Speed() const { return m_speed; }
    // Recording time reached and the recording's whole length, microseconds.
    uint64_t PlayedUs() const { return m_playedUs; }
    uint64_t LengthUs() const { return m_frames.empty() ? 0 : m_frames.back().offsetUs; }
    // "replay: frame 12 of 40, 1.200 s of 4.000 s at speed 1, playing" and the like.
    std::string Describe(bool orvelMode) const;

private:
    struct Frame {
        uint64_t offsetUs;  // recording time since the first frame played
        std::vector<uint8_t> bytes;
    };

    std::vector<Frame> m_frames;
    double m_speed;
    size_t m_next = 0;
    uint64_t m_playedUs = 0;  // recording time reached
    uint64_t m_lastUs = 0;    // bus time of the last Advance
};

}  // namespace orvel::sim

// A recorded session played back by the simulated bus: the unit's and the modules' frames at
// their recorded times scaled by the speed, nothing of the program's, the unit's own broadcasts
// silent until the recording is over, the recording standing still while orvel mode is on, and
// requests still answered.

#include <gtest/gtest.h>

#include "Control.h"
#include "LinkPacket.h"
#include "SimBus.h"

namespace orvel::sim {
namespace {

std::vector<uint8_t> Frame(std::vector<uint8_t> bytes) {
    bytes.push_back(FrameChecksum(bytes.data(), bytes.size()));
    return bytes;
}

CaptureFrame At(uint64_t timeUs, CaptureDirection direction, const std::vector<uint8_t>& bytes) {
    return MakeCaptureFrame(timeUs, direction, bytes.data(), bytes.size());
}

const std::vector<uint8_t> kArmed = Frame({0x44, 0xF1, 0xC0, 0x3F, 0x10, 0x02, 0x00});
const std::vector<uint8_t> kValet = Frame({0x44, 0xF1, 0xC0, 0x3F, 0x10, 0x09, 0x08});
const std::vector<uint8_t> kStarter = Frame({0x34, 0xC0, 0xB1, 0x3F, 0x10, 0x80});
const std::vector<uint8_t> kOrvelOff = Frame({0x34, 0xC0, 0xC1, 0x3B, 0x7A, 0x00});
const std::vector<uint8_t> kTypeQuery = Frame({0x24, 0xC0, 0xC1, 0x3C, 0x13});

// The recording: three frames of the unit and the starter, and frames of the program, which
// are not replayed (one of them marked as heard on the bus).
std::vector<CaptureFrame> Recording() {
    return {
        At(50000, CaptureDirection::Received, kArmed),
        At(60000, CaptureDirection::Sent, kOrvelOff),
        At(90000, CaptureDirection::Received, kTypeQuery),
        At(150000, CaptureDirection::Received, kValet),
        At(450000, CaptureDirection::Received, kStarter),
    };
}

struct Heard {
    uint64_t atUs;
    std::vector<uint8_t> bytes;
};

// Runs the bus in 1 ms steps up to untilUs and splits what it sends into frames.
std::vector<Heard> RunUntil(SimBus& bus, uint64_t& nowUs, uint64_t untilUs) {
    std::vector<Heard> heard;
    std::vector<uint8_t> pending;
    for (; nowUs <= untilUs; nowUs += 1000) {
        const std::vector<uint8_t> out = bus.TakeOutput(nowUs);
        pending.insert(pending.end(), out.begin(), out.end());
        while (!pending.empty() &&
               pending.size() >= CLinkPacket::FrameLengthFromHeader(pending[0])) {
            const size_t n = CLinkPacket::FrameLengthFromHeader(pending[0]);
            heard.push_back({nowUs, {pending.begin(), pending.begin() + n}});
            pending.erase(pending.begin(), pending.begin() + n);
        }
    }
    return heard;
}

SimConfig Khq() {
    SimConfig config;
    std::string error;
    EXPECT_TRUE(ResolveSystem("KHQ", "", config, error)) << error;
    EXPECT_TRUE(ParseModules("starter", config, error)) << error;
    return config;
}

// The frame ends its wire time after it was due; the bus is looked at every millisecond.
void ExpectAt(const Heard& heard, const std::vector<uint8_t>& bytes, uint64_t dueUs) {
    EXPECT_EQ(heard.bytes, bytes);
    const uint64_t endUs = dueUs + bytes.size() * ByteTimeUs();
    EXPECT_GE(heard.atUs, endUs);
    EXPECT_LT(heard.atUs, endUs + 1000);
}

TEST(Replay, TheRecordedFramesComeAtTheirTimesScaledBySpeed) {
    SimBus bus(Khq(), 0);
    bus.StartReplay(std::make_unique<Replay>(Recording(), 2.0, 0));
    uint64_t now = 0;
    std::vector<Heard> heard = RunUntil(bus, now, 250000);
    // Nothing else: no broadcasts or reports of the simulated unit, none of the program's.
    ASSERT_EQ(heard.size(), 3u);
    ExpectAt(heard[0], kArmed, 0);
    ExpectAt(heard[1], kValet, 50000);     // 100 ms later in the recording, at speed 2
    ExpectAt(heard[2], kStarter, 200000);  // 400 ms
    EXPECT_TRUE(bus.GetReplay()->Finished());
    EXPECT_EQ(bus.GetReplay()->Describe(false),
              "replay: frame 3 of 3, 0.400 s of 0.400 s at speed 2, finished");

    // Once it is over the unit broadcasts its own state again (disarmed), one period later.
    heard = RunUntil(bus, now, 1000000);
    ASSERT_GE(heard.size(), 7u);
    EXPECT_EQ(heard[0].bytes[1], NODE_BROADCAST);
    EXPECT_EQ(heard[0].bytes[5] & 0x0F, 0);
    EXPECT_GE(heard[0].atUs, 300000u);
    EXPECT_LT(heard[0].atUs, 320000u);
}

TEST(Replay, OrvelModeHoldsTheRecordingAndRequestsAreAnswered) {
    SimBus bus(Khq(), 0);
    bus.StartReplay(std::make_unique<Replay>(Recording(), 1.0, 0));
    uint64_t now = 0;
    std::vector<Heard> heard = RunUntil(bus, now, 30000);
    ASSERT_EQ(heard.size(), 1u);
    ExpectAt(heard[0], kArmed, 0);

    // The program takes the bus 30 ms into the recording and asks for the type.
    const std::vector<uint8_t> orvelOn = Frame({0x34, 0xC0, 0xC1, 0x3B, 0x7A, 0x01});
    bus.Receive(orvelOn.data(), orvelOn.size(), now);
    EXPECT_EQ(
        bus.GetReplay()->Describe(true),
        "replay: frame 1 of 3, 0.031 s of 0.400 s at speed 1, waiting while orvel mode is on");
    bus.Receive(kTypeQuery.data(), kTypeQuery.size(), now);
    heard = RunUntil(bus, now, 2000000);
    ASSERT_EQ(heard.size(), 1u);  // the reply, and nothing of the recording
    EXPECT_EQ(heard[0].bytes[2], NODE_CONTROL_UNIT);
    EXPECT_EQ(heard[0].bytes[1], NODE_PROGRAM);

    // Orvel mode off: the recording goes on where it stood (69 ms to the valet frame).
    const uint64_t offUs = now;
    bus.Receive(kOrvelOff.data(), kOrvelOff.size(), offUs);
    heard = RunUntil(bus, now, offUs + 100000);
    ASSERT_EQ(heard.size(), 1u);
    ExpectAt(heard[0], kValet, offUs + 69000);

    // Played again from the top on request.
    ControlInterpreter control(bus, "");
    EXPECT_EQ(control.Execute("replay restart", now),
              "replay: frame 0 of 3, 0.000 s of 0.400 s at speed 1, playing\nok\n");
    const uint64_t restartUs = now;
    heard = RunUntil(bus, now, restartUs + 450000);
    ASSERT_EQ(heard.size(), 3u);
    ExpectAt(heard[0], kArmed, restartUs);
    ExpectAt(heard[2], kStarter, restartUs + 400000);
}

TEST(Replay, ControlCommandWithoutARecording) {
    SimBus bus(Khq(), 0);
    ControlInterpreter control(bus, "");
    EXPECT_EQ(control.Execute("replay", 0),
              "error: no recording is played (start orvel-sim with --replay FILE)\n");
}

}  // namespace
}  // namespace orvel::sim

// A bus session recorded with orvelctl monitor --log and played back by orvel-sim --replay:
// how long the replay takes against the recorded length, whether every frame comes back in
// order, and how much processor time orvel-sim takes while it records and while it replays.
//
// orvel-sim and lorvand run as their own processes (BusRigs). The recording changes the unit's
// state once a second; the replay is listened to with orvelctl monitor --log again. Times are
// the capture files' own (milliseconds, frames taken every 10 ms); processor time is read from
// /proc/PID/stat of orvel-sim.
//
//   bench_capture_replay [seconds] [speed] [modules]     (default 20 1 starter,pager)

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BusRig.h"
#include "CaptureFile.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

pid_t Monitor(const BusRig& bus, const std::string& capture) {
    return Spawn({ORVELCTL_PATH, "--config", bus.ConfigPath(), "--port", "COM1", "monitor", "--log",
                  capture},
                 {.out = bus.Folder() + "/monitor.out", .err = bus.Folder() + "/monitor.err"});
}

// The frames of a capture file; none while it does not exist yet.
std::vector<CaptureFrame> Read(const std::string& path) {
    std::vector<CaptureFrame> frames;
    std::string reason;
    if (::access(path.c_str(), F_OK) == 0 && !ReadCaptureFile(path, frames, reason))
        std::fprintf(stderr, "%s\n", reason.c_str());
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::string speed = argc > 2 ? argv[2] : "1";
    const std::string modules = argc > 3 ? argv[3] : "starter,pager";
    TempFolder folder("orvel-replay-bench");
    const std::string recorded = folder.Path() + "/recorded.cap";
    const std::string replayed = folder.Path() + "/replayed.cap";

    double recordCpu = 0;
    double recordWall = 0;
    {
        BusRig bus("KHQ", modules);
        if (!bus.Ready()) {
            std::fprintf(stderr, "the simulated bus did not start\n%s", bus.Diagnostics().c_str());
            return 1;
        }
        pid_t monitor = Monitor(bus, recorded);
        if (!WaitFor([&] { return Read(recorded).size() > 0; }, std::chrono::seconds(30)))
            return 1;
        const double cpu = ProcessCpuSeconds(bus.Simulator().Pid());
        const auto start = std::chrono::steady_clock::now();
        const char* states[] = {"state armed", "state alarm", "state valet", "state disarmed"};
        for (int i = 0; i < seconds; ++i) {
            bus.Control(states[i % 4]);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        recordCpu = ProcessCpuSeconds(bus.Simulator().Pid()) - cpu;
        recordWall = Since(start);
        ::kill(monitor, SIGINT);
        if (WaitExit(monitor) != 0) {
            std::fprintf(stderr, "the recording did not end cleanly\n");
            return 1;
        }
    }
    const std::vector<CaptureFrame> recording = Read(recorded);
    if (recording.size() < 2)
        return 1;
    const double recordedLength = (recording.back().timeUs - recording.front().timeUs) / 1e6;

    BusRig bus("KHQ", modules, {"--replay", recorded, "--speed", speed});
    if (!bus.Ready()) {
        std::fprintf(stderr, "the replay did not start\n%s", bus.Diagnostics().c_str());
        return 1;
    }
    pid_t monitor = Monitor(bus, replayed);
    if (!WaitFor([&] { return Read(replayed).size() > 0; }, std::chrono::seconds(30)))
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first play runs out
    const size_t before = Read(replayed).size();
    const double cpu = ProcessCpuSeconds(bus.Simulator().Pid());
    const auto start = std::chrono::steady_clock::now();
    bus.Control("replay restart");
    // Asked every 100 ms: each question costs the simulator a little time of its own.
    WaitFor([&] { return bus.Control("replay").find("finished") != std::string::npos; },
            std::chrono::seconds(seconds * 200 + 60),
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    const double replayWall = Since(start);
    const double replayCpu = ProcessCpuSeconds(bus.Simulator().Pid()) - cpu;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(monitor, SIGINT);
    WaitExit(monitor);

    // The replay's frames are the last ones heard (the first play may have left some before).
    const std::vector<CaptureFrame> heard = Read(replayed);
    if (heard.size() < recording.size()) {
        std::fprintf(stderr, "the replay sent %zu frames of %zu\n", heard.size() - before,
                     recording.size());
        return 1;
    }
    const std::vector<CaptureFrame> played(heard.end() - recording.size(), heard.end());
    size_t same = 0;
    for (size_t i = 0; i < played.size(); ++i)
        same += played[i].bytes == recording[i].bytes ? 1 : 0;
    const double playedLength = (played.back().timeUs - played.front().timeUs) / 1e6;
    const double wanted = recordedLength / std::atof(speed.c_str());

    std::printf(
        "recording: %zu frames over %.3f s (modules %s); orvel-sim CPU %.2f s in %.1f s "
        "(%.2f %%)\n",
        recording.size(), recordedLength, modules.c_str(), recordCpu, recordWall,
        100 * recordCpu / recordWall);
    std::printf(
        "replay at speed %s: %zu of %zu frames the same and in order; first to last "
        "%.3f s for %.3f s wanted (%+.3f s, %+.3f %%)\n",
        speed.c_str(), same, recording.size(), playedLength, wanted, playedLength - wanted,
        100 * (playedLength - wanted) / wanted);
    std::printf("orvel-sim while replaying: CPU %.2f s in %.1f s (%.2f %%)\n", replayCpu,
                replayWall, 100 * replayCpu / replayWall);
    return same == recording.size() ? 0 : 1;
}

// orvelctl identify on the simulated bus: how long the whole run takes, and how much of it is
// bus traffic.
//
// orvel-sim and lorvand run as their own processes (a BusRig); orvelctl identify --port COM1
// runs N times with --trace. The bus time of a run is the time from its first frame sent to the
// last frame received, read from the trace; the rest is the process's own time (start, settings,
// connection, orvel mode, closing). Prints each run and the mean and worst figures, and the
// largest resident size of the runs.
//
//   bench_orvelctl_identify [runs] [system] [modules]     (default 5 MBQ, no modules)

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BusRig.h"

using namespace orvel::testing;

namespace {

// Milliseconds since midnight of a trace line's "HH:MM:SS.mmm", or -1.
long TraceTimeMs(const std::string& line) {
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms) != 4)
        return -1;
    return ((h * 60L + m) * 60L + s) * 1000L + ms;
}

// Time from the first to the last frame of the trace, in milliseconds.
long BusTimeMs(const std::string& trace) {
    std::ifstream in(trace);
    long first = -1;
    long last = -1;
    for (std::string line; std::getline(in, line);) {
        const long at = TraceTimeMs(line);
        if (at < 0 || line.find("  --  ") != std::string::npos)
            continue;
        if (first < 0)
            first = at;
        last = at;
    }
    return first < 0 ? 0 : last - first;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string system = argc > 2 ? argv[2] : "MBQ";
    const std::string modules = argc > 3 ? argv[3] : "";
    BusRig bus(system, modules);
    if (!bus.Ready()) {
        std::fprintf(stderr, "the simulated bus did not start\n%s", bus.Diagnostics().c_str());
        return 1;
    }
    std::printf("orvelctl identify --port COM1 on %s%s%s, %d runs\n", system.c_str(),
                modules.empty() ? "" : " with ", modules.c_str(), runs);
    std::printf("%4s %10s %10s %10s\n", "run", "total ms", "bus ms", "other ms");
    std::vector<long> totals;
    std::vector<long> others;
    long maxRssKb = 0;
    for (int run = 1; run <= runs; ++run) {
        const std::string trace = bus.Folder() + "/trace-" + std::to_string(run) + ".txt";
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = Spawn({ORVELCTL_PATH, "--config", bus.ConfigPath(), "--trace", trace,
                                 "identify", "--port", "COM1"},
                                {.out = bus.Folder() + "/identify.out",
                                 .err = bus.Folder() + "/identify.err"});
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        const long total = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "run %d failed:\n%s", run,
                         ReadFile(bus.Folder() + "/identify.err").c_str());
            return 1;
        }
        const long busTime = BusTimeMs(trace);
        totals.push_back(total);
        others.push_back(total - busTime);
        maxRssKb = std::max(maxRssKb, usage.ru_maxrss);
        std::printf("%4d %10ld %10ld %10ld\n", run, total, busTime, total - busTime);
    }
    auto mean = [](const std::vector<long>& values) {
        long sum = 0;
        for (long value : values)
            sum += value;
        return values.empty() ? 0 : sum / static_cast<long>(values.size());
    };
    std::printf("mean total %ld ms, mean other %ld ms, worst other %ld ms, max RSS %ld kB\n",
                mean(totals), mean(others), *std::max_element(others.begin(), others.end()),
                maxRssKb);
    return 0;
}

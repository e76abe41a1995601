#pragma once
// What the timed runs of the unit's memory share: milliseconds of a steady-clock span, and
// their command line "[RUNS] [SYSTEM...]" (5 runs of MBQ and KMQ unless told otherwise), run
// system by system.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace orvel::bench {

using RunClock = std::chrono::steady_clock;

inline double Ms(RunClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs `runSystem(key, runs)` for each system the command line names; non-zero when any did.
inline int RunEachSystem(int argc, char** argv,
                         const std::function<int(const std::string&, int)>& runSystem) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1)
        runs = 1;
    std::vector<std::string> systems(argv + std::min(argc, 2), argv + argc);
    if (systems.empty())
        systems = {"MBQ", "KMQ"};
    int result = 0;
    for (const std::string& key : systems)
        result |= runSystem(key, runs);
    return result;
}

}  // namespace orvel::bench

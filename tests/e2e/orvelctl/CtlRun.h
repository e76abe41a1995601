#pragma once
// orvelctl as a process on a BusRig: its exit status and what it printed.

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "BusRig.h"

namespace orvel::testing {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> Lines() const { return SplitLines(out); }
    std::vector<std::string> ErrorLines() const { return SplitLines(err); }

    static std::vector<std::string> SplitLines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// orvelctl with the settings of the bus: COM1 on the simulator, the other ports absent.
inline Result Orvelctl(const BusRig& bus, std::vector<std::string> args) {
    args.insert(args.begin(), {ORVELCTL_PATH, "--config", bus.ConfigPath()});
    Result result;
    const std::string out = bus.Folder() + "/ctl.out";
    const std::string err = bus.Folder() + "/ctl.err";
    const pid_t pid = Spawn(args, {.out = out, .err = err});
    if (pid <= 0)
        return result;
    result.status = WaitExit(pid);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

// Ready when a frame of the unit comes through the driver.
inline bool UnitComesThrough(const BusRig& bus) {
    return bus.Ready() &&
           WaitFor(
               [&] {
                   return Orvelctl(bus, {"--port", "COM1", "monitor", "--count", "1"}).status == 0;
               },
               std::chrono::seconds(30));
}

// The value of a "name: value" line of the output, or nothing.
inline std::vector<std::string> Field(const Result& result, const std::string& name) {
    for (const std::string& line : result.Lines()) {
        if (line.rfind(name + ": ", 0) == 0)
            return {line.substr(name.size() + 2)};
    }
    return {};
}

}  // namespace orvel::testing

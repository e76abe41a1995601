#pragma once
// The command line of lorvand.

#include <optional>
#include <string>
#include <vector>

namespace orvel {

struct DriverOptions {
    bool help = false;
    bool foreground = false;
    std::optional<std::string> socketPath;
    std::vector<std::string> ports;  // "COMn=DEVICE", applied over the settings' port map
    std::optional<std::string> tracePath;
    std::optional<std::string> configPath;
};

// Parses argv (without argv[0]); both "--option VALUE" and "--option=VALUE" are understood.
// False with a reason on an unknown option or a missing value.
bool ParseDriverOptions(int argc, const char* const* argv, DriverOptions& options,
                        std::string& error);

// The text of lorvand --help.
std::string DriverUsage();

}  // namespace orvel

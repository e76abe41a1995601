#pragma once
// orvelctl: the command-line companion of the program, over the same core. Each command
// connects to the unit the way the program does (scan of COM1..COM4, or one named port),
// does one job and ends with status 0, or with a one-line reason on stderr and a non-zero
// status (1 for a failure, 2 for a wrong command line).

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "Clock.h"
#include "MessageBox.h"
#include "PortDevice.h"

namespace orvel {

class StopControl;

// What a run talks to; empty members are taken from the settings and the system.
struct CtlEnvironment {
    DeviceOpener opener;  // the port driver's device
    PortProbe probe;      // COMn exists
    Clock* clock = nullptr;
    MessageBoxSeam* messages = nullptr;  // messages of the core (default: stderr)
    std::string lockFolder;
    const std::atomic<bool>* stop = nullptr;  // ends "monitor" when set
    // Stops the other commands at once (see StopControl); null: they run to their end.
    StopControl* stopControl = nullptr;
};

int RunOrvelctl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                CtlEnvironment environment = CtlEnvironment());

// Readable name of a bus node ("unit", "program", "starter", ...), or its hex value.
std::string NodeName(uint8_t address);

}  // namespace orvel

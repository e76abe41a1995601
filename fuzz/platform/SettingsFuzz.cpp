// The settings reader and the port map under arbitrary file contents. A refused file names the
// line at fault; a taken one gives a port map with a path for each of COM1..COM4, and the
// same text parsed twice gives the same values.

#include <cstdlib>
#include <string>

#include "Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Settings settings;
    std::string error;
    if (!settings.ParseText(text, &error)) {
        if (error.rfind("line ", 0) != 0 || std::atoi(error.c_str() + 5) < 1)
            std::abort();
    } else {
        Settings again;
        if (!again.ParseText(text + "\n" + text))
            std::abort();
        const PortMap ports = PortMap::FromSettings(settings);
        for (const char* name : PortMap::kNames) {
            const std::optional<std::string> path = ports.PathFor(name);
            if (!path || *path != PortMap::FromSettings(again).PathFor(name))
                std::abort();
        }
        for (const char* key : {"socket", "allowed_user", "allowed_group", "trace"}) {
            if (settings.Get("driver", key) != again.Get("driver", key))
                std::abort();
        }
    }
    // The command line's form of one entry.
    PortMap map;
    const bool set = map.SetFromAssignment(text);
    if (set && text.find('=') == std::string::npos)
        std::abort();
    return 0;
}

/*
 * Lets setup tests run without touching the machine's own services: they pass a RecordingControl
 * where a ServiceControl is wanted and a Root's path as the system root, then look at the recorded
 * calls and the files. The path constants are relative to that root.
 */
#pragma once
// Test doubles of the driver setup: a systemctl that records its calls, and a root folder of
// its own.

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Processes.h"
#include "ServiceManager.h"

namespace orvel::testing {

class RecordingControl final : public ServiceControl {
public:
    bool SystemdRunning(const std::string&) const override { return running; }
    // The verb is the first argument, so args must not be empty. A call is recorded before the
    // failure is decided, so failed calls are in the list too.
    bool Systemctl(const std::vector<std::string>& args, std::string& error) override {
        std::string call;
        for (const std::string& arg : args)
            call += (call.empty() ? "" : " ") + arg;
        calls.push_back(call);
        if (failing.count(args.front())) {
            error = "systemctl " + call + " failed: Unit Lrv.service has a bad setting";
            return false;
        }
        return true;
    }
    bool running = false;
    std::set<std::string> failing;  // verbs that fail
    std::vector<std::string> calls;
};

// A temporary folder standing for a system's root.
struct Root {
    // Must stay declared before path, which is initialised from it.
    TempFolder folder{"orvel-setup"};
    std::string path = folder.Path();

    std::string operator/(const std::string& relative) const { return path + "/" + relative; }
    bool Exists(const std::string& relative) const {
        // lstat does not follow links, so an enabling link counts as present even if its target is
        // missing.
        struct stat info {};
        return ::lstat((*this / relative).c_str(), &info) == 0;
    }
    std::string Read(const std::string& relative) const { return ReadFile(*this / relative); }
};

inline constexpr const char* kUnit = "etc/systemd/system/Lrv.service";
inline constexpr const char* kWantsLink = "etc/systemd/system/multi-user.target.wants/Lrv.service";
inline constexpr const char* kEventLogKeyFolder =
    "etc/orvel/keys/SYSTEM/CurrentControlSet/Services/EventLog/System/Lrv";
inline constexpr const char* kServiceKeyFolder =
    "etc/orvel/keys/SYSTEM/CurrentControlSet/Services/Lrv";

}  // namespace orvel::testing

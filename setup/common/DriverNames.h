#pragma once
// The fixed names of the port driver's registration, shared by the driver installer and the
// uninstall hook.

#include <cstdint>

namespace orvel::setup {

// Item                                     Value
inline constexpr const char* kServiceName = "Lrv";  // also the log identifier
inline constexpr const char* kServiceDisplayName = "Lrv Tamsen Orvel Driver";
inline constexpr const char* kDriverFileName = "/lorvand";  // appended to the install folder
inline constexpr const char* kEventLogKey =
    "SYSTEM\\CurrentControlSet\\Services\\EventLog\\System\\Lrv";
inline constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\Lrv";
inline constexpr const char* kEventMessageFile = "EventMessageFile";  // the driver path
inline constexpr const char* kTypesSupported = "TypesSupported";
inline constexpr uint32_t kAllEventTypes = 7;  // error, warning and information: 1 + 2 + 4

// The settings file that the service's lorvand and the program both read.
inline constexpr const char* kSettingsFile = "/etc/orvel/orvel.conf";

}  // namespace orvel::setup

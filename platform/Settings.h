#pragma once
// The settings file shared by orvel, orvelctl, lorvand and orvel-sim.
//
//   [ports]            COM1..COM4 = device path of the serial line
//   [driver]           socket = path of the driver's socket
//                      allowed_user = user name or uid allowed to connect (empty: the daemon's own)
//                      allowed_group = group name or gid allowed to connect
//                      trace = file for a hex trace of every byte (empty: no trace)
//   [program]          lock_folder = folder of the named lock files
//                      data_folder = folder with what ships: "Factory Defaults", "res",
//                                    "Test Inputs" (what the user saves: see DataFolders)
//                      verify_writes = read back every page written (default true)
//                      backup_folder = the units' backups (default $XDG_DATA_HOME/orvel/backups)
//                      backups_kept = backups kept per unit (default 50)
//                      test_data_file = the diagnostics' test data (default: "Test Inputs/
//                                       TestData.txt" of the data folder)
//
// Files read, later ones overriding earlier ones: /etc/orvel/orvel.conf,
// $XDG_CONFIG_HOME/orvel/orvel.conf (or ~/.config/orvel/orvel.conf), then the file named by
// $ORVEL_CONFIG. Lines are "key = value"; "#" and ";" start comments.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

class Settings {
public:
    // Parses one file's text into this object (later values override earlier ones).
    // Returns false with a line-numbered reason when a line is malformed.
    bool ParseText(const std::string& text, std::string* error = nullptr);
    // Reads a file; a missing file is not an error (returns true, changes nothing).
    bool ReadFile(const std::string& path, std::string* error = nullptr);
    // The standard files, in order (see above).
    static Settings LoadStandard(std::string* error = nullptr);
    static std::vector<std::string> StandardFiles();

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    std::string Get(const std::string& section, const std::string& key,
                    const std::string& fallback) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);

private:
    std::map<std::string, std::string> m_values;  // "section.key" -> value
};

// COM1..COM4 -> device path. Shared by the program's port probe and by the driver.
class PortMap {
public:
    static constexpr std::array<const char*, 4> kNames{"COM1", "COM2", "COM3", "COM4"};
    PortMap();  // the defaults: /dev/ttyS0, /dev/ttyS1, /dev/ttyUSB0, /dev/ttyUSB1
    static PortMap FromSettings(const Settings& settings);
    // Name "COMn" (n = 1..4, case-insensitive) -> path; nullopt for any other name.
    std::optional<std::string> PathFor(const std::string& name) const;
    // Sets one entry; false when the name is not COM1..COM4.
    bool Set(const std::string& name, const std::string& path);
    // Parses "COMn=PATH" (command-line form); false when malformed.
    bool SetFromAssignment(const std::string& assignment);

private:
    static int IndexOf(const std::string& name);
    std::array<std::string, 4> m_paths;
};

// Default path of the driver's socket: [driver] socket, else $XDG_RUNTIME_DIR/lorvan.sock,
// else /tmp/lorvan-<uid>.sock.
std::string DriverSocketPath(const Settings& settings);

}  // namespace orvel

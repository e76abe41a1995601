/*
 * Reads layered configuration files into one map and derives the serial port paths and the
 * driver's socket path from it. LoadStandard feeds the StandardFiles in order through ReadFile and
 * ParseText, and a later assignment replaces an earlier one. PortMap starts from built-in device
 * paths and lets settings or name=path assignments override them.
 */
#include "Settings.h"

#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvel {
namespace {

std::string Trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

}  // namespace

// Stops at the first bad line; values stored before it stay in the map.
bool Settings::ParseText(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    std::string section;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = Trim(line);
        // Comments are recognised at the start of a line alone: "a = b # c" stores "b # c".
        if (t.empty() || t[0] == '#' || t[0] == ';')
            continue;
        if (t.front() == '[') {
            if (t.back() != ']') {
                if (error)
                    *error = "line " + std::to_string(number) + ": unterminated section";
                return false;
            }
            section = Trim(t.substr(1, t.size() - 2));
            continue;
        }
        // The first "=" splits the line, so "a = b=c" stores "b=c" under a.
        const size_t eq = t.find('=');
        if (eq == std::string::npos || section.empty()) {
            if (error)
                *error = "line " + std::to_string(number) + ": expected key = value";
            return false;
        }
        // Section and key share one flat name: "socket" under [driver] is stored as
        // "driver.socket".
        m_values[section + "." + Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
    }
    return true;
}

bool Settings::ReadFile(const std::string& path, std::string* error) {
    std::ifstream in(path);
    // A file that cannot be opened counts as absent, not as an error.
    if (!in)
        return true;
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    if (!ParseText(text.str(), &why)) {
        if (error)
            *error = path + ": " + why;
        return false;
    }
    return true;
}

std::vector<std::string> Settings::StandardFiles() {
    // Ordered from weakest to strongest, since later files override earlier ones.
    std::vector<std::string> files{"/etc/orvel/orvel.conf"};
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        files.push_back(std::string(xdg) + "/orvel/orvel.conf");
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        files.push_back(std::string(home) + "/.config/orvel/orvel.conf");
    }
    if (const char* explicitFile = std::getenv("ORVEL_CONFIG"); explicitFile && *explicitFile) {
        files.push_back(explicitFile);
    }
    return files;
}

Settings Settings::LoadStandard(std::string* error) {
    Settings settings;
    for (const std::string& file : StandardFiles()) {
        // A damaged file ends the loading: what was read so far is kept and stronger files are not
        // consulted.
        if (!settings.ReadFile(file, error))
            break;
    }
    return settings;
}

std::optional<std::string> Settings::Get(const std::string& section, const std::string& key) const {
    auto it = m_values.find(section + "." + key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::string Settings::Get(const std::string& section, const std::string& key,
                          const std::string& fallback) const {
    auto value = Get(section, key);
    // A key that is present with an empty value returns the empty text, not the fallback.
    return value ? *value : fallback;
}

void Settings::Set(const std::string& section, const std::string& key, const std::string& value) {
    m_values[section + "." + key] = value;
}

PortMap::PortMap() : m_paths{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyUSB1"} {}

PortMap PortMap::FromSettings(const Settings& settings) {
    PortMap map;
    for (const char* name : kNames) {
        // Set refuses an empty path, so a blank entry leaves the default device in place.
        if (auto path = settings.Get("ports", name))
            map.Set(name, *path);
    }
    return map;
}

int PortMap::IndexOf(const std::string& name) {
    if (name.size() != 4)
        return -1;
    std::string upper = name;
    // Names match in either case; the cast keeps toupper defined for bytes above 0x7F.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (upper == kNames[i])
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<std::string> PortMap::PathFor(const std::string& name) const {
    const int index = IndexOf(name);
    if (index < 0)
        return std::nullopt;
    return m_paths[static_cast<size_t>(index)];
}

bool PortMap::Set(const std::string& name, const std::string& path) {
    const int index = IndexOf(name);
    if (index < 0 || path.empty())
        return false;
    m_paths[static_cast<size_t>(index)] = path;
    return true;
}

bool PortMap::SetFromAssignment(const std::string& assignment) {
    // Nothing is trimmed here, unlike in ParseText, so spaces around "=" become part of the name
    // or path.
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        return false;
    return Set(assignment.substr(0, eq), assignment.substr(eq + 1));
}

std::string DriverSocketPath(const Settings& settings) {
    // An empty setting counts as unset and falls through to the runtime folder.
    if (auto path = settings.Get("driver", "socket"); path && !path->empty())
        return *path;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/lorvan.sock";
    }
    // The user id keeps the sockets of different users apart in the shared folder: user 1000 gets
    // /tmp/lorvan-1000.sock.
    return "/tmp/lorvan-" + std::to_string(::getuid()) + ".sock";
}

}  // namespace orvel

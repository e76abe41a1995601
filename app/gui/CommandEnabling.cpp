#include "CommandEnabling.h"

namespace orvel {
namespace {

struct EnablingRow {
    int id;
    bool (*enabled)(const CommandState&);
};

// clang-format off
constexpr EnablingRow kEnabling[] = {
    {ID_HOME,                  [](const CommandState&)   { return true; }},
    {ID_USER_PROGRAMMING,      [](const CommandState& s) { return s.allowed && !s.armed; }},
    {ID_INSTALLER_PROGRAMMING, [](const CommandState& s) { return s.allowed && !s.armed && !s.kestav; }},
    {ID_INPUTS_OUTPUTS,        [](const CommandState& s) { return !s.armed && !s.kestav; }},
    {ID_REMOTE_START,          [](const CommandState& s) { return s.starterModule && s.allowed && !s.armed; }},
    {ID_VOICE,                 [](const CommandState& s) { return s.voiceModule && s.allowed && !s.armed && !s.kestav; }},
    {ID_WINDOWS,               [](const CommandState& s) { return !s.armed && !s.kestav; }},
    {ID_DIAGNOSTICS,           [](const CommandState&)   { return true; }},
    {ID_MONITOR_MODE,          [](const CommandState& s) { return !s.monitorActive; }},
    {ID_ALARM_HISTORY,         [](const CommandState& s) { return !s.armed && !s.monitorOpen && !s.kestav; }},
    {ID_LAST_ACCESS,           [](const CommandState& s) { return !s.offline && !s.monitorOpen; }},
    {ID_CONTROL_UNIT_INFO,     [](const CommandState& s) { return !s.offline && !s.monitorOpen; }},
    {ID_PROGRAM_ALARM,         [](const CommandState& s) { return !s.offline; }},
    {ID_PRINT,                 [](const CommandState&)   { return false; }},
    {ID_HELP_FINDER,           [](const CommandState&)   { return false; }},  // no help file is shipped
    {ID_EEPROM_VIEW,           [](const CommandState&)   { return false; }},
};
// clang-format on

}  // namespace

bool IsCommandEnabled(int id, const CommandState& state) {
    for (const EnablingRow& row : kEnabling) {
        if (row.id == id)
            return row.enabled(state);
    }
    return true;
}

}  // namespace orvel

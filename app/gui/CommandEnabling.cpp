#include "CommandEnabling.h"

#include <vector>

namespace orvel {
namespace {

// One condition a command needs, and what the user is told while it is not met.
struct Requirement {
    bool (*met)(const CommandState&);
    const char* reason;
};

// clang-format off
const Requirement kNotArmed      {[](const CommandState& s) { return !s.armed; },         kReasonArmed};
const Requirement kAllowed       {[](const CommandState& s) { return s.allowed; },        kReasonNotAllowed};
const Requirement kNotKestav     {[](const CommandState& s) { return !s.kestav; },        kReasonKestav};
const Requirement kStarterModule {[](const CommandState& s) { return s.starterModule; },  kReasonNoStarter};
const Requirement kVoiceModule   {[](const CommandState& s) { return s.voiceModule; },    kReasonNoVoice};
const Requirement kMonitorNotActive{[](const CommandState& s) { return !s.monitorActive; }, kReasonMonitorActive};
const Requirement kMonitorClosed {[](const CommandState& s) { return !s.monitorOpen; },   kReasonMonitorOpen};
const Requirement kOnline        {[](const CommandState& s) { return !s.offline; },       kReasonOffline};
const Requirement kNoPrinting    {[](const CommandState&)   { return false; },            kReasonNoPrinting};
const Requirement kHelpInstalled {[](const CommandState& s) { return s.helpInstalled; },  kReasonNoHelp};
const Requirement kGridAtStart   {[](const CommandState&)   { return false; },            kReasonGridAtStart};

struct EnablingRow {
    int id;
    // Checked in this order; the first one missed gives the reason.
    std::vector<Requirement> needs;
};

// New commands add a row here; a command without a row is always enabled.
const std::vector<EnablingRow> kEnabling = {
    {ID_HOME,                  {}},
    {ID_USER_PROGRAMMING,      {kAllowed, kNotArmed}},
    {ID_INSTALLER_PROGRAMMING, {kNotKestav, kAllowed, kNotArmed}},
    {ID_INPUTS_OUTPUTS,        {kNotKestav, kNotArmed}},
    {ID_REMOTE_START,          {kStarterModule, kAllowed, kNotArmed}},
    {ID_VOICE,                 {kVoiceModule, kNotKestav, kAllowed, kNotArmed}},
    {ID_WINDOWS,               {kNotKestav, kNotArmed}},
    {ID_DIAGNOSTICS,           {}},
    {ID_MONITOR_MODE,          {kMonitorNotActive}},
    {ID_ALARM_HISTORY,         {kNotKestav, kMonitorClosed, kNotArmed}},
    {ID_LAST_ACCESS,           {kOnline, kMonitorClosed}},
    {ID_CONTROL_UNIT_INFO,     {kOnline, kMonitorClosed}},
    {ID_PROGRAM_ALARM,         {kOnline}},
    {ID_PRINT,                 {kNoPrinting}},
    {ID_HELP_FINDER,           {kHelpInstalled}},
    {ID_EEPROM_VIEW,           {kGridAtStart}},
};
// clang-format on

const Requirement* FirstMissed(int id, const CommandState& state) {
    for (const EnablingRow& row : kEnabling) {
        if (row.id != id)
            continue;
        for (const Requirement& need : row.needs) {
            if (!need.met(state))
                return &need;
        }
        return nullptr;
    }
    return nullptr;
}

}  // namespace

bool IsCommandEnabled(int id, const CommandState& state) {
    return FirstMissed(id, state) == nullptr;
}

std::string DisabledReason(int id, const CommandState& state) {
    const Requirement* missed = FirstMissed(id, state);
    return missed ? missed->reason : std::string();
}

}  // namespace orvel

/*
 * Decides whether a menu command may run and, if not, which reason the user is told. Each command
 * has a row of requirements, and FirstMissed walks them in order and returns the first one the
 * CommandState does not meet. IsCommandEnabled and DisabledReason both rely on it, so the two
 * agree whenever the screen is available.
 */
#include "CommandEnabling.h"

#include <vector>

namespace orvel {
namespace {

// One condition a command needs, and what the user is told while it is not met.
struct Requirement {
    // Null marks the screen requirement, which is answered by the screenAvailable argument instead
    // of by CommandState.
    bool (*met)(const CommandState&);
    const char* reason;
};

// Where in a row the screen's own availability is checked (first when a row does not say).
const Requirement kScreen{nullptr, kReasonNoScreen};

// clang-format off
const Requirement kNotArmed      {[](const CommandState& s) { return !s.armed; },         kReasonArmed};
const Requirement kAllowed       {[](const CommandState& s) { return s.allowed; },        kReasonNotAllowed};
const Requirement kNotKestav     {[](const CommandState& s) { return !s.kestav; },        kReasonKestav};
const Requirement kStarterModule {[](const CommandState& s) { return s.starterModule; },  kReasonNoStarter};
const Requirement kVoiceModule   {[](const CommandState& s) { return s.voiceModule; },    kReasonNoVoice};
const Requirement kMonitorNotActive{[](const CommandState& s) { return !s.monitorActive; }, kReasonMonitorActive};
const Requirement kMonitorClosed {[](const CommandState& s) { return !s.monitorOpen; },   kReasonMonitorOpen};
const Requirement kOnline        {[](const CommandState& s) { return !s.offline; },       kReasonOffline};
const Requirement kBackupsKept   {[](const CommandState& s) { return s.backupsKept; },   kReasonNoBackups};
// Never met, so the command that lists it stays disabled and always has a reason to show;
// kGridAtStart works the same way.
const Requirement kNoPrinting    {[](const CommandState&)   { return false; },            kReasonNoPrinting};
const Requirement kHelpInstalled {[](const CommandState& s) { return s.helpInstalled; },  kReasonNoHelp};
const Requirement kGridAtStart   {[](const CommandState&)   { return false; },            kReasonGridAtStart};

// Rows hold copies of the requirements, so these must be defined above kEnabling in this file to
// be initialised before it.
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
    {ID_REMOTE_START,          {kStarterModule, kScreen, kAllowed, kNotArmed}},
    {ID_VOICE,                 {kVoiceModule, kScreen, kNotKestav, kAllowed, kNotArmed}},
    {ID_WINDOWS,               {kNotKestav, kNotArmed}},
    {ID_DIAGNOSTICS,           {}},
    {ID_MONITOR_MODE,          {kMonitorNotActive}},
    {ID_ALARM_HISTORY,         {kNotKestav, kMonitorClosed, kNotArmed}},
    {ID_LAST_ACCESS,           {kOnline, kMonitorClosed}},
    {ID_CONTROL_UNIT_INFO,     {kOnline, kMonitorClosed}},
    {ID_PROGRAM_ALARM,         {kOnline}},
    {ID_FILE_RESTORE_BACKUP,   {kOnline, kBackupsKept}},
    {ID_PRINT,                 {kNoPrinting}},
    {ID_HELP_FINDER,           {kHelpInstalled}},
    {ID_EEPROM_VIEW,           {kGridAtStart}},
};
// clang-format on

const Requirement* FirstMissed(int id, const CommandState& state, bool screenAvailable) {
    for (const EnablingRow& row : kEnabling) {
        if (row.id != id)
            continue;
        // A first pass finds out whether the row places the screen check itself. It looks for the
        // null function, not the address of kScreen, because the row holds a copy.
        bool screenChecked = false;
        for (const Requirement& need : row.needs)
            screenChecked = screenChecked || need.met == nullptr;
        // Rows without their own screen entry check it before all else: ID_WINDOWS with no screen
        // on a Kestav system reports kReasonNoScreen, not kReasonKestav.
        if (!screenChecked && !screenAvailable)
            return &kScreen;
        // ID_REMOTE_START lists the module before the screen, so with both missing the user is
        // told about the starter module.
        for (const Requirement& need : row.needs) {
            const bool met = need.met ? need.met(state) : screenAvailable;
            if (!met)
                return &need;
        }
        return nullptr;
    }
    // A command without a row can still be held back by a missing screen.
    return screenAvailable ? nullptr : &kScreen;
}

}  // namespace

// Passes true for the screen, so a missing screen does not show up in this answer; DisabledReason
// takes it into account.
bool IsCommandEnabled(int id, const CommandState& state) {
    return FirstMissed(id, state, true) == nullptr;
}

std::string DisabledReason(int id, const CommandState& state, bool screenAvailable) {
    // The pointer refers to kScreen or an entry of kEnabling, both of which live as long as the
    // program. Null means nothing is missed, and the text is then empty.
    const Requirement* missed = FirstMissed(id, state, screenAvailable);
    return missed ? missed->reason : std::string();
}

}  // namespace orvel

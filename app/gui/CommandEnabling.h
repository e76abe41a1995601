#pragma once
// Which commands of the main frame are enabled, from the application's flags and the live
// system state, and what the user is told about a command that is not. Display-free, so the
// whole table is tested without windows.

#include <cstdint>
#include <string>

namespace orvel {

// Command ids of menu 129, toolbar 129 and the home form.
enum CommandId : int {
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    ID_HELP_FINDER = 57667,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_HOME = 32805,
    ID_USER_PROGRAMMING = 32779,
    ID_INSTALLER_PROGRAMMING = 32780,
    ID_INPUTS_OUTPUTS = 32788,
    ID_REMOTE_START = 32797,
    ID_VOICE = 32802,
    ID_WINDOWS = 32801,
    ID_DIAGNOSTICS = 32834,
    ID_MONITOR_MODE = 32796,
    ID_ALARM_HISTORY = 32781,
    ID_LAST_ACCESS = 32826,
    ID_CONTROL_UNIT_INFO = 32827,
    ID_PROGRAM_ALARM = 32831,
    ID_PRINT = 32833,
    ID_EEPROM_VIEW = 32784,
    ID_FILE_RESTORE_BACKUP = 32840,  // our own command: File > Restore Backup...
    ID_FILE_COMPARE = 32841,  // our own command: File > Compare with Archive..., enabled as Open
};

struct CommandState {
    bool armed = false;    // the main frame's armed lock
    bool allowed = false;  // programming allowed
    bool kestav = false;
    bool starterModule = false;
    bool voiceModule = false;
    bool offline = false;
    bool backupsKept = false;    // a folder for backups is set
    bool monitorOpen = false;    // the monitor slot is filled
    bool monitorActive = false;  // the monitor screen is the active child
    bool helpInstalled = false;  // the user guide's library was found at start-up
};

// What a disabled command tells the user (status tip and tool tip).
inline constexpr const char* kReasonArmed =
    "Locked: the system was armed. Open Monitor to read its state again.";
inline constexpr const char* kReasonNotAllowed =
    "Locked: the system was in valet mode or its state was not read. Open Monitor to read its "
    "state again.";
inline constexpr const char* kReasonNoStarter =
    "No remote start module answered at start-up";
inline constexpr const char* kReasonNoVoice = "No voice module answered at start-up";
inline constexpr const char* kReasonKestav = "Not available for this control unit";
inline constexpr const char* kReasonMonitorActive = "Monitor Mode is open";
inline constexpr const char* kReasonMonitorOpen = "Not available while Monitor Mode is open";
inline constexpr const char* kReasonOffline = "Not available offline: no control unit is connected";
inline constexpr const char* kReasonNoBackups =
    "No backups are kept: set [program] backup_folder in the settings file";
inline constexpr const char* kReasonNoPrinting = "Printing is not available";
inline constexpr const char* kReasonNoHelp = "No help file is installed";
inline constexpr const char* kReasonGridAtStart =
    "The EEPROM data are shown in the window that opens at start-up";
// Commands whose screen has no view for this system (or in this version of the program).
inline constexpr const char* kReasonNoScreen = "This screen is not available for this system";
// Commands that need the unit's memory image, while none is loaded.
inline constexpr const char* kReasonNoImage = "No control unit memory is loaded";

// Whether the command may be used in this state. Commands not in the table are always enabled;
// print and the EEPROM View command never are. Whether a view is available for the screen is
// checked separately by the frame.
bool IsCommandEnabled(int id, const CommandState& state);

// Why the command is disabled in this state: the reason of the first requirement it misses,
// or empty when it is enabled. screenAvailable: a view implements the command's screen here
// (false gives kReasonNoScreen, unless a module that the screen needs is missing, which is
// the better thing to know).
std::string DisabledReason(int id, const CommandState& state, bool screenAvailable = true);

}  // namespace orvel

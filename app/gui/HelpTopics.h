#pragma once
// Where "Help Topics" (F1) opens the user guide: at the section about the screen that is open,
// at the start when none is. Display-free, so the guide's test checks that every section named
// here is in the guide.

#include "CommandEnabling.h"

namespace orvel {

struct HelpTopic {
    int commandId;       // the command that opens the screen
    const char* anchor;  // the guide's section about it
};

// clang-format off
inline constexpr HelpTopic kHelpTopics[] = {
    {ID_USER_PROGRAMMING,      "owner-programming"},
    {ID_INSTALLER_PROGRAMMING, "installer-programming"},
    {ID_INPUTS_OUTPUTS,        "inputs-and-outputs"},
    {ID_REMOTE_START,          "remote-start-module"},
    {ID_VOICE,                 "voice-module"},
    {ID_WINDOWS,               "window-modules"},
    {ID_DIAGNOSTICS,           "diagnostics"},
    {ID_MONITOR_MODE,          "monitor-mode"},
    {ID_ALARM_HISTORY,         "alarm-history"},
    {ID_EEPROM_VIEW,           "the-eeprom-grid"},
};
// clang-format on

// The Kestav screen stands for the user, installer and inputs commands of its units.
inline constexpr const char* kKestavHelpTopic = "kestav-units";

// The section for a screen's command, or nullptr (the guide's start).
inline const char* HelpTopicFor(int commandId, bool kestav) {
    if (kestav && (commandId == ID_USER_PROGRAMMING || commandId == ID_INSTALLER_PROGRAMMING ||
                   commandId == ID_INPUTS_OUTPUTS)) {
        return kKestavHelpTopic;
    }
    for (const HelpTopic& topic : kHelpTopics) {
        if (topic.commandId == commandId)
            return topic.anchor;
    }
    return nullptr;
}

}  // namespace orvel

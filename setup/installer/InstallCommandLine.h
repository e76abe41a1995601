#pragma once
// The command line of LorvanInstall and its silent form.
//
//   LorvanInstall [--root DIR] [TEXT...]
//
// --root DIR (or --root=DIR), only as the first argument, points the service folder and the
// key store at DIR instead of "/", as `systemctl --root` does. The remaining arguments, joined
// by single spaces, are the command-line text: when its first two characters are "-i" in
// either case, the silent form installs from the folder that begins at the text's fourth
// character (the character after "-i" is skipped, whatever it is); any other text, none
// included, opens the dialog.

#include <ostream>
#include <string>
#include <vector>

#include "DriverSetup.h"

namespace orvel::setup {

struct InstallCommandLine {
    std::string root = "/";
    bool silent = false;
    std::string folder;  // silent form: the folder text as given
};

// args: the arguments without the program name. False with a reason when --root has no folder.
bool ParseInstallCommandLine(const std::vector<std::string>& args, InstallCommandLine& command,
                             std::string& error);

// Exit statuses of the silent form.
inline constexpr int kExitInstalled = 0;   // registered and started
inline constexpr int kExitFailed = 1;      // not (wholly) registered: see the messages
inline constexpr int kExitNotStarted = 3;  // registered, but the service could not be started

// The silent form: ReinstallDriver from the folder. Every problem goes to err, one line each
// (and to the system log). Returns one of the exit statuses above.
int RunSilentInstall(CDriverSetup& setup, const std::string& folder, std::ostream& err);

}  // namespace orvel::setup

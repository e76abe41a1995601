/*
 * Splits the arguments of LorvanInstall into root, mode and folder, and turns the outcome of a
 * silent reinstall into messages and an exit status.
 */
#include "InstallCommandLine.h"

#include <cctype>

namespace orvel::setup {

bool ParseInstallCommandLine(const std::vector<std::string>& args, InstallCommandLine& command,
                             std::string& error) {
    // Starting from the defaults keeps anything of an earlier parse out of the result.
    command = InstallCommandLine{};
    size_t first = 0;
    if (!args.empty() && args[0] == "--root") {
        if (args.size() < 2 || args[1].empty()) {
            error = "--root needs a folder";
            return false;
        }
        command.root = args[1];
        first = 2;
    } else if (!args.empty() && args[0].rfind("--root=", 0) == 0) {
        command.root = args[0].substr(7);
        if (command.root.empty()) {
            error = "--root needs a folder";
            return false;
        }
        first = 1;
    }
    std::string text;
    for (size_t i = first; i < args.size(); ++i) {
        if (i > first)
            text += ' ';
        text += args[i];
    }
    // Only the switch is compared without regard to case: the folder keeps its own case.
    command.silent = text.size() >= 2 && text[0] == '-' &&
                     std::tolower(static_cast<unsigned char>(text[1])) == 'i';
    // The folder starts at index 3: "-i /opt/x" gives "/opt/x", while "-i" alone gives an empty
    // folder.
    if (command.silent)
        command.folder = text.size() > 3 ? text.substr(3) : std::string();
    return true;
}

int RunSilentInstall(CDriverSetup& setup, const std::string& folder, std::ostream& err) {
    const SetupOutcome outcome = setup.ReinstallDriver(folder);
    for (const std::string& problem : outcome.problems)
        err << "LorvanInstall: " << problem << '\n';
    // ok is tested first: started is false after a failure too and would otherwise be reported as
    // kExitNotStarted.
    if (!outcome.ok)
        return kExitFailed;
    return outcome.started ? kExitInstalled : kExitNotStarted;
}

}  // namespace orvel::setup

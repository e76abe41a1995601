/*
 * Reads the command line, builds one CDriverSetup for the chosen root and hands it to the silent
 * install or to the dialog.
 */
#include "InstallApp.h"

#include <QApplication>
#include <iostream>

#include "DriverNames.h"
#include "InstallCommandLine.h"
#include "InstallDlg.h"

namespace orvel::setup {

int CInstallApp::InitInstance(int argc, char** argv) {
    InstallCommandLine command;
    std::string error;
    if (!ParseInstallCommandLine(std::vector<std::string>(argv + 1, argv + argc), command, error)) {
        std::cerr << "LorvanInstall: " << error << "\n"
                  << "usage: LorvanInstall [--root DIR] [-i FOLDER]\n";
        return 2;
    }
    // control and log are declared before setup, which holds references to them, so they are
    // destroyed after it.
    SystemctlControl control;
    Syslog log(kServiceName);
    CDriverSetup setup(command.root, control, log);
    if (command.silent)
        return RunSilentInstall(setup, command.folder, std::cerr);

    QApplication application(argc, argv);
    CInstallDlg dialog(setup, QApplication::applicationDirPath());
    dialog.exec();
    return 0;
}

}  // namespace orvel::setup

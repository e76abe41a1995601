// orvel: the installer's workstation program.

#include <QApplication>
#include <cstdio>

#include "OrvelGuiApp.h"
#include "QtMessages.h"
#include "ScreenRegistry.h"

// Screens libraries (one include and one Register call each).
// --- screens: includes ---
#include "MonitorScreens.h"
#include "ProgrammingViews.h"
// --- end of screens: includes ---

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Orvel");
    QApplication::setOrganizationName("Lorvan");

    orvel::QtMessages messages;
    orvel::SetMessages(&messages);

    orvel::ScreenRegistry& screens = orvel::Screens();
    (void)screens;
    // --- screens: registration ---
    RegisterMonitorScreens(screens);
    orvel::RegisterProgrammingScreens(screens);
    // --- end of screens: registration ---

    std::string error;
    const orvel::Settings settings = orvel::Settings::LoadStandard(&error);
    if (!error.empty()) {
        messages.Show("The settings file cannot be read:\n" + error, orvel::MbIcon::Error);
        return 1;
    }
    int result = 1;
    {
        orvel::COrvelGuiApp app(orvel::COrvelGuiApp::FromSettings(settings));
        orvel::SetProgress(&app.ProgressDialogs());
        if (app.InitInstance())
            result = QApplication::exec();
        orvel::SetProgress(nullptr);
    }
    orvel::SetMessages(nullptr);
    return result;
}

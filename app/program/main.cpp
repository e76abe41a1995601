// orvel: the installer's workstation program.

#include <QApplication>
#include <cstdio>

#include "OrvelGuiApp.h"
#include "QtMessages.h"
#include "ScreenRegistration.h"

// Returns 1 when the settings cannot be read or InitInstance fails, otherwise the event loop's
// exit code.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Orvel");
    QApplication::setOrganizationName("Lorvan");

    orvel::QtMessages messages;
    orvel::SetMessages(&messages);

    orvel::RegisterAllScreens(orvel::Screens());

    std::string error;
    const orvel::Settings settings = orvel::Settings::LoadStandard(&error);
    if (!error.empty()) {
        messages.Show("The settings file cannot be read:\n" + error, orvel::MbIcon::Error);
        return 1;
    }
    int result = 1;
    {
        // The inner block destroys app before SetMessages(nullptr) runs, so messages stays
        // registered for as long as app lives.
        orvel::COrvelGuiApp app(orvel::COrvelGuiApp::FromSettings(settings));
        orvel::SetProgress(&app.ProgressDialogs());
        if (app.InitInstance())
            result = QApplication::exec();
        // The dialogs are reached through app, so the pointer is cleared before app goes.
        orvel::SetProgress(nullptr);
    }
    orvel::SetMessages(nullptr);
    return result;
}

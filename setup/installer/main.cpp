// LorvanInstall: registers, starts, stops and removes the Orvel port driver service "Lrv".

#include "InstallApp.h"

int main(int argc, char** argv) {
    orvel::setup::CInstallApp app;
    return app.InitInstance(argc, argv);
}

#include "ScreenRegistration.h"

// Screens libraries (one include and one Register call each).
// --- screens: includes ---
#include "DiagnosticOrvelView.h"
#include "GlideraView.h"
#include "ModuleScreens.h"
#include "MonitorScreens.h"
#include "ProgrammingViews.h"
#include "RemoteScreens.h"
#include "StarterScreens.h"
// --- end of screens: includes ---

namespace orvel {

void RegisterAllScreens(ScreenRegistry& screens) {
    // --- screens: registration ---
    RegisterMonitorScreens(screens);
    orvel::RegisterProgrammingScreens(screens);
    RegisterModuleScreens(screens);
    RegisterGlideraScreen(screens);
    RegisterDiagnosticsScreen(screens);
    RegisterRemoteScreens(screens);
    RegisterStarterScreens(screens);
    // --- end of screens: registration ---
}

}  // namespace orvel

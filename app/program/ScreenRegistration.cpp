#include "ScreenRegistration.h"

// Screens libraries (one include and one Register call each).
// --- screens: includes ---
#include "ModuleScreens.h"
#include "MonitorScreens.h"
#include "ProgrammingViews.h"
// --- end of screens: includes ---

namespace orvel {

void RegisterAllScreens(ScreenRegistry& screens) {
    // --- screens: registration ---
    RegisterMonitorScreens(screens);
    orvel::RegisterProgrammingScreens(screens);
    RegisterModuleScreens(screens);
    // --- end of screens: registration ---
}

}  // namespace orvel

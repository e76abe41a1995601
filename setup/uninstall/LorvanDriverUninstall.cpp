/*
 * Removes the driver's registration from the root that the environment names, an empty value
 * counting as unset.
 */
#include "LorvanDriverUninstall.h"

#include <cstdlib>

#include "DriverNames.h"
#include "DriverSetup.h"

// Keeps the two functions visible to dlsym even when the library is built with hidden symbols.
#define ORVEL_EXPORT __attribute__((visibility("default")))

extern "C" ORVEL_EXPORT int32_t UninstInitialize(void) {
    using namespace orvel;
    const char* root = std::getenv("ORVEL_SETUP_ROOT");
    SystemctlControl control;
    Syslog log(setup::kServiceName);
    setup::CDriverSetup driverSetup(root && *root ? root : "/", control, log);
    driverSetup.RemoveRegistration();
    return 0;
}

extern "C" ORVEL_EXPORT int32_t UninstUnInitialize(void) {
    return 0;
}

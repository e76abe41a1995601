#pragma once
// The uninstall hook of the Orvel port driver: libLorvanDriverUninstall.so, which a setup
// package's removal loads by name and calls through these two functions. Neither reads an
// argument or keeps anything between calls.
//
// The hook works on this machine ("/"); when the environment variable ORVEL_SETUP_ROOT names a
// folder, on the system whose root that folder is (as `systemctl --root` does).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stops and deletes the service "Lrv", then deletes its event-log key and its service key.
// When the service folder cannot be opened nothing is touched. What fails goes to the system
// log under "Lrv". Returns 0 on every path.
int32_t UninstInitialize(void);

// Does nothing. Returns 0.
int32_t UninstUnInitialize(void);

#ifdef __cplusplus
}
#endif

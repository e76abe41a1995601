#include <iostream>

#include "Orvelctl.h"
#include "StopControl.h"

int main(int argc, char** argv) {
    // Ctrl+C or SIGTERM: orvel mode off, the port closed and the process ended at once (after a
    // write in progress); "monitor" ends its loop instead.
    orvel::StopControl stop(std::cerr);
    stop.InstallSignalHandlers();
    std::vector<std::string> args(argv + 1, argv + argc);
    orvel::CtlEnvironment environment;
    environment.stop = &stop.Flag();
    environment.stopControl = &stop;
    return orvel::RunOrvelctl(args, std::cout, std::cerr, environment);
}

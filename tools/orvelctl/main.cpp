#include <csignal>
#include <iostream>

#include "Orvelctl.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) {
    g_stop = true;
}
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::vector<std::string> args(argv + 1, argv + argc);
    orvel::CtlEnvironment environment;
    environment.stop = &g_stop;
    return orvel::RunOrvelctl(args, std::cout, std::cerr, environment);
}

#pragma once
// Every screen the program registers, for the tests that open them in the main window.

#include "ScreenRegistration.h"
#include "ScreenRegistry.h"

namespace orvel::testing {

inline const ScreenRegistry& AllScreens() {
    static const ScreenRegistry registry = [] {
        ScreenRegistry screens;
        RegisterAllScreens(screens);
        return screens;
    }();
    return registry;
}

}  // namespace orvel::testing

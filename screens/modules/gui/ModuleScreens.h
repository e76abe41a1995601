#pragma once
// The add-on module screens and owner dialogs of this folder, made known to the program: the
// voice module screen, and the siren-tone, light-sensor and proximity dialogs that the user
// programming screens open from their buttons.

namespace orvel {

class ScreenRegistry;

void RegisterModuleScreens(ScreenRegistry& registry);

}  // namespace orvel

#pragma once
// Registers the remote start module's screen.

namespace orvel {
class ScreenRegistry;

void RegisterStarterScreens(ScreenRegistry& registry);
}  // namespace orvel

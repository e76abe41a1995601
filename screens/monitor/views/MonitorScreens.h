#pragma once
// Registers the monitor screen, the three inputs and outputs screens and the alarm history.

namespace orvel {
class ScreenRegistry;
}

void RegisterMonitorScreens(orvel::ScreenRegistry& registry);

#pragma once
// The remote dialogs in the program: the user screens' remote programming button opens
// CRemoteProgramming.

namespace orvel {

class ScreenRegistry;

void RegisterRemoteScreens(ScreenRegistry& registry);

}  // namespace orvel

/*
 * Registers a factory that builds a new CIgnaraStarterView from the caller's context and parent
 * for FixedScreen::RemoteStart.
 */
#include "StarterScreens.h"

#include "IgnaraStarterView.h"
#include "ScreenRegistry.h"

namespace orvel {

void RegisterStarterScreens(ScreenRegistry& registry) {
    registry.Register(FixedScreen::RemoteStart, [](const ScreenContext& context, QWidget* parent) {
        return new CIgnaraStarterView(context, parent);
    });
}

}  // namespace orvel

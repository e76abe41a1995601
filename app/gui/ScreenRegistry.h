#pragma once
// Which view implements which screen. The type-dependent screens are named by ViewClass (the
// application core picks them from the ECU type); the others by FixedScreen. Each screens
// library has a Register...Screens(ScreenRegistry&) function that the program calls at start.

#include <QWidget>
#include <functional>
#include <map>
#include <variant>

#include "ScreenContext.h"
#include "ViewClass.h"

namespace orvel {

enum class FixedScreen {
    Monitor,
    Diagnostics,
    RemoteStart,
    Voice,
    Windows,
    AlarmHistory,  // a modal dialog (the factory returns a QDialog)
};

using ScreenKey = std::variant<ViewClass, FixedScreen>;
// Creates the screen's view (usually a COrvelUserView) for the given context.
using ScreenFactory = std::function<QWidget*(const ScreenContext& context, QWidget* parent)>;

class ScreenRegistry {
public:
    // A later registration for the same key replaces the earlier one.
    void Register(ScreenKey key, ScreenFactory factory);
    bool Has(ScreenKey key) const;
    // nullptr when no view is registered for the key (ViewClass::None never is).
    QWidget* Create(ScreenKey key, const ScreenContext& context, QWidget* parent) const;

private:
    std::map<ScreenKey, ScreenFactory> m_factories;
};

// The program's registry, filled by main() before start-up.
ScreenRegistry& Screens();

// Name of a screen class for messages ("CTesselUserProgView").
const char* ViewClassName(ViewClass viewClass);

}  // namespace orvel

/*
 * Maps screen keys to the factories that build their widgets, and gives view classes printable
 * names. Factories have to be registered before a screen is created; a key without one yields a
 * null widget rather than an error.
 */
#include "ScreenRegistry.h"

namespace orvel {

void ScreenRegistry::Register(ScreenKey key, ScreenFactory factory) {
    // Keys compare by enum type first and then by value, so a ViewClass and a FixedScreen with the
    // same number stay separate entries.
    m_factories[key] = std::move(factory);
}

bool ScreenRegistry::Has(ScreenKey key) const {
    // None means no screen, even if a factory was registered under it.
    if (key == ScreenKey(ViewClass::None))
        return false;
    return m_factories.count(key) != 0;
}

QWidget* ScreenRegistry::Create(ScreenKey key, const ScreenContext& context,
                                QWidget* parent) const {
    // This check also keeps at() below from throwing on an unknown key.
    if (!Has(key))
        return nullptr;
    return m_factories.at(key)(context, parent);
}

ScreenRegistry& Screens() {
    // Built on the first call, so registration does not depend on the order in which static
    // objects are initialised.
    static ScreenRegistry registry;
    return registry;
}

const char* ViewClassName(ViewClass viewClass) {
    switch (viewClass) {
        case ViewClass::None:
            return "none";
        case ViewClass::CInstallerProgView:
            return "CInstallerProgView";
        case ViewClass::COstraInstallerProgView:
            return "COstraInstallerProgView";
        case ViewClass::CPellinInstallerProgView:
            return "CPellinInstallerProgView";
        case ViewClass::CTesselInstallerProgView:
            return "CTesselInstallerProgView";
        case ViewClass::CVarroUserProgView:
            return "CVarroUserProgView";
        case ViewClass::COstraUserProgView:
            return "COstraUserProgView";
        case ViewClass::CBrennetProgView:
            return "CBrennetProgView";
        case ViewClass::CTesselUserProgView:
            return "CTesselUserProgView";
        case ViewClass::CInputsView:
            return "CInputsView";
        case ViewClass::COstraInputsView:
            return "COstraInputsView";
        case ViewClass::CTesselInputsView:
            return "CTesselInputsView";
        case ViewClass::CKestavView:
            return "CKestavView";
    }
    // A value without a case above ends here, so a new view class needs its own case to be named
    // in messages.
    return "unknown";
}

}  // namespace orvel

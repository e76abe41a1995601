/*
 * Ties each programming screen to its core and form id, and registers the screens with the
 * program. Most views differ only in these two, so a macro writes their constructors. The Ostra
 * user view, which the Brennet view extends, also runs the starter settings dialog: its Handle
 * copies the core's settings into the dialog, lets the user edit them, and gives them back to the
 * core. The core and the dialog keep separate copies, so each copying step needs every field.
 */
#include "ProgrammingViews.h"

#include "InstallerScreens.h"
#include "ScreenRegistry.h"
#include "StarterSettingsDialog.h"
#include "UserScreens.h"

namespace orvel {

namespace {

template <class Core>
CProgrammingFormView::CoreFactory Make() {
    // No core exists yet at this point. The base constructor calls the factory once it has a
    // context to pass.
    return [](const ProgrammingContext& context) { return std::make_unique<Core>(context); };
}

}  // namespace

// Defines both constructors of a view. The core supplies the form id, so a form cannot be paired
// with the wrong core here.
#define ORVEL_PROGRAMMING_VIEW(View, Core)                                          \
    View::View(const ScreenContext& context)                                        \
        : CProgrammingFormView(context, Core::kFormId, Make<Core>()) {}             \
    View::View(const ScreenContext& context, const ProgrammingContext& programming) \
        : CProgrammingFormView(context, Core::kFormId, Make<Core>(), programming) {}

ORVEL_PROGRAMMING_VIEW(CInstallerProgView, CInstallerProgCore)
ORVEL_PROGRAMMING_VIEW(COstraInstallerProgView, COstraInstallerProgCore)
ORVEL_PROGRAMMING_VIEW(CPellinInstallerProgView, CPellinInstallerProgCore)
ORVEL_PROGRAMMING_VIEW(CTesselInstallerProgView, CTesselInstallerProgCore)
ORVEL_PROGRAMMING_VIEW(CTesselUserProgView, CTesselUserProgCore)
ORVEL_PROGRAMMING_VIEW(CVarroUserProgView, CVarroUserProgCore)

#undef ORVEL_PROGRAMMING_VIEW

COstraUserProgView::COstraUserProgView(const ScreenContext& context)
    : COstraUserProgView(context, COstraUserProgCore::kFormId, Make<COstraUserProgCore>()) {}

COstraUserProgView::COstraUserProgView(const ScreenContext& context,
                                       const ProgrammingContext& programming)
    : COstraUserProgView(context, COstraUserProgCore::kFormId, Make<COstraUserProgCore>(),
                         programming) {}

// Takes the form and the factory from the caller, so that a derived view can bring its own core
// while keeping the starter dialog.
COstraUserProgView::COstraUserProgView(const ScreenContext& context, int formId,
                                       const CoreFactory& makeCore)
    : CProgrammingFormView(context, formId, makeCore) {}

COstraUserProgView::COstraUserProgView(const ScreenContext& context, int formId,
                                       const CoreFactory& makeCore,
                                       const ProgrammingContext& programming)
    : CProgrammingFormView(context, formId, makeCore, programming) {}

// Defined here because the header only declares CStarterSettingsDialog, and unique_ptr needs the
// complete type to delete it.
COstraUserProgView::~COstraUserProgView() = default;

CStarterSettingsDialog& COstraUserProgView::StarterSettingsDialog() {
    // Built on first use and then kept. It takes the memory object and link from the core's
    // context at that moment.
    if (!m_pStarterDialog) {
        const ProgrammingContext& programming = Core().Context();
        m_pStarterDialog = std::make_unique<CStarterSettingsDialog>(
            programming.eeprom, programming.link, Boxes(), this);
    }
    return *m_pStarterDialog;
}

void COstraUserProgView::Handle(ScreenRequest request) {
    if (request != ScreenRequest::StarterSettings) {
        CProgrammingFormView::Handle(request);
        return;
    }
    // Nothing checks this cast, so each factory given to this view must make a COstraUserProgCore
    // or a class derived from it.
    auto& core = static_cast<COstraUserProgCore&>(Core());
    CStarterSettingsDialog& dialog = StarterSettingsDialog();
    CStarterSettingsLogic& logic = dialog.Logic();
    const StarterSettingsFields& held = core.StarterSettings();
    // The dialog object survives between uses, so its fields are loaded anew each time. Otherwise
    // values from a cancelled run would reappear.
    logic.m_nInterval = held.intervalMinutes;
    logic.m_nVoltageCount = held.voltageCount;
    logic.m_nTemperatureCount = held.temperatureCount;
    logic.m_nVoltageCheck = held.voltageCheck;
    logic.m_nTemperatureCheck = held.temperatureCheck;
    logic.m_nShutdown = held.shutdownMinutes;
    logic.m_nUnits = held.units;
    const int answer = dialog.exec();
    // The chosen units are kept even when the dialog is cancelled; the other settings need OK.
    core.StarterSettings().units = logic.m_nUnits;
    if (answer != CFormDialog::kIdOk)
        return;
    StarterSettingsFields fields;
    fields.intervalMinutes = logic.m_nInterval;
    fields.voltageCount = logic.m_nVoltageCount;
    fields.temperatureCount = logic.m_nTemperatureCount;
    fields.voltageCheck = logic.m_nVoltageCheck;
    fields.temperatureCheck = logic.m_nTemperatureCheck;
    fields.shutdownMinutes = logic.m_nShutdown;
    fields.units = logic.m_nUnits;
    // A failure is reported to the user, and the form is redrawn in either case.
    if (!core.ApplyStarterSettings(fields))
        ShowNotProgrammed(Boxes(), EEPROMDoc());
    Refresh();
}

CBrennetProgView::CBrennetProgView(const ScreenContext& context)
    : COstraUserProgView(context, CBrennetProgCore::kFormId, Make<CBrennetProgCore>()) {}

CBrennetProgView::CBrennetProgView(const ScreenContext& context,
                                   const ProgrammingContext& programming)
    : COstraUserProgView(context, CBrennetProgCore::kFormId, Make<CBrennetProgCore>(),
                         programming) {}

void RegisterProgrammingScreens(ScreenRegistry& registry) {
    auto add = [&registry](ViewClass key, auto make) {
        // `make` is captured by value because the registered function outlives this call. The
        // second argument, a widget, is ignored, and the new view is returned as a plain pointer.
        registry.Register(key, [make](const ScreenContext& context, QWidget*) -> QWidget* {
            return make(context);
        });
    };
    add(ViewClass::CInstallerProgView, [](auto& c) { return new CInstallerProgView(c); });
    add(ViewClass::COstraInstallerProgView, [](auto& c) { return new COstraInstallerProgView(c); });
    add(ViewClass::CPellinInstallerProgView,
        [](auto& c) { return new CPellinInstallerProgView(c); });
    add(ViewClass::CTesselInstallerProgView,
        [](auto& c) { return new CTesselInstallerProgView(c); });
    add(ViewClass::COstraUserProgView, [](auto& c) { return new COstraUserProgView(c); });
    add(ViewClass::CBrennetProgView, [](auto& c) { return new CBrennetProgView(c); });
    add(ViewClass::CTesselUserProgView, [](auto& c) { return new CTesselUserProgView(c); });
    add(ViewClass::CVarroUserProgView, [](auto& c) { return new CVarroUserProgView(c); });
}

}  // namespace orvel

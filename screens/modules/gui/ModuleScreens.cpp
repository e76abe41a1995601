/*
 * Registers a factory for one screen and openers for three dialogs, so other code can start them
 * without knowing their classes. Nothing is created at registration; each callback builds its
 * object when it is called. The dialogs take their memory object and link from the view that opens
 * them.
 */
#include "ModuleScreens.h"

#include "LightSensorDialog.h"
#include "ProgrammingFormView.h"
#include "ProximityDialog.h"
#include "ScreenRegistry.h"
#include "SirenToneDialog.h"
#include "VoxtelView.h"

namespace orvel {

void RegisterModuleScreens(ScreenRegistry& registry) {
    registry.Register(FixedScreen::Voice, [](const ScreenContext& context, QWidget*) -> QWidget* {
        return new CVoxtelView(context);
    });

    // The owner dialogs work on the programming screen's own memory object and link.
    CProgrammingFormView::InstallOwnerDialog(
        ScreenRequest::SirenTones, [](CProgrammingFormView& view) {
            // The context is read when the dialog opens, so it reflects the view's state at that
            // moment.
            const ProgrammingContext& programming = view.Core().Context();
            SirenToneSetup setup;
            setup.eeprom = programming.eeprom;
            setup.link = programming.link;
            setup.messages = &view.Boxes();
            setup.offline = programming.offline;
            setup.systemType = programming.ecuType;
            // Adds the clock and sound folder, which come from the application and not from the
            // programming context.
            FillSirenToneEnvironment(view.Context(), setup);
            RunSirenToneDialog(setup);
        });
    CProgrammingFormView::InstallOwnerDialog(
        ScreenRequest::LightSensor, [](CProgrammingFormView& view) {
            const ProgrammingContext& programming = view.Core().Context();
            CLightSensorDialog dialog(programming.eeprom, programming.link, programming.offline,
                                      view.Boxes(), &view);
            // exec blocks until the dialog closes, so a local object is enough.
            dialog.exec();
        });
    CProgrammingFormView::InstallOwnerDialog(
        ScreenRequest::Proximity, [](CProgrammingFormView& view) {
            const ProgrammingContext& programming = view.Core().Context();
            CProximityDialog dialog(programming.eeprom, programming.link);
            dialog.exec();
        });
}

}  // namespace orvel

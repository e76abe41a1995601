/*
 * Makes the programming view's Remotes request open the learning dialog, built from that view's
 * context and run modally until the user closes it.
 */
#include "RemoteScreens.h"

#include "ProgrammingFormView.h"
#include "RemoteDialogs.h"

namespace orvel {

void RegisterRemoteScreens(ScreenRegistry&) {
    CProgrammingFormView::InstallOwnerDialog(ScreenRequest::Remotes,
                                             [](CProgrammingFormView& view) {
                                                 CRemoteProgramming dialog(view.Context());
                                                 dialog.exec();
                                             });
}

}  // namespace orvel

// The remote start module's input/output dialog open on the simulated bus: what it costs the
// program.
//
// orvel-sim (a unit with a remote start module) and lorvand run as their own processes on a
// pseudo-terminal and a private socket; this process runs the whole program (start-up, main
// frame, the IgnaraStart 4 screen) on the platform Qt is given (offscreen when none). It opens
// the screen's input/output dialog, lets it tick for the given time and reports the program's
// CPU, the ticks, and the requests the simulated bus heard in that time.
//
//   bench_starter_io [seconds]      (default 60)

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>

#include "BusRig.h"
#include "ChildFrame.h"
#include "GuiTesting.h"
#include "IgnaraStarterView.h"
#include "ProgramOnBus.h"
#include "ScreenRegistration.h"
#include "StarterIoDialog.h"

using namespace orvel;

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    testing::BusRig bus("MBQ", "starter");
    if (!bus.Ready()) {
        std::fprintf(stderr, "the simulated bus did not start:\n%s\n", bus.Diagnostics().c_str());
        return 2;
    }
    testing::PrintedMessages messages;
    SetMessages(&messages);
    testing::ProgramOnBus program(bus, RegisterAllScreens, messages);
    if (!program.Started()) {
        std::fprintf(stderr, "start-up refused\n%s\n", bus.Diagnostics().c_str());
        return 1;
    }
    CMainFrame& frame = program.Frame();
    frame.RunCommand(ID_REMOTE_START);
    CChildFrame* child = frame.SlotFrame(CMainFrame::SLOT_REMOTE_START);
    auto* view = child ? qobject_cast<CIgnaraStarterView*>(child->View()) : nullptr;
    if (view == nullptr) {
        std::fprintf(stderr, "the IgnaraStart 4 screen did not open\n");
        return 1;
    }
    // The engine runs and the hood opens and closes while the dialog watches.
    bus.Control("input tach 30");

    CStarterIoDialog dialog(view->Logic(), view);
    dialog.open();
    const long heardBefore = bus.FramesHeard();
    const int pollsBefore = dialog.Logic().ModulePolls();
    const double start = testing::OwnCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int elapsed = 0; elapsed < seconds; elapsed += 5) {
        bus.Control(elapsed % 10 == 0 ? "input hood on" : "input hood off");
        testing::RunEventLoop(std::min(5, seconds - elapsed));
    }
    const double cpu = testing::OwnCpuSeconds() - start;
    const double wallSeconds = wall.elapsed() / 1000.0;
    const long heard = bus.FramesHeard() - heardBefore;
    const int polls = dialog.Logic().ModulePolls() - pollsBefore;
    dialog.done(CFormDialog::kIdOk);

    std::printf("input/output dialog open %.1f s: program CPU %.2f s = %.2f%% of a core\n",
                wallSeconds, cpu, 100.0 * cpu / wallSeconds);
    std::printf("module polls: %d (%.2f per second; 3 expected)\n", polls, polls / wallSeconds);
    std::printf("requests the bus heard: %ld (%.2f per second; 4 expected)\n", heard,
                heard / wallSeconds);
    SetMessages(nullptr);
    return 0;
}

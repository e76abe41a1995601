// The Kestav screen open on the simulated bus: what it costs the program.
//
// orvel-sim (a Kestav unit whose tachometer reading changes every 250 ms, from a scenario) and
// lorvand run as their own processes on a pseudo-terminal and a private socket; this process
// runs the whole program (start-up, main frame, screens) on the platform Qt is given
// (offscreen when none). It measures the program's CPU while the home screen idles, then while
// the Kestav screen is open, each for the given time, and counts the status queries the unit
// heard while the screen was open.
//
//   bench_kestav_screen [seconds]      (default 60)

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "BusRig.h"
#include "ChildFrame.h"
#include "GuiTesting.h"
#include "KestavView.h"
#include "ProgramOnBus.h"
#include "ScreenRegistration.h"
#include "StripChart.h"

using namespace orvel;

namespace {

// A scenario of tachometer readings, one every 250 ms: idle with a little wobble, a blip now
// and then.
bool WriteScenario(const std::string& path, int seconds) {
    std::ofstream out(path);
    const int steps = seconds * 4;
    for (int i = 0; i < steps; ++i) {
        const int phase = i % 40;
        const int reading =
            phase < 30 ? 30 + (i % 3) : 30 + 8 * (phase < 35 ? phase - 29 : 40 - phase);
        out << "+250 input tach " << reading << "\n";
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    QTemporaryDir folder;
    const std::string scenario = folder.path().toStdString() + "/tachometer.txt";
    if (!WriteScenario(scenario, 2 * seconds + 60)) {
        std::fprintf(stderr, "cannot write %s\n", scenario.c_str());
        return 2;
    }
    testing::BusRig bus("NKQ", "", {"--scenario", scenario});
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
    frame.RunCommand(ID_HOME);

    const double homeStart = testing::OwnCpuSeconds();
    testing::RunEventLoop(seconds);
    const double homeCpu = testing::OwnCpuSeconds() - homeStart;

    frame.RunCommand(ID_USER_PROGRAMMING);
    CChildFrame* child = frame.SlotFrame(CMainFrame::SLOT_USER);
    auto* view = child ? qobject_cast<CKestavView*>(child->View()) : nullptr;
    if (view == nullptr || view->Chart() == nullptr) {
        std::fprintf(stderr, "the Kestav screen did not open\n");
        return 1;
    }
    const long heardBefore = bus.FramesHeard();
    const double screenStart = testing::OwnCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    testing::RunEventLoop(seconds);
    const double screenCpu = testing::OwnCpuSeconds() - screenStart;
    const double wallSeconds = wall.elapsed() / 1000.0;
    const long heard = bus.FramesHeard() - heardBefore;

    std::printf("home screen, %d s: program CPU %.2f s = %.2f%% of a core\n", seconds, homeCpu,
                100.0 * homeCpu / seconds);
    std::printf("Kestav screen, %.1f s: program CPU %.2f s = %.2f%% of a core\n", wallSeconds,
                screenCpu, 100.0 * screenCpu / wallSeconds);
    std::printf(
        "frames the unit heard: %ld (%.2f per second; 4 status queries a second expected)\n", heard,
        heard / wallSeconds);
    std::printf("last reading on the chart: %.0f pulses/s\n", view->Chart()->Scale().Current());
    SetMessages(nullptr);
    return 0;
}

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

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "BusRig.h"
#include "ChildFrame.h"
#include "GuiTesting.h"
#include "KestavView.h"
#include "OrvelGuiApp.h"
#include "ScreenRegistration.h"
#include "SocketPortDevice.h"
#include "StripChart.h"

using namespace orvel;

namespace {

// Messages are printed and answered with the first button, so nothing waits for a person.
class PrintedMessages final : public MessageBoxSeam {
public:
    using MessageBoxSeam::Show;
    MbAnswer Show(const std::string& text, const std::string&, MbButtons buttons, MbIcon) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return FirstButton(buttons);
    }
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

// The number after "frames-heard: " in the simulator's "show" answer.
long FramesHeard(testing::BusRig& bus) {
    const std::string show = bus.Control("show");
    const std::string key = "frames-heard: ";
    const size_t at = show.find(key);
    return at == std::string::npos ? -1 : std::stol(show.substr(at + key.size()));
}

// Runs the event loop for a while, as the program's own loop does: waiting for events.
void Run(int seconds) {
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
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

    PrintedMessages messages;
    SetMessages(&messages);
    ScreenRegistry registry;
    RegisterAllScreens(registry);
    COrvelGuiApp::Setup setup;
    setup.resourceFolder = QStringLiteral(ORVEL_BUILD_BIN_DIR);
    setup.dataFolder = bus.Folder();
    setup.lockFolder = bus.Folder();
    setup.opener = SocketDeviceOpener(bus.Socket());
    setup.probe = [](const std::string& port) { return port == "COM1"; };
    setup.messages = &messages;
    setup.registry = &registry;
    COrvelGuiApp app(setup);
    SetProgress(&app.ProgressDialogs());
    testing::ModalDriver gate;
    gate.Then(testing::ContinueWhenDisarmed(15000));
    if (!app.InitInstance() || !gate.Done()) {
        std::fprintf(stderr, "start-up refused\n%s\n", bus.Diagnostics().c_str());
        return 1;
    }
    CMainFrame& frame = *app.MainFrame();
    frame.RunCommand(ID_HOME);

    const double homeStart = CpuSeconds();
    Run(seconds);
    const double homeCpu = CpuSeconds() - homeStart;

    frame.RunCommand(ID_USER_PROGRAMMING);
    CChildFrame* child = frame.SlotFrame(CMainFrame::SLOT_USER);
    auto* view = child ? qobject_cast<CKestavView*>(child->View()) : nullptr;
    if (view == nullptr || view->Chart() == nullptr) {
        std::fprintf(stderr, "the Kestav screen did not open\n");
        return 1;
    }
    const long heardBefore = FramesHeard(bus);
    const double screenStart = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Run(seconds);
    const double screenCpu = CpuSeconds() - screenStart;
    const double wallSeconds = wall.elapsed() / 1000.0;
    const long heard = FramesHeard(bus) - heardBefore;

    std::printf("home screen, %d s: program CPU %.2f s = %.2f%% of a core\n", seconds, homeCpu,
                100.0 * homeCpu / seconds);
    std::printf("Kestav screen, %.1f s: program CPU %.2f s = %.2f%% of a core\n", wallSeconds,
                screenCpu, 100.0 * screenCpu / wallSeconds);
    std::printf(
        "frames the unit heard: %ld (%.2f per second; 4 status queries a second expected)\n", heard,
        heard / wallSeconds);
    std::printf("last reading on the chart: %.0f pulses/s\n", view->Chart()->Scale().Current());
    frame.close();
    SetProgress(nullptr);
    SetMessages(nullptr);
    return 0;
}

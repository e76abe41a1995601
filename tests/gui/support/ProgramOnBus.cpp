/*
 * Runs the whole GUI program against a prepared bus rig. The constructor reads the rig's settings,
 * points the program's folders at the rig and starts it through the system-state gate; the
 * destructor closes it again. The free functions let a caller keep the event loop running for a
 * while and measure the processor time used.
 */
#include "ProgramOnBus.h"

#include <sys/resource.h>

#include <QEventLoop>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "ChildFrame.h"
#include "GuiTesting.h"
#include "Progress.h"
#include "Settings.h"

namespace orvel::testing {

ProgramOnBus::ProgramOnBus(const BusRig& bus, const std::function<void(ScreenRegistry&)>& screens,
                           MessageBoxSeam& messages,
                           const std::function<void(COrvelGuiApp::Setup&)>& adjust) {
    // An early return leaves m_app empty, which the destructor allows for.
    if (!bus.Ready())
        return;
    screens(m_registry);
    Settings settings;
    std::string error;
    if (!settings.ReadFile(bus.ConfigPath(), &error))
        return;
    COrvelGuiApp::Setup setup = COrvelGuiApp::FromSettings(settings);
    setup.resourceFolder = QStringLiteral(ORVEL_BUILD_BIN_DIR);
    setup.dataFolder = bus.Folder();
    setup.userFolder = bus.Folder();
    setup.lockFolder = bus.Folder();
    setup.windowSettings.clear();  // the user's own window place stays as it is
    setup.messages = &messages;
    setup.registry = &m_registry;
    setup.screenDpi = [] { return 96; };
    // Runs last, so a caller can override any value set above.
    if (adjust)
        adjust(setup);
    m_app = std::make_unique<COrvelGuiApp>(setup);
    SetProgress(&m_app->ProgressDialogs());
    ModalDriver gate;
    gate.Then(ContinueWhenDisarmed(15000));
    // A start counts only if the gate was also shown and answered.
    m_started = m_app->InitInstance() && gate.Done();
}

ProgramOnBus::~ProgramOnBus() {
    if (m_app && m_app->MainFrame())
        m_app->MainFrame()->close();
    m_app.reset();
    SetProgress(nullptr);
}

// Null means that the window never became active or that no child frame is active.
QWidget* ProgramOnBus::PressInMainWindow(Qt::Key key) {
    CMainFrame& frame = Frame();
    frame.activateWindow();
    if (!QTest::qWaitForWindowActive(&frame))
        return nullptr;
    QTest::keyClick(&frame, key);
    CChildFrame* child = frame.ActiveFrame();
    return child ? child->View() : nullptr;
}

MbAnswer PrintedMessages::Show(const std::string& text, const std::string&, MbButtons buttons,
                               MbIcon) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    // Answers at once, so an unattended run never waits at a message.
    return FirstButton(buttons);
}

void RunEventLoop(int seconds) {
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

double OwnCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User plus system time: 1 s and 500000 µs give 1.5.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace orvel::testing

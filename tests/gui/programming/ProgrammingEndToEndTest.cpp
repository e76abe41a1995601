// The programming screens in the running program, end to end: the program starts against the
// simulated bus, the installer opens a screen with F2 or the home screen's button, changes a
// radio group, presses Program, and the unit's EEPROM in the simulator holds the change.
//
// Two buses: the simulator inside the test process (virtual time), and orvel-sim with the real
// port driver lorvand as separate processes on a pseudo-terminal and a private socket.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QMdiArea>
#include <QRadioButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildFrame.h"
#include "CommandEnabling.h"
#include "MainFrame.h"
#include "ProgrammingViews.h"
#include "ScreenRegistry.h"
#include "ShellFixture.h"
#include "SimBus.h"
#include "SocketPortDevice.h"

extern char** environ;

using namespace orvel;
using namespace orvel::testing;

namespace {

// The radio button of a group with this value.
QRadioButton* RadioOf(QWidget* form, int group, int index) {
    for (QRadioButton* button : form->findChildren<QRadioButton*>()) {
        if (button->property("radioGroup").toInt() == group &&
            button->property("radioIndex").toInt() == index)
            return button;
    }
    return nullptr;
}

// The programming view of the active child frame.
CProgrammingFormView* ActiveProgrammingView(CMainFrame& frame) {
    CChildFrame* child = frame.ActiveFrame();
    return child ? qobject_cast<CProgrammingFormView*>(child->View()) : nullptr;
}

// Flips a two-way radio group on the screen and programs; returns the group's new value.
int FlipAndProgram(CProgrammingFormView& view, int group) {
    const int value = view.Core().Model().Value(group);
    QRadioButton* other = RadioOf(view.Form(), group, 1 - value);
    if (other == nullptr)
        return -1;
    QTest::mouseClick(other, Qt::LeftButton);
    if (view.m_bSaved)
        return -1;
    ClickControl(view.Form(), 1573);
    return view.m_bSaved ? 1 - value : -1;
}

ScreenRegistry ProgrammingRegistry() {
    ScreenRegistry registry;
    RegisterProgrammingScreens(registry);
    return registry;
}

// --- the simulator and the driver as processes ---------------------------------------------

namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
            int stdinFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        QTest::qWait(20);
    }
    return condition();
}

// orvel-sim on a pseudo-terminal and lorvand on a private socket, in a temporary folder.
class ProcessBench {
public:
    explicit ProcessBench(const std::string& system) {
        m_folder = m_temporary.path().toStdString();
        m_link = m_folder + "/link";
        m_socket = m_folder + "/driver.sock";
        if (::pipe(m_simInput) != 0)
            return;
        m_sim = Spawn({ORVEL_SIM_PATH, "--system", system, "--link", m_link, "--quiet"},
                      m_folder + "/sim.out", m_folder + "/sim.err", m_simInput[0]);
        ::close(m_simInput[0]);
        if (!WaitFor([&] { return fs::exists(m_link); }, 10000))
            return;
        m_driver =
            Spawn({LORVAND_PATH, "--foreground", "--socket", m_socket, "--port", "COM1=" + m_link},
                  m_folder + "/driver.out", m_folder + "/driver.err", -1);
        m_ready = WaitFor([&] { return fs::exists(m_socket); }, 10000);
    }
    ~ProcessBench() {
        for (pid_t pid : {m_driver, m_sim}) {
            if (pid <= 0)
                continue;
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (m_simInput[1] >= 0)
            ::close(m_simInput[1]);
    }

    bool Ready() const { return m_ready; }
    std::string Diagnostics() const {
        return ReadFile(m_folder + "/sim.err") + ReadFile(m_folder + "/driver.err");
    }
    // The settings the program reads: COM1 on the simulator, the other ports absent.
    Settings ProgramSettings() const {
        Settings settings;
        settings.Set("ports", "COM1", m_link);
        for (const char* port : {"COM2", "COM3", "COM4"})
            settings.Set("ports", port, m_folder + "/no-" + port);
        settings.Set("driver", "socket", m_socket);
        return settings;
    }
    std::string Folder() const { return m_folder; }

    // The unit's 128 words as the simulator holds them.
    std::vector<uint16_t> UnitWords() {
        const std::string out = m_folder + "/sim.out";
        const size_t before = ReadFile(out).size();
        const std::string command = "dump\n";
        if (::write(m_simInput[1], command.data(), command.size()) < 0)
            return {};
        std::vector<uint16_t> words;
        WaitFor(
            [&] {
                words.clear();
                std::istringstream in(ReadFile(out).substr(before));
                std::string token;
                while (in >> token && words.size() < 128) {
                    words.push_back(static_cast<uint16_t>(std::stoul(token, nullptr, 16)));
                }
                return words.size() == 128;
            },
            10000);
        return words;
    }

private:
    QTemporaryDir m_temporary;
    std::string m_folder, m_link, m_socket;
    int m_simInput[2] = {-1, -1};
    pid_t m_sim = -1;
    pid_t m_driver = -1;
    bool m_ready = false;
};

}  // namespace

class ProgrammingEndToEndTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void userScreenWithF2OnTheSimulatedBus() {
        const ScreenRegistry registry = ProgrammingRegistry();
        ShellFixture shell(true, "MBQ", messages, &registry);
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_F2);
        CProgrammingFormView* view = ActiveProgrammingView(frame);
        QVERIFY(view != nullptr);
        QVERIFY(dynamic_cast<COstraUserProgView*>(view) != nullptr);

        // UserOption9 of type 24: word 53, mask 0x4000.
        const int value = FlipAndProgram(*view, 1030);
        QVERIFY(value >= 0);
        const std::vector<uint16_t> unit = shell.Bus()->With(
            [](sim::SimBus& bus) { return bus.MemoryOf(NODE_CONTROL_UNIT)->Words(); });
        QCOMPARE((unit[53] & 0x4000) != 0, value == 1);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void installerScreenFromTheHomeScreenOnTheSimulatedBus() {
        const ScreenRegistry registry = ProgrammingRegistry();
        ShellFixture shell(true, "MBQ", messages, &registry);
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        CChildFrame* home = frame.HomeFrame();
        QVERIFY(home != nullptr);
        frame.MdiArea()->setActiveSubWindow(home);
        ClickControl(home->View(), ID_INSTALLER_PROGRAMMING);
        CProgrammingFormView* view = ActiveProgrammingView(frame);
        QVERIFY(dynamic_cast<CPellinInstallerProgView*>(view) != nullptr);

        // InstOption3 of type 24: word 55, mask 0x0010, shown inverted.
        const int value = FlipAndProgram(*view, 1059);
        QVERIFY(value >= 0);
        const std::vector<uint16_t> unit = shell.Bus()->With(
            [](sim::SimBus& bus) { return bus.MemoryOf(NODE_CONTROL_UNIT)->Words(); });
        QCOMPARE((unit[55] & 0x0010) != 0, value == 0);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void varroUserScreenThroughTheDriverToTheSimulator() {
        ProcessBench bench("KMQ");
        QVERIFY2(bench.Ready(), bench.Diagnostics().c_str());
        const ScreenRegistry registry = ProgrammingRegistry();
        COrvelGuiApp::Setup setup = COrvelGuiApp::FromSettings(bench.ProgramSettings());
        setup.resourceFolder = QStringLiteral(ORVEL_BUILD_BIN_DIR);
        setup.dataFolder = bench.Folder();
        setup.lockFolder = bench.Folder();
        setup.messages = &messages;
        setup.registry = &registry;
        setup.screenDpi = [] { return 96; };
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        COrvelGuiApp app(setup);
        SetProgress(&app.ProgressDialogs());
        const bool started = app.InitInstance();
        QVERIFY2(started, bench.Diagnostics().c_str());
        CMainFrame& frame = *app.MainFrame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_F2);
        CProgrammingFormView* view = ActiveProgrammingView(frame);
        QVERIFY(dynamic_cast<CVarroUserProgView*>(view) != nullptr);

        // UserOption4 of type 1: word 61, mask 0x0400 (the family's reversed byte order).
        const int value = FlipAndProgram(*view, 1013);
        QVERIFY(value >= 0);
        const std::vector<uint16_t> unit = bench.UnitWords();
        QCOMPARE(unit.size(), size_t(128));
        QCOMPARE((unit[61] & 0x0400) != 0, value == 1);
        QCOMPARE(unit[61], view->Core().Context().eeprom->Word(61));
        SetProgress(nullptr);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }
};

ORVEL_GUI_TEST_MAIN(ProgrammingEndToEndTest)
#include "ProgrammingEndToEndTest.moc"

// The whole program against the simulated bus through the real port driver: orvel-sim on a
// pseudo-terminal, lorvand on a private socket, both in a temporary folder, and the program's
// start-up, main frame and screens in this process. Monitor mode with the simulator's armed
// state, the re-read on leaving it, an output button on each family's screen, a pulled cable
// on the Tessel screen, and the Kestav screen on both Kestav types.

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <csignal>

#include "AlarmHistoryDialog.h"
#include "CaptureFile.h"
#include "ChildFrame.h"
#include "Controls.h"
#include "EEPROMClass.h"
#include "EEPROMDoc.h"
#include "GuiTesting.h"
#include "InputsViews.h"
#include "KestavView.h"
#include "MonitorScreens.h"
#include "MonitorView.h"
#include "ProgramOnBus.h"
#include "StripChart.h"

using namespace orvel;
using orvel::testing::BusRig;
using orvel::testing::ClickControl;
using orvel::testing::ModalDriver;
using orvel::testing::ProgramOnBus;
using orvel::testing::RadioOf;
using orvel::testing::TypeCodes;

namespace {

// orvel-sim and lorvand for one system, and the program started against them.
class Bench {
public:
    Bench(const std::string& system, ScriptedMessages& messages,
          const std::vector<std::string>& simArgs = {})
        : m_bus(system, "", simArgs), m_program(m_bus, Screens, messages) {}

    bool Started() const { return m_program.Started(); }
    COrvelGuiApp& App() { return m_program.App(); }
    CMainFrame& Frame() { return m_program.Frame(); }
    // A control command to the simulator, taken ("ok").
    void Sim(const std::string& command) {
        const std::string answer = m_bus.Control(command);
        QVERIFY2(answer.size() >= 3 && answer.compare(answer.size() - 3, 3, "ok\n") == 0,
                 (command + ": " + answer).c_str());
    }
    // The simulator's answer to a control command.
    std::string SimAnswer(const std::string& command) { return m_bus.Control(command); }
    std::vector<uint16_t> Dump() const { return m_bus.Dump(); }
    template <class View>
    View* Screen(int slot) {
        CChildFrame* frame = Frame().SlotFrame(slot);
        return frame ? qobject_cast<View*>(frame->View()) : nullptr;
    }

private:
    static void Screens(ScreenRegistry& registry) {
        RegisterMonitorScreens(registry);
        // The programming screens are not part of this test; their commands only need to know
        // that a view exists to follow the programming gates.
        for (ViewClass screen : {ViewClass::CVarroUserProgView, ViewClass::COstraUserProgView,
                                 ViewClass::CBrennetProgView, ViewClass::CTesselUserProgView}) {
            registry.Register(screen, [](const ScreenContext&, QWidget*) { return nullptr; });
        }
    }

    BusRig m_bus;  // the last to go: the program lets go of the driver first
    ProgramOnBus m_program;
};

// The longest a condition of the unit may take to show in the program. The waits end as soon as
// their condition holds; the limit is for a loaded machine (or one under a sanitizer), where the
// program's timers and the simulator run slower.
constexpr int kSlowMachineMs = 20000;

QString Word(uint16_t word) {
    return QString::asprintf("%04X", word);
}

// What the monitor screen shows of a status broadcast: the state code and the door.
using ShownState = std::pair<int, bool>;

// The states that the status broadcasts of a capture file carry, each change once. Empty
// when the file does not read (yet).
std::vector<ShownState> BroadcastStates(const std::string& path) {
    std::vector<CaptureFrame> frames;
    std::string reason;
    std::vector<ShownState> states;
    if (!ReadCaptureFile(path, frames, reason))
        return states;
    for (const CaptureFrame& frame : frames) {
        if (frame.bytes.size() < 8 || frame.bytes[1] != NODE_BROADCAST)
            continue;
        const ShownState state{frame.bytes[5] & 0x0F, (frame.bytes[6] & 0x08) != 0};
        if (states.empty() || states.back() != state)
            states.push_back(state);
    }
    return states;
}

// The last n status broadcasts of a capture file all carry this state.
bool EndsWith(const std::string& path, ShownState state, size_t n) {
    std::vector<CaptureFrame> frames;
    std::string reason;
    if (!ReadCaptureFile(path, frames, reason))
        return false;
    size_t seen = 0;
    for (auto it = frames.rbegin(); it != frames.rend() && seen < n; ++it) {
        if (it->bytes.size() < 8 || it->bytes[1] != NODE_BROADCAST)
            continue;
        if (ShownState{it->bytes[5] & 0x0F, (it->bytes[6] & 0x08) != 0} != state)
            return false;
        ++seen;
    }
    return seen == n;
}

QString Describe(const std::vector<ShownState>& states) {
    QStringList text;
    for (const ShownState& state : states)
        text << QString("%1%2").arg(state.first).arg(state.second ? "+door" : "");
    return text.join(" ");
}

}  // namespace

class MonitorEndToEndTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void monitorModeFollowsTheUnitAndLeavingReadsItAgain() {
        Bench bench("KHQ", messages);
        QVERIFY(bench.Started());
        CMainFrame& frame = bench.Frame();
        QVERIFY(frame.IsEnabled(ID_USER_PROGRAMMING));

        bench.Sim("state armed");
        frame.RunCommand(ID_MONITOR_MODE);
        auto* view = bench.Screen<CMonitorView>(CMainFrame::SLOT_MONITOR);
        QVERIFY(view != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(view->Control<CLampLabel>(1706)->IsOn(), kSlowMachineMs);
        QVERIFY(frame.ArmedLock());
        QVERIFY(!frame.IsEnabled(ID_USER_PROGRAMMING));
        QVERIFY(!frame.IsEnabled(ID_INPUTS_OUTPUTS));
        QVERIFY(frame.IsEnabled(ID_HOME));

        // Changed while it is watched: the serial number (words 8..13).
        bench.Sim("serial KHQ24680B7CD");
        bench.Sim("state disarmed");
        QTRY_VERIFY_WITH_TIMEOUT(view->Control<CLampLabel>(1704)->IsOn(), kSlowMachineMs);
        QVERIFY(!view->Control<CLampLabel>(1706)->IsOn());
        QVERIFY(!frame.ArmedLock());
        QVERIFY(frame.IsEnabled(ID_USER_PROGRAMMING));
        const CBaseEEPROMClass& memory = *bench.App().m_pEEPROMDoc->m_pEEPROM;
        QVERIFY(Word(memory.Word(10)) != Word(0x3436));  // the first upload's serial number

        // Closing the monitor screen leaves monitor mode: orvel mode on, a pause, the re-read.
        QVERIFY(frame.SlotFrame(CMainFrame::SLOT_MONITOR)->close());
        QTRY_VERIFY_WITH_TIMEOUT(frame.SlotFrame(CMainFrame::SLOT_MONITOR) == nullptr,
                                 kSlowMachineMs);
        QTRY_COMPARE_WITH_TIMEOUT(Word(memory.Word(10)), Word(0x3436), kSlowMachineMs);  // "46"
        QCOMPARE(Word(memory.Word(9)), Word(0x5132));                           // "Q2"
        QCOMPARE(Word(memory.Word(10)), Word(0x3436));                          // "46"
        QCOMPARE(Word(memory.Word(12)), Word(0x4237));                          // "B7"
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    // A session recorded with orvelctl monitor --log through the driver, played back by the
    // simulator into the program's monitor screen: the screen goes through the same states.
    void aRecordedSessionReplaysIntoTheMonitorScreen() {
        orvel::testing::TempFolder folder("orvel-capture");
        const std::string capture = folder.Path() + "/session.cap";
        const std::vector<std::pair<std::string, ShownState>> steps = {
            {"state disarmed", {0, false}}, {"state armed", {2, false}},
            {"input door on", {2, true}},   {"state alarm", {6, true}},
            {"input door off", {6, false}}, {"state valet", {9, false}},
            {"state disarmed", {0, false}},
        };
        {
            BusRig recording("KHQ");
            QVERIFY2(recording.Ready(), recording.Diagnostics().c_str());
            pid_t pid = orvel::testing::Spawn(
                {ORVELCTL_PATH, "--config", recording.ConfigPath(), "--port", "COM1", "monitor",
                 "--log", capture},
                {.out = folder.Path() + "/monitor.out", .err = folder.Path() + "/monitor.err"});
            QVERIFY(pid > 0);
            // Each state stays until the file holds three broadcasts of it.
            for (const auto& [command, state] : steps) {
                QVERIFY(!recording.Control(command).empty());
                QVERIFY2(orvel::testing::WaitFor([&] { return EndsWith(capture, state, 3); },
                                                 std::chrono::seconds(15)),
                         (command + "\n" + orvel::testing::ReadFile(capture)).c_str());
            }
            // Ctrl+C ends the recording cleanly.
            QCOMPARE(::kill(pid, SIGINT), 0);
            QCOMPARE(orvel::testing::WaitExit(pid), 0);
        }
        const std::vector<ShownState> recorded = BroadcastStates(capture);
        std::vector<ShownState> expected;
        for (const auto& step : steps)
            expected.push_back(step.second);
        QCOMPARE(Describe(recorded), Describe(expected));

        Bench bench("KHQ", messages, {"--replay", capture});
        QVERIFY(bench.Started());
        // The start-up's gate played a part of it: from the top once monitor mode begins.
        QVERIFY(QString::fromStdString(bench.SimAnswer("replay restart"))
                    .contains("waiting while orvel mode is on"));
        bench.Frame().RunCommand(ID_MONITOR_MODE);
        auto* view = bench.Screen<CMonitorView>(CMainFrame::SLOT_MONITOR);
        QVERIFY(view != nullptr);
        std::vector<ShownState> shown;
        auto* door = view->Control<CLampLabel>(1723);
        const bool watched = orvel::testing::WaitFor(
            [&] {
                const int lit = view->Decoder().LitStateLamp();
                const ShownState state{lit, door->IsOn()};
                if (lit >= 0 && (shown.empty() || shown.back() != state))
                    shown.push_back(state);
                return shown.size() >= recorded.size() &&
                       QString::fromStdString(bench.SimAnswer("replay")).contains("finished");
            },
            std::chrono::seconds(30), [] { QTest::qWait(5); });
        QTest::qWait(300);  // the last frames through the driver
        const ShownState last{view->Decoder().LitStateLamp(), door->IsOn()};
        if (shown.back() != last)
            shown.push_back(last);
        QVERIFY2(watched, qPrintable(Describe(shown)));
        QCOMPARE(Describe(shown), Describe(recorded));
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void alarmHistoryFromTheUnitWithTheCaptionSuffix() {
        Bench bench("KBQ", messages);  // this family asks the unit
        QVERIFY(bench.Started());
        bench.Sim("alarm 4");
        bench.Sim("alarm 6");
        CMainFrame& frame = bench.Frame();
        const QString caption = frame.windowTitle();
        QStringList texts;
        QString captionWhileShown;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            captionWhileShown = frame.windowTitle();
            QCOMPARE(modal->windowTitle(), QString("8-EVENT RETROVA"));
            for (int id : CAlarmHistoryDlg::kEventBoxes) {
                texts << modal->findChild<QLineEdit*>(QString("c%1").arg(id))->text();
            }
            ClickControl(modal, 1);
        });
        QTRY_VERIFY_WITH_TIMEOUT(frame.IsEnabled(ID_ALARM_HISTORY), kSlowMachineMs);
        frame.RunCommand(ID_ALARM_HISTORY);
        QVERIFY(driver.Done());
        QCOMPARE(captionWhileShown, caption + "Alarm History");
        QCOMPARE(frame.windowTitle(), caption);
        QVERIFY2(texts.contains("Door") && texts.contains("Hood"), qPrintable(texts.join("|")));
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void outputButtonReachesTheUnit_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("onCaption");
        QTest::newRow("Varro") << "KMQ" << 1172 << "Deactivate Aux &1";
        QTest::newRow("Ostra") << "KHQ" << 1818 << "Deactivate\nAux &1";
        QTest::newRow("Tessel") << "KBQ" << 1818 << "Deactivate\nAux A";
    }
    void outputButtonReachesTheUnit() {
        QFETCH(QString, system);
        QFETCH(int, button);
        QFETCH(QString, onCaption);
        Bench bench(system.toStdString(), messages);
        QVERIFY(bench.Started());
        bench.Frame().RunCommand(ID_INPUTS_OUTPUTS);
        auto* view = bench.Screen<CInputsViewBase>(CMainFrame::SLOT_INPUTS);
        QVERIFY(view != nullptr);
        QVERIFY(view->TimerActive());
        auto* control = view->Control<CTwoStateButton>(button);
        QVERIFY(control->text() != onCaption);
        ClickControl(view->Form(), button);
        QTRY_COMPARE_WITH_TIMEOUT(control->text(), onCaption, kSlowMachineMs);
        QCOMPARE(control->ShownState(), 1);
        ClickControl(view->Form(), button);
        QTRY_VERIFY_WITH_TIMEOUT(control->text() != onCaption, kSlowMachineMs);
        QCOMPARE(control->ShownState(), 0);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void kestavScreenOnTheUnit_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<bool>("settings");
        QTest::newRow("type 118") << "NKQ" << true;
        QTest::newRow("type 10") << "10" << false;
    }
    void kestavScreenOnTheUnit() {
        QFETCH(QString, system);
        QFETCH(bool, settings);
        Bench bench(system.toStdString(), messages);
        QVERIFY(bench.Started());
        // Type 10 has no memory layout: start-up said so.
        const std::vector<std::string> startup = messages.Texts();
        QCOMPARE(std::count(startup.begin(), startup.end(), CEEPROMDoc::kNoEcuType),
                 settings ? 0 : 1);
        bench.Frame().RunCommand(ID_USER_PROGRAMMING);
        auto* view = bench.Screen<CKestavView>(CMainFrame::SLOT_USER);
        QVERIFY(view != nullptr);
        QVERIFY(view->TimerActive());

        // A reading set on the unit is on the chart after the next poll.
        bench.Sim("input tach 77");
        view->Poll();
        QCOMPARE(view->Chart()->Scale().Current(), 77.0);
        QCOMPARE(view->Control<QLabel>(3103)->text(), QString("77"));

        // An output button switches the unit's output.
        auto* led = view->Control<CTwoStateButton>(1830);
        ClickControl(view->Form(), 1830);
        QVERIFY(QString::fromStdString(bench.SimAnswer("show"))
                    .contains(QRegularExpression("outputs:.* led")));
        QTRY_COMPARE_WITH_TIMEOUT(led->text(), QString("Turn Off &LED"), kSlowMachineMs);
        ClickControl(view->Form(), 1822);
        QVERIFY(QString::fromStdString(bench.SimAnswer("show"))
                    .contains(QRegularExpression("outputs:.* immobilizer")));

        if (!settings) {
            QVERIFY(!view->Control<QAbstractButton>(1573)->isEnabled());
            QVERIFY(!view->Form()->findChild<QWidget*>("settingsGroup")->isEnabled());
            return;
        }
        // The settings and the valet code reach the unit's memory.
        const int locking = view->Settings().Model().Value(1009);
        const int wanted = locking == 2 ? 1 : 2;
        QTest::mouseClick(RadioOf(view->Form(), 1009, wanted), Qt::LeftButton);
        ModalDriver driver;
        driver.Then(TypeCodes("47", "47"));
        ClickControl(view->Form(), 1249);
        QVERIFY(driver.Done());
        QVERIFY(!view->m_bSaved);
        ClickControl(view->Form(), 1573);
        QVERIFY(view->m_bSaved);
        const std::vector<uint16_t> unit = bench.Dump();
        QCOMPARE(unit.size(), size_t(128));
        QCOMPARE(unit[57] & 0x6000, wanted == 2 ? 0x6000 : 0x2000);
        QCOMPARE(unit[59] >> 8, 0x47);
        QCOMPARE(unit[60] & 0xFF, 0x00);
        QCOMPARE(messages.Texts(), startup);
    }

    void pulledCableOnTheTesselScreen() {
        Bench bench("KBQ", messages);
        QVERIFY(bench.Started());
        bench.Frame().RunCommand(ID_INPUTS_OUTPUTS);
        auto* view = bench.Screen<CTesselInputsView>(CMainFrame::SLOT_INPUTS);
        QVERIFY(view != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(view->Control<CLampLabel>(1865)->text(), QString("Ignition Off"),
                                  kSlowMachineMs);

        const auto unplugged = std::chrono::steady_clock::now();
        bench.Sim("fault unplug 2000");
        int prompts = 0;
        int extraPrompts = 0;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            ++prompts;
            QCOMPARE(modal->windowTitle(), QString("Communication LOST"));
            QVERIFY(!view->TimerActive());
            // Retry once the cable is back.
            QVERIFY(orvel::testing::WaitFor(
                [&] {
                    return std::chrono::steady_clock::now() >
                           unplugged + std::chrono::milliseconds(2500);
                },
                std::chrono::seconds(10), [] { QTest::qWait(20); }));
            ClickControl(modal, 1);
        });
        driver.Then([&](QWidget* modal) {
            ++extraPrompts;
            ClickControl(modal, 1);
        });
        QTRY_VERIFY_WITH_TIMEOUT(prompts == 1 && view->TimerActive(), kSlowMachineMs);

        bench.Sim("input ignition on");
        QTRY_COMPARE_WITH_TIMEOUT(view->Control<CLampLabel>(1865)->text(), QString("Ignition On"),
                                  kSlowMachineMs);
        QCOMPARE(prompts, 1);
        QCOMPARE(extraPrompts, 0);
        QCOMPARE(bench.Frame().isVisible(), true);  // Retry keeps the program running
    }
};

ORVEL_GUI_TEST_MAIN(MonitorEndToEndTest)
#include "MonitorEndToEndTest.moc"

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
#include <memory>

#include "AlarmHistoryDialog.h"
#include "BusRig.h"
#include "ChildFrame.h"
#include "Controls.h"
#include "EEPROMClass.h"
#include "EEPROMDoc.h"
#include "GuiTesting.h"
#include "InputsViews.h"
#include "KestavView.h"
#include "MonitorScreens.h"
#include "MonitorView.h"
#include "OrvelGuiApp.h"
#include "SocketPortDevice.h"
#include "StripChart.h"

using namespace orvel;
using orvel::testing::BusRig;
using orvel::testing::ClickControl;
using orvel::testing::ContinueWhenDisarmed;
using orvel::testing::ModalDriver;
using orvel::testing::RadioOf;
using orvel::testing::TypeCodes;

namespace {

// orvel-sim and lorvand for one system, and the program started against them.
class Bench {
public:
    Bench(const std::string& system, ScriptedMessages& messages) : m_bus(system) {
        if (!m_bus.Ready())
            return;

        RegisterMonitorScreens(m_registry);
        // The programming screens are not part of this test; their commands only need to know
        // that a view exists to follow the programming gates.
        for (ViewClass screen : {ViewClass::CVarroUserProgView, ViewClass::COstraUserProgView,
                                 ViewClass::CBrennetProgView, ViewClass::CTesselUserProgView}) {
            m_registry.Register(screen, [](const ScreenContext&, QWidget*) { return nullptr; });
        }
        COrvelGuiApp::Setup setup;
        setup.resourceFolder = QStringLiteral(ORVEL_BUILD_BIN_DIR);
        setup.dataFolder = m_bus.Folder();
        setup.lockFolder = m_bus.Folder();
        setup.opener = SocketDeviceOpener(m_bus.Socket());
        setup.probe = [](const std::string& port) { return port == "COM1"; };
        setup.messages = &messages;
        setup.registry = &m_registry;
        setup.screenDpi = [] { return 96; };
        m_app = std::make_unique<COrvelGuiApp>(setup);
        SetProgress(&m_app->ProgressDialogs());

        // The start-up's system-state gate: go on once the unit reports disarmed.
        ModalDriver gate;
        gate.Then(ContinueWhenDisarmed(15000));
        m_started = m_app->InitInstance() && gate.Done();
    }
    ~Bench() {
        if (m_app && m_app->MainFrame())
            m_app->MainFrame()->close();
        m_app.reset();
        SetProgress(nullptr);
    }

    bool Started() const { return m_started; }
    COrvelGuiApp& App() { return *m_app; }
    CMainFrame& Frame() { return *m_app->MainFrame(); }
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
    BusRig m_bus;  // the last to go: the program lets go of the driver first
    ScreenRegistry m_registry;
    std::unique_ptr<COrvelGuiApp> m_app;
    bool m_started = false;
};

// The longest a condition of the unit may take to show in the program. The waits end as soon as
// their condition holds; the limit is for a loaded machine (or one under a sanitizer), where the
// program's timers and the simulator run slower.
constexpr int kSlowMachineMs = 20000;

QString Word(uint16_t word) {
    return QString::asprintf("%04X", word);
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

// The programming screens in the running program, end to end: the program starts against the
// simulated bus, the installer opens a screen with F2 or the home screen's button, changes a
// radio group, presses Program, and the unit's EEPROM in the simulator holds the change.
//
// Two buses: the simulator inside the test process (virtual time), and orvel-sim with the real
// port driver lorvand as separate processes on a pseudo-terminal and a private socket.

#include <QMdiArea>
#include <QAbstractButton>
#include <QRadioButton>
#include <set>

#include "BusRig.h"
#include "ChildFrame.h"
#include "CommandEnabling.h"
#include "MainFrame.h"
#include "ProgramOnBus.h"
#include "ProgrammingViews.h"
#include "ScreenRegistry.h"
#include "ShellFixture.h"
#include "SimBus.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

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

    // Programming with the cable pulled: the wait cursor at once, the progress dialog with the
    // action's caption while the unit keeps the program waiting, the windows painting all the
    // while, a second click on Program meanwhile dropped, then the message; nothing is lost.
    void programmingWithTheCablePulledShowsItIsBusy() {
        const ScreenRegistry registry = ProgrammingRegistry();
        ShellFixture shell(true, "MBQ", messages, &registry);
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        frame.RunCommand(ID_USER_PROGRAMMING);
        CProgrammingFormView* view = ActiveProgrammingView(frame);
        QVERIFY(view != nullptr);
        const int value = view->Core().Model().Value(1030);
        QTest::mouseClick(RadioOf(view->Form(), 1030, 1 - value), Qt::LeftButton);
        QVERIFY(!view->m_bSaved);

        // What the user sees while the exchange runs: every paint of the progress dialog, with
        // the cursor and the time on the link's clock.
        struct Watch : QObject {
            VirtualClock* clock = nullptr;
            QStringList captions;
            std::set<uint64_t> paintTimes;
            bool waitCursor = true;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint && watched->objectName() == "Dialog170") {
                    captions << static_cast<QWidget*>(watched)->windowTitle();
                    paintTimes.insert(clock->NowMs());
                    const QCursor* cursor = QApplication::overrideCursor();
                    waitCursor = waitCursor && cursor && cursor->shape() == Qt::WaitCursor;
                }
                return false;
            }
        } watch;
        watch.clock = &shell.Clock();
        qApp->installEventFilter(&watch);
        shell.Bus()->With([&](sim::SimBus& bus) {
            bus.Unplug(600'000'000, shell.Clock().NowMs() * 1000);
            return 0;
        });
        auto* program = view->Form()->findChild<QAbstractButton*>("c1573");
        // A second click already on its way: it arrives while the first exchange runs.
        const QPoint centre = program->rect().center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            auto* click = new QMouseEvent(type, centre, program->mapToGlobal(centre),
                                          Qt::LeftButton,
                                          type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                           : Qt::NoButton,
                                          Qt::NoModifier);
            QCoreApplication::postEvent(program, click);
        }
        // No timer runs inside the exchange (a screen's poll would start another one).
        int timerRuns = 0;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&timerRuns] { ++timerRuns; });
        probe.start(0);
        const uint64_t start = shell.Clock().NowMs();
        QTest::mouseClick(program, Qt::LeftButton);
        qApp->removeEventFilter(&watch);
        QCOMPARE(timerRuns, 0);

        QVERIFY2(shell.Clock().NowMs() - start > 2000,
                 qPrintable(QString::number(shell.Clock().NowMs() - start)));
        QVERIFY(!watch.captions.isEmpty());
        QCOMPARE(watch.captions.first(), QString(COrvelUserView::kProgramming));
        QVERIFY(*watch.paintTimes.begin() >= start + 500);  // not for a quick exchange
        QVERIFY2(watch.paintTimes.size() >= 3, qPrintable(QString::number(watch.paintTimes.size())));
        QVERIFY(watch.waitCursor);
        // Afterwards: one message, the dialog and the cursor gone, the change still there.
        // One message: not programmed, then what did not read back (which pages depends on
        // when the pull struck).
        const std::vector<std::string> texts = messages.Texts();
        QCOMPARE(texts.size(), size_t(1));
        const std::string expected = std::string(COrvelUserView::kNotProgrammed) + "\n\n" +
                                     COrvelUserView::kReadBack + "\n";
        QVERIFY2(texts[0].rfind(expected, 0) == 0, texts[0].c_str());
        QVERIFY(shell.App().ProgressDialogs().Dialog() == nullptr);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(!view->m_bSaved);
        QCOMPARE(view->Core().Model().Value(1030), 1 - value);
    }

    void varroUserScreenThroughTheDriverToTheSimulator() {
        BusRig bus("KMQ");
        QVERIFY2(bus.Ready(), bus.Diagnostics().c_str());
        ProgramOnBus program(bus, RegisterProgrammingScreens, messages);
        QVERIFY2(program.Started(), bus.Diagnostics().c_str());
        auto* view = qobject_cast<CProgrammingFormView*>(program.PressInMainWindow(Qt::Key_F2));
        QVERIFY(dynamic_cast<CVarroUserProgView*>(view) != nullptr);

        // UserOption4 of type 1: word 61, mask 0x0400 (the family's reversed byte order).
        const int value = FlipAndProgram(*view, 1013);
        QVERIFY(value >= 0);
        const std::vector<uint16_t> unit = bus.Dump();
        QCOMPARE(unit.size(), size_t(128));
        QCOMPARE((unit[61] & 0x0400) != 0, value == 1);
        QCOMPARE(unit[61], view->Core().Context().eeprom->Word(61));
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }
};

ORVEL_GUI_TEST_MAIN(ProgrammingEndToEndTest)
#include "ProgrammingEndToEndTest.moc"

// The window-module and diagnostics screens in the running program, on the simulated bus in
// this process (virtual time): opened by their commands, driven by clicks and keys, with what
// the simulated modules and unit then hold. The screens' timers are ticked by the tests.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>

#include "ChildFrame.h"
#include "Controls.h"
#include "DiagnosticOrvelView.h"
#include "GlideraView.h"
#include "MainFrame.h"
#include "MonitorScreens.h"
#include "ProgrammingViews.h"
#include "ShellFixture.h"
#include "SimBus.h"
#include "TestOrderDialog.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

using Seq = CDiagnosticSequence;

// Returned by value, and each test keeps it in a local declared ahead of its ShellFixture. The
// fixture is handed only the address, so that order makes the registry outlive the program that
// opens screens from it.
ScreenRegistry ModuleRegistry() {
    ScreenRegistry registry;
    RegisterMonitorScreens(registry);
    RegisterGlideraScreen(registry);
    RegisterDiagnosticsScreen(registry);
    RegisterProgrammingScreens(registry);
    return registry;
}

// Runs the command first and then looks into the slot, so the result is null both when nothing
// opened there and when the slot holds a view of another class. Callers check it with QVERIFY
// before using it.
template <class View>
View* OpenScreen(CMainFrame& frame, int command, int slot) {
    frame.RunCommand(command);
    CChildFrame* child = frame.SlotFrame(slot);
    return child ? qobject_cast<View*>(child->View()) : nullptr;
}

// Runs one text command of the simulator while With holds the bus. The interpreter is new on each
// call, so whatever must last between two commands has to live in the bus. The virtual clock
// counts milliseconds and Execute is given a thousand times that: 1100 ms becomes 1100000. The
// reply comes back as text, such as "ok\n".
std::string Sim(ShellFixture& shell, const std::string& command) {
    return shell.Bus()->With([&](sim::SimBus& bus) {
        sim::ControlInterpreter control(bus, "");
        return control.Execute(command, shell.Clock().NowMs() * 1000);
    });
}

// A snapshot of one channel's memory, returned by value, so a copy taken before a change can be
// compared with one taken after it. Channels are passed as the selector shows them, from 1.
// Windows() is used without a null check, so the fixture needs a "windows=" option.
std::vector<uint16_t> WindowModule(ShellFixture& shell, size_t channel) {
    return shell.Bus()->With(
        [&](sim::SimBus& bus) { return bus.Windows()->Memory(channel).Words(); });
}

// A missing label gives a text with its id instead of a null pointer, so the comparison fails with
// a readable message and the test program doesn't crash.
QString Text(QWidget* form, int id) {
    auto* label = form->findChild<QLabel*>(ControlName(id));
    return label ? label->text() : QString("<no control %1>").arg(id);
}

// The shipped test data, where the program looks for it in the fixture's data folder.
void InstallTestData(ShellFixture& shell) {
    // QFile::copy creates no folders and doesn't overwrite, hence the mkpath and the remove before
    // it.
    QDir(shell.Folder()).mkpath("Test Inputs");
    QFile::remove(shell.Folder() + "/Test Inputs/TestData.txt");
    // On failure QVERIFY records it and leaves only this helper; the calling test goes on without
    // the file.
    QVERIFY(QFile::copy(QStringLiteral(ORVEL_TEST_DATA_FILE),
                        shell.Folder() + "/Test Inputs/TestData.txt"));
}

}  // namespace

class ModuleScreensTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

    // The gate is armed before shell.Start(), because a modal window shown during the start would
    // hold that call until something answers it. The result is true only if the program started
    // and the gate's step really ran, so a start that never showed the window fails too.
    bool Start(ShellFixture& shell) {
        ModalDriver gate;
        gate.Then(ContinueWhenDisarmed());
        shell.Start();
        return shell.Started() && gate.Done();
    }

private slots:
    void init() {
        // The message double is a member shared by all the tests. Texts left over from the
        // previous test are dropped here, since the tests compare the whole list of messages
        // shown.
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void windowScreenProgramsOneChannelAndDrivesItsWindow() {
        const ScreenRegistry registry = ModuleRegistry();
        ShellFixture shell(true, "MBQ", messages, &registry, "windows=3");
        QVERIFY(Start(shell));
        CMainFrame& frame = shell.Frame();
        // With "windows=3" this value is 4 while the selector below has three entries, so it must
        // not be taken for the number of entries.
        QCOMPARE(shell.App().m_nWindowChannels, 4);
        QVERIFY(frame.IsEnabled(ID_WINDOWS));
        auto* view = OpenScreen<CGlideraView>(frame, ID_WINDOWS, CMainFrame::SLOT_WINDOWS);
        QVERIFY(view != nullptr);
        QVERIFY(view->TimerActive());
        QVERIFY(view->m_bSaved);

        auto* selector = view->Control<QComboBox>(CGlideraView::kChannelSelector);
        QCOMPARE(selector->count(), 3);
        // The index counts from 0 and the channels from 1, so index 2 is channel 3.
        QCOMPARE(selector->itemText(2), QString("3"));
        QCOMPARE(Text(view->Form(), CGlideraView::kFirstText), QString("0.502"));

        // Taken before anything is programmed; compared again below to prove that programming
        // channel 2 leaves both neighbours as they were.
        const std::vector<uint16_t> one = WindowModule(shell, 1);
        const std::vector<uint16_t> three = WindowModule(shell, 3);
        selector->setFocus();
        // Key Down on the closed combo box moves one entry on, from channel 1 to channel 2, the
        // way a keyboard user would do it.
        QTest::keyClick(selector, Qt::Key_Down);
        QCOMPARE(view->Core().CurrentChannel(), 2);
        auto* slider = view->Control<QSlider>(CGlideraView::kFirstSlider);
        slider->setFocus();
        // End moves a slider to its maximum, whatever its range is, so the expected 1.000 and the
        // byte 255 below need no pixel arithmetic.
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(Text(view->Form(), CGlideraView::kFirstText), QString("1.000"));
        QTest::mouseClick(view->Control<QRadioButton>(CGlideraView::kOptionOn), Qt::LeftButton);
        ClickControl(view->Form(), COrvelUserView::kProgramButton);

        const std::vector<uint16_t> two = WindowModule(shell, 2);
        // The first slider's value sits in the high byte of word 63: 1.000 on the screen is 255 in
        // the module. The shift and the mask keep the other bits of words 63 and 47 out of the
        // comparison, while word 55 is compared whole.
        QCOMPARE(two[63] >> 8, 255);
        QCOMPARE(two[47] & 0x0010, 0x0010);
        QCOMPARE(two[55], uint16_t(0x4000));
        QVERIFY(WindowModule(shell, 1) == one);
        QVERIFY(WindowModule(shell, 3) == three);
        // Programming raised no message and left the view marked as saved, which is why the close
        // at the end has nothing to ask.
        QVERIFY(view->m_bSaved);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});

        ClickControl(view->Form(), CGlideraView::kFirstTestButton + 1);  // roll down
        // The whole line is searched for, so the test also proves that channels 1 and 3 stay
        // stopped while the selected channel 2 moves.
        QVERIFY(Sim(shell, "show").find("window-outputs: 1=stopped 2=rolling-down 3=stopped") !=
                std::string::npos);

        // Switch programming: waiting until the simulator's switch 2 is pressed.
        ClickControl(view->Form(), CGlideraView::kSwitchProgramButton);
        QVERIFY(!view->Control<QAbstractButton>(CGlideraView::kSwitchProgramButton)->isEnabled());
        // The state moves on only with the ticks made here: one shows the waiting text, and the
        // two after the switch press bring the programming text and the reported channel.
        view->Tick();
        QCOMPARE(Text(view->Form(), CGlideraView::kStatusText),
                 QString(CGlideraCore::kWaitingText));
        QCOMPARE(Sim(shell, "window switch 2"), std::string("ok\n"));
        view->Tick();
        view->Tick();
        QCOMPARE(Text(view->Form(), CGlideraView::kStatusText),
                 QString(CGlideraCore::kProgrammingText));
        QCOMPARE(Text(view->Form(), CGlideraView::kReportedChannel), QString("2"));
        // Done has to end the mode on both sides: the button is usable again and the simulator
        // reports switch programming off.
        ClickControl(view->Form(), CGlideraView::kDoneButton);
        QVERIFY(view->Control<QAbstractButton>(CGlideraView::kSwitchProgramButton)->isEnabled());
        QVERIFY(Sim(shell, "show").find("switch programming off") != std::string::npos);

        // Closing asks nothing.
        ClickControl(view->Form(), COrvelUserView::kCloseButton);
        // The slot need not be empty when the click returns, so the event loop is run until the
        // frame is gone.
        QTRY_VERIFY(frame.SlotFrame(CMainFrame::SLOT_WINDOWS) == nullptr);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void installerScreensWindowModuleButtonOpensTheWindowScreen() {
        const ScreenRegistry registry = ModuleRegistry();
        ShellFixture shell(true, "KMQ", messages, &registry, "windows=1");
        QVERIFY(Start(shell));
        CMainFrame& frame = shell.Frame();
        frame.RunCommand(ID_INSTALLER_PROGRAMMING);
        CChildFrame* installer = frame.SlotFrame(CMainFrame::SLOT_INSTALLER);
        QVERIFY(installer != nullptr);
        // The button is found by its number, 1068, below the installer's view itself.
        ClickControl(installer->View(), 1068);
        QTRY_VERIFY(frame.SlotFrame(CMainFrame::SLOT_WINDOWS) != nullptr);
        // A filled slot is not enough; the cast checks that the view in it is the window screen.
        QVERIFY(qobject_cast<CGlideraView*>(frame.SlotFrame(CMainFrame::SLOT_WINDOWS)->View()));
    }

    void diagnosticsRunsTheShippedTestsAndKeepsTheChosenOrder() {
        const ScreenRegistry registry = ModuleRegistry();
        ShellFixture shell(true, "MBQ", messages, &registry, "siren");
        // Copied before the program starts, so the file is there whenever it is first read.
        InstallTestData(shell);
        QVERIFY(Start(shell));
        CMainFrame& frame = shell.Frame();
        auto* view =
            OpenScreen<CDiagnosticOrvelView>(frame, ID_DIAGNOSTICS, CMainFrame::SLOT_DIAGNOSTICS);
        QVERIFY(view != nullptr);
        QWidget* form = view->Form();
        QCOMPARE(Text(form, Seq::kTextLabel1), QString(Seq::kPressStart));
        QCOMPARE(view->Control<CLampLabel>(Seq::kNameLabel)->BkColor(), QColor(255, 255, 255));
        QCOMPARE(view->Sequence().Tests().size(), size_t(16));

        ClickControl(form, Seq::kStartButton);
        QVERIFY(view->TimerActive());
        QCOMPARE(view->Control<QAbstractButton>(Seq::kStartButton)->text(), QString("Stop"));
        // One tick shows the first test and its prompt, the next sees the ignition come on, and a
        // third turns that into a pass. The clock is virtual, so the test itself moves it 1100 ms
        // before two more ticks bring up the second test.
        view->Tick();
        QCOMPARE(Text(form, Seq::kNameLabel), QString("Ignition"));
        QCOMPARE(Text(form, Seq::kTextLabel2), QString("Turn the ignition ON."));
        Sim(shell, "input ignition on");
        view->Tick();
        QCOMPARE(Text(form, Seq::kTextLabel1), QString("Ignition is ON"));
        view->Tick();
        QCOMPARE(Text(form, Seq::kTextLabel1), QString(Seq::kPassed));
        shell.Clock().Advance(1100);
        view->Tick();
        view->Tick();
        QCOMPARE(Text(form, Seq::kNameLabel), QString("Door Pin Switch"));

        // Stop, and run the doors first from now on.
        ClickControl(form, Seq::kStartButton);
        QVERIFY(!view->TimerActive());
        QCOMPARE(Text(form, Seq::kTextLabel1), QString(Seq::kComplete));
        // Armed before the click on the order button, since the dialog is modal and its step has
        // to be waiting when it opens.
        ModalDriver order;
        order.Then([](QWidget* modal) {
            auto* list = modal->findChild<QListWidget*>(ControlName(CTestOrderDialog::kList));
            QCOMPARE(list->count(), 16);
            // Row 1 is the second test, the one that followed Ignition in the run above. One step
            // up makes it row 0.
            list->setCurrentRow(1);
            ClickControl(modal, CTestOrderDialog::kMoveUp);
            QCOMPARE(list->item(0)->text(), QString("Door Pin Switch"));
            ClickControl(modal, CFormDialog::kIdOk);
        });
        ClickControl(form, Seq::kOrderButton);
        QTRY_VERIFY(order.Done());
        // Kept in the user's folder, not among the program's data.
        QVERIFY(QFile::exists(shell.UserFolder() + "/Test Inputs/TestOrder.dat"));
        QVERIFY(!QFile::exists(shell.Folder() + "/Test Inputs/TestOrder.dat"));

        // The new order applies to the open screen at once, without loading it again.
        ClickControl(form, Seq::kStartButton);
        view->Tick();
        QCOMPARE(Text(form, Seq::kNameLabel), QString("Door Pin Switch"));
        ClickControl(form, Seq::kStartButton);

        // Opened again, the screen runs the kept order.
        frame.RunCommand(ID_HOME);
        // The old view goes away with its frame, so the slot must be empty before the screen is
        // opened again. From here on `view` is the new one, and `form` still points into the old
        // screen and must not be used.
        QTRY_VERIFY(frame.SlotFrame(CMainFrame::SLOT_DIAGNOSTICS) == nullptr);
        view =
            OpenScreen<CDiagnosticOrvelView>(frame, ID_DIAGNOSTICS, CMainFrame::SLOT_DIAGNOSTICS);
        QVERIFY(view != nullptr);
        ClickControl(view->Form(), Seq::kStartButton);
        view->Tick();
        QCOMPARE(Text(view->Form(), Seq::kNameLabel), QString("Door Pin Switch"));
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void diagnosticsSaysWhyABadDataFileGivesNoTests() {
        const ScreenRegistry registry = ModuleRegistry();
        ShellFixture shell(true, "MBQ", messages, &registry);
        QDir(shell.Folder()).mkpath("Test Inputs");
        QFile file(shell.Folder() + "/Test Inputs/TestData.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1|sideways|9|0|0||Ignition|a|b|c|d||1\r\n");
        // Closed before the start so that the line has really reached the disk when the program
        // reads it.
        file.close();
        QVERIFY(Start(shell));
        auto* view = OpenScreen<CDiagnosticOrvelView>(shell.Frame(), ID_DIAGNOSTICS,
                                                      CMainFrame::SLOT_DIAGNOSTICS);
        QVERIFY(view != nullptr);
        // The message is there as soon as the screen has opened, before any click, and Start stays
        // disabled because there is nothing to run.
        QCOMPARE(messages.Texts(), std::vector<std::string>{"Test format incorrect. Error: 4"});
        QVERIFY(!view->Control<QAbstractButton>(Seq::kStartButton)->isEnabled());
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_window_diagnostics_test screenshots
    void screenshots() {
        // Pictures are made only on request; in an ordinary run the test counts as skipped, not as
        // failed.
        if (PictureFolder().isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        const ScreenRegistry registry = ModuleRegistry();
        {
            // Each picture's shell lives in its own block, so the first program is gone before the
            // second one starts.
            ShellFixture shell(true, "MBQ", messages, &registry, "windows=3");
            QVERIFY(Start(shell));
            auto* view =
                OpenScreen<CGlideraView>(shell.Frame(), ID_WINDOWS, CMainFrame::SLOT_WINDOWS);
            QVERIFY(view != nullptr);
            ClickControl(view->Form(), CGlideraView::kSwitchProgramButton);
            Sim(shell, "window switch 2");
            // Two ticks after the switch press, as in the window test, so that the picture shows
            // the programming state with its channel.
            view->Tick();
            view->Tick();
            QVERIFY(SaveWindowPicture(&shell.Frame(), "modules-glidera.png"));
        }
        {
            ShellFixture shell(true, "MBQ", messages, &registry);
            InstallTestData(shell);
            QVERIFY(Start(shell));
            auto* view = OpenScreen<CDiagnosticOrvelView>(shell.Frame(), ID_DIAGNOSTICS,
                                                          CMainFrame::SLOT_DIAGNOSTICS);
            QVERIFY(view != nullptr);
            ClickControl(view->Form(), Seq::kStartButton);
            // The shipped file has sixteen tests, so eight steps stay inside the run.
            for (int i = 0; i < 8; ++i)
                ClickControl(view->Form(), Seq::kNextButton);
            ClickControl(view->Form(), Seq::kOutputButton);
            view->Tick();
            QVERIFY(SaveWindowPicture(&shell.Frame(), "modules-diagnostics.png"));
            ClickControl(view->Form(), Seq::kStartButton);

            // Built straight from the view's tests and never executed as a modal dialog; the move
            // made here only serves the picture and is not accepted with OK.
            CTestOrderDialog dialog(view->Sequence().Tests());
            dialog.List()->setCurrentRow(3);
            ClickControl(dialog.Form(), CTestOrderDialog::kMoveDown);
            QVERIFY(SaveDialogPicture(&dialog, "modules-test-order.png"));
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated .moc has to be included after it.
ORVEL_GUI_TEST_MAIN(ModuleScreensTest)
#include "ModuleScreensTest.moc"

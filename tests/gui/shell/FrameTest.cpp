// The main frame with screens: opening and closing screens with the save prompt, command
// enabling from the live state, and the archive commands through the file dialogs.

#include <QComboBox>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTableWidget>

#include "EEPROMDataView.h"
#include "OrvelUserView.h"
#include "ShellFixture.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// A screen that records what the frame does to it.
class RecordingScreen : public COrvelUserView {
public:
    explicit RecordingScreen(const ScreenContext& context) : COrvelUserView(context, 9001) {}
    // The attempt is counted before the result is known, so a refused programming also raises the
    // counter. That is why the row where the unit is not programmed still expects 1.
    bool ProgramUnit() override {
        ++programmed;
        return succeed;
    }
    // Counts how often the frame asks a screen to show the image again. After an archive is opened
    // over one open screen, the round-trip test expects a total of exactly 1.
    void LoadFromImage() override { ++loads; }
    // These four are static because the frame creates the screens through the registry and
    // destroys them on closing, so a count kept in the object would be lost with it. They carry
    // over from one test to the next unless init() resets them.
    static inline bool succeed = true;
    static inline int programmed = 0;
    static inline int loads = 0;
    static inline int created = 0;
};

// Returns the screens that the frame may open in these tests. The fixture is handed the registry's
// address, so the registry is a function-local static that outlives each shell. The registration
// loop runs again on each call, with the same keys and an equivalent factory.
ScreenRegistry& TestScreens() {
    static ScreenRegistry registry;
    auto factory = [](const ScreenContext& context, QWidget*) -> QWidget* {
        ++RecordingScreen::created;
        return new RecordingScreen(context);
    };
    // Only these five keys have a screen. The voice screen is left out on purpose of the checks
    // below: ID_VOICE has to stay disabled and give kReasonNoScreen, so registering it here would
    // break two tests.
    for (ScreenKey key :
         {ScreenKey(ViewClass::COstraUserProgView), ScreenKey(ViewClass::CPellinInstallerProgView),
          ScreenKey(ViewClass::COstraInputsView), ScreenKey(FixedScreen::Monitor),
          ScreenKey(FixedScreen::Diagnostics)}) {
        registry.Register(key, factory);
    }
    return registry;
}

// Gives the screen in a slot, or null when the slot has no frame. The cast is unchecked and holds
// only because TestScreens() registers nothing but RecordingScreen. Fetch the pointer again after
// a command that switches screens, since the old screen may be gone.
RecordingScreen* Screen(CMainFrame& frame, int slot) {
    CChildFrame* child = frame.SlotFrame(slot);
    return child ? static_cast<RecordingScreen*>(child->FormView()) : nullptr;
}

}  // namespace

// Each test builds its own shell, while the scripted messages and the static counters of
// RecordingScreen are shared. A usual test queues answers and dialog steps first, runs a command,
// then checks frames, captions, counters and the messages shown. Most tests run offline; the last
// three start on the simulated bus.
class FrameTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

    // An offline program on Model 05 with its factory defaults.
    std::unique_ptr<ShellFixture> StartOffline(const QString& windowSettings = QString()) {
        auto shell = std::make_unique<ShellFixture>(false, "MBQ", messages, &TestScreens());
        // The settings path has to be in place before StartOffline(), because
        // windowPlaceIsKeptBetweenRuns expects the frame to have its stored geometry as soon as
        // this function returns.
        shell->SetupFor().windowSettings = windowSettings;
        shell->StartOffline();
        return shell;
    }

private slots:
    // Qt Test calls this before each test function and before each data row, so no row sees
    // messages or counts left by the one before it.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
        RecordingScreen::succeed = true;
        RecordingScreen::programmed = 0;
        RecordingScreen::loads = 0;
        RecordingScreen::created = 0;
    }
    // Runs after the test function has returned, so a shell held in a local variable is destroyed
    // while the scripted messages are still installed.
    void cleanup() { SetMessages(nullptr); }

    // The rows separate the two things that decide the outcome. "No" closes the screen without
    // calling ProgramUnit(); "Yes" calls it once, and the screen closes only if that call returned
    // true.
    void closingUnsavedScreenAsks_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("programmed");
        QTest::newRow("No discards") << int(MbAnswer::No) << true << true << 0;
        QTest::newRow("Yes programs") << int(MbAnswer::Yes) << true << true << 1;
        QTest::newRow("Yes, unit not programmed: stays open")
            << int(MbAnswer::Yes) << false << false << 1;
    }
    void closingUnsavedScreenAsks() {
        QFETCH(int, answer);
        QFETCH(bool, succeed);
        QFETCH(bool, closed);
        QFETCH(int, programmed);
        auto shell = StartOffline();
        QVERIFY(shell->Started());
        CMainFrame& frame = shell->Frame();
        frame.RunCommand(ID_USER_PROGRAMMING);
        RecordingScreen* screen = Screen(frame, CMainFrame::SLOT_USER);
        QVERIFY(screen != nullptr);
        QCOMPARE(frame.ActiveFrame()->Caption(), QString("User Programming Control - "));
        // The screen's first control takes the keyboard.
        frame.activateWindow();
        // Qt reports a focus widget only for the active window, so the check has to wait for
        // activation; otherwise focusWidget() could still be null.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr && screen->Form()->isAncestorOf(focus));
        // Marks the screen as holding unsaved changes, which is what makes leaving it raise the
        // question.
        screen->m_bSaved = false;
        RecordingScreen::succeed = succeed;
        messages.TakeShown();
        // The answer is queued before the command, because the question is raised and answered
        // inside RunCommand().
        messages.Answer(static_cast<MbAnswer>(answer));
        frame.RunCommand(ID_HOME);
        const auto shown = messages.TakeShown();
        QVERIFY(!shown.empty());
        QCOMPARE(QString::fromStdString(shown[0].text),
                 QString("Do you want to save changes before exiting?"));
        QVERIFY(shown[0].buttons == MbButtons::YesNo);
        QCOMPARE(RecordingScreen::programmed, programmed);
        QCOMPARE(frame.SlotFrame(CMainFrame::SLOT_USER) == nullptr, closed);
        // With "Yes" and a unit that refuses, two messages are due in this order: the question,
        // then the notice that the unit was not programmed. The slot must still hold its frame.
        if (!succeed) {
            QCOMPARE(shown.size(), size_t(2));
            QCOMPARE(QString::fromStdString(shown[1].text),
                     QString(COrvelUserView::kNotProgrammed));
            // Another screen is not opened over the one that still holds the changes.
            frame.RunCommand(ID_INPUTS_OUTPUTS);
            QVERIFY(frame.SlotFrame(CMainFrame::SLOT_INPUTS) == nullptr);
        }
    }

    // Every way of switching screens leaves the caption of the screen now shown: home and the
    // monitor show the prefix, a screen with a caption adds it in brackets.
    void everyScreenSwitchLeavesItsCaption() {
        auto shell = StartOffline();
        CMainFrame& frame = shell->Frame();
        const QString prefix = "Lorvan Orvel 2.20; Model 05  (OFFLINE MODE) ";
        struct Step {
            int command;
            QString caption;
        };
        // The order covers the different kinds of switch: home while already at home, home to a
        // screen, one screen to another and back, a screen to the monitor, the monitor to a
        // screen, and a screen to home. A caption left over from the previous step shows up as a
        // mismatch.
        const Step steps[] = {
            {ID_HOME, prefix},
            {ID_USER_PROGRAMMING, prefix + " - [User Programming Control - ]"},
            {ID_INPUTS_OUTPUTS, prefix + " - [Input/Output Monitoring - ]"},
            {ID_USER_PROGRAMMING, prefix + " - [User Programming Control - ]"},
            {ID_INSTALLER_PROGRAMMING, prefix + " - [Installer Programming Control - ]"},
            {ID_MONITOR_MODE, prefix},
            {ID_INSTALLER_PROGRAMMING, prefix + " - [Installer Programming Control - ]"},
            {ID_HOME, prefix},
        };
        for (const Step& step : steps) {
            frame.RunCommand(step.command);
            // While a screen is open, the MDI area must also have an active frame, since the
            // caption is expected to name the screen in front.
            QVERIFY(frame.OpenScreenFrame() == nullptr || frame.ActiveFrame() != nullptr);
            // Marked as saved so that the next step can close this screen without raising the save
            // question.
            if (CChildFrame* open = frame.OpenScreenFrame())
                static_cast<RecordingScreen*>(open->FormView())->m_bSaved = true;
            // Lets events queued by the switch run first, so the caption compared is the settled
            // one and not one that a late activation would replace.
            QCoreApplication::processEvents();
            QCOMPARE(frame.windowTitle(), step.caption);
        }
        // A screen closed by its own button lands on home, with home's caption.
        frame.RunCommand(ID_USER_PROGRAMMING);
        // The check after this click polls, because the screen's frame may close only once events
        // are processed again.
        ClickControl(Screen(frame, CMainFrame::SLOT_USER)->Form(), COrvelUserView::kCloseButton);
        QTRY_COMPARE(frame.windowTitle(), prefix);
    }

    // Program & Close, Close and the frame's own close all land on the home screen, never on
    // another frame the MDI area happens to bring forward (the link trace, the grid).
    void closingAScreenLandsOnHome_data() {
        QTest::addColumn<int>("button");
        QTest::newRow("Program & Close") << int(COrvelUserView::kProgramAndCloseButton);
        QTest::newRow("Close") << int(COrvelUserView::kCloseButton);
    }
    void closingAScreenLandsOnHome() {
        QFETCH(int, button);
        auto shell = StartOffline();
        CMainFrame& frame = shell->Frame();
        frame.RunCommand(ID_USER_PROGRAMMING);
        RecordingScreen* screen = Screen(frame, CMainFrame::SLOT_USER);
        QVERIFY(screen != nullptr);
        // The screen pointer is not used past this click, since closing the frame can destroy the
        // screen. With "Program & Close", the closing relies on RecordingScreen::succeed being
        // true, as init() leaves it.
        ClickControl(screen->Form(), button);
        QTRY_VERIFY(frame.SlotFrame(CMainFrame::SLOT_USER) == nullptr);
        QTRY_COMPARE(frame.ActiveFrame(), frame.HomeFrame());
        QVERIFY(frame.HomeFrame()->isVisible());
        // Still home once everything has settled.
        QTest::qWait(50);
        QCOMPARE(frame.ActiveFrame(), frame.HomeFrame());
    }

    // A greyed command says why: the menu item and the toolbar button carry the reason, and
    // the status bar shows the lock while the armed state holds the programming screens.
    void disabledCommandsSayWhy() {
        auto shell = StartOffline();
        CMainFrame& frame = shell->Frame();
        QLabel* lock = frame.LockPane();
        // isVisibleTo() tells whether the pane would show if the frame were shown, so the result
        // does not depend on the state of the main window itself.
        QVERIFY(!lock->isVisibleTo(&frame));
        QCOMPARE(frame.Action(ID_USER_PROGRAMMING)->statusTip(), QString());
        frame.SetArmedLock(true);
        QAction* user = frame.Action(ID_USER_PROGRAMMING);
        QVERIFY(!user->isEnabled());
        QCOMPARE(user->toolTip(), QString(kReasonArmed));
        QCOMPARE(user->statusTip(), QString(kReasonArmed));
        QVERIFY(lock->isVisibleTo(&frame));
        QCOMPARE(lock->text(), QString("LOCKED"));
        // The reason in the message pane is not cut by the panes beside it: while it shows,
        // the indicator gives it its room.
        QStatusBar* bar = frame.statusBar();
        bar->showMessage(user->statusTip());
        QVERIFY(!lock->isVisibleTo(&frame));
        // Hiding the lock pane only schedules a new layout. Activating the layout now makes the
        // positions read below current.
        bar->layout()->activate();
        int panesLeft = bar->width();
        // Finds the left edge of the leftmost label still showing. With panes at x = 620 and x =
        // 700 in a bar 800 wide, the result is 620, and the reason's text must be narrower than
        // that. With no visible label, the whole width of the bar counts.
        for (QLabel* pane : bar->findChildren<QLabel*>()) {
            if (pane->isVisibleTo(bar))
                panesLeft = std::min(panesLeft, pane->x());
        }
        QVERIFY2(bar->fontMetrics().horizontalAdvance(user->statusTip()) < panesLeft,
                 qPrintable(QString("panes from x = %1").arg(panesLeft)));
        // Once the reason is replaced by the idle text, the lock pane must come back by itself;
        // the armed state has not changed in between.
        bar->showMessage("Ready");
        QVERIFY(lock->isVisibleTo(&frame));
        // The toolbar's own button tells the same.
        QAction* tool = nullptr;
        // The toolbar has an action of its own with the text "User", apart from the one that
        // frame.Action() returns. Excluding that one keeps the test from checking the same object
        // twice.
        for (QAction* action : frame.findChildren<QAction*>()) {
            if (action->text() == "User" && action != user)
                tool = action;
        }
        QVERIFY(tool != nullptr);
        QVERIFY(!tool->isEnabled());
        QCOMPARE(tool->toolTip(), QString(kReasonArmed));
        // The home form's button too.
        auto* installer = frame.HomeFrame()->View()->findChild<QWidget*>("c32780");
        QCOMPARE(installer->toolTip(), QString(kReasonArmed));
        // A screen that no view implements here says so.
        QCOMPARE(frame.Action(ID_VOICE)->toolTip(), QString(kReasonNoScreen));
        // Releasing the lock must also bring the usual texts back. The reason takes the place of a
        // tooltip only while the command is disabled, so the toolbar and the home form return to
        // their own descriptions.
        frame.SetArmedLock(false);
        QVERIFY(user->isEnabled());
        QCOMPARE(user->statusTip(), QString());
        QCOMPARE(tool->toolTip(), QString("User Programming"));
        QVERIFY(!lock->isVisibleTo(&frame));
        QCOMPARE(installer->toolTip(), QString("Program the installer features of the control unit"));
    }

    // The main window opens where the last run left it, at the size the user gave it.
    void windowPlaceIsKeptBetweenRuns() {
        // Declared before both shells, so the settings file outlives them. The inner block
        // destroys the first shell before the second starts, as with two separate runs of the
        // program.
        QTemporaryDir folder;
        const QString settings = folder.filePath("window.ini");
        const QRect placed(70, 40, 900, 700);
        {
            auto shell = StartOffline(settings);
            QCOMPARE(shell->Frame().size(), QSize(800, 600));  // the first run: the usual size
            shell->Frame().setGeometry(placed);
            // close() returns true only if the window accepted the closing. The geometry set just
            // above has to be stored by the end of this block for the second shell to find it.
            QVERIFY(shell->Frame().close());
        }
        auto shell = StartOffline(settings);
        QCOMPARE(shell->Frame().geometry(), placed);
    }

    void screenSwitchingKeepsOneScreenOpen() {
        auto shell = StartOffline();
        CMainFrame& frame = shell->Frame();
        frame.RunCommand(ID_USER_PROGRAMMING);
        Screen(frame, CMainFrame::SLOT_USER)->m_bSaved = true;
        frame.RunCommand(ID_INSTALLER_PROGRAMMING);
        QVERIFY(frame.SlotFrame(CMainFrame::SLOT_USER) == nullptr);
        QVERIFY(frame.SlotFrame(CMainFrame::SLOT_INSTALLER) != nullptr);
        Screen(frame, CMainFrame::SLOT_INSTALLER)->m_bSaved = true;
        // The command of the open screen closes it and opens it afresh.
        frame.RunCommand(ID_INSTALLER_PROGRAMMING);
        // One user screen and two installer screens: the count of 3 proves that the repeated
        // command built a new screen instead of bringing the old one forward.
        QCOMPARE(RecordingScreen::created, 3);
        QVERIFY(frame.SlotFrame(CMainFrame::SLOT_INSTALLER) != nullptr);
        QCOMPARE(frame.ActiveFrame(), frame.SlotFrame(CMainFrame::SLOT_INSTALLER));
        // All screens that were left had been marked as saved, so no question may have appeared.
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void aDocumentFrameComingToTheFrontDoesNotHideTheOpenScreen() {
        auto shell = StartOffline();
        CMainFrame& frame = shell->Frame();
        frame.RunCommand(ID_USER_PROGRAMMING);
        Screen(frame, CMainFrame::SLOT_USER)->m_bSaved = true;
        // The window system brings the link trace frame to the front by itself.
        QMdiSubWindow* documentFrame = nullptr;
        // A document frame is a child frame that is neither home nor in a screen slot, which shows
        // as a negative Slot(). If several match, the last one is used; any of them serves the
        // test.
        for (QMdiSubWindow* window : frame.MdiArea()->subWindowList()) {
            auto* child = qobject_cast<CChildFrame*>(window);
            if (child != nullptr && !child->IsHome() && child->Slot() < 0)
                documentFrame = window;
        }
        QVERIFY(documentFrame != nullptr);
        // From here on the active window is not the open screen. ID_HOME must still find and close
        // the user screen, so the frame cannot rely on the active window to know which screen is
        // open.
        frame.MdiArea()->setActiveSubWindow(documentFrame);
        frame.RunCommand(ID_HOME);
        QVERIFY(frame.SlotFrame(CMainFrame::SLOT_USER) == nullptr);
        QVERIFY(frame.OpenScreenFrame() == nullptr);
    }

    void armedLockAndMonitorGateTheCommands() {
        auto shell = StartOffline();
        CMainFrame& frame = shell->Frame();
        QVERIFY(frame.Action(ID_USER_PROGRAMMING)->isEnabled());
        frame.SetArmedLock(true);
        // The armed lock holds these three screens back, while home, the monitor and diagnostics
        // in the next loop stay usable.
        for (int id : {ID_USER_PROGRAMMING, ID_INSTALLER_PROGRAMMING, ID_INPUTS_OUTPUTS}) {
            QVERIFY2(!frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
        }
        for (int id : {ID_HOME, ID_MONITOR_MODE, ID_DIAGNOSTICS}) {
            QVERIFY2(frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
        }
        frame.RunCommand(ID_USER_PROGRAMMING);  // a disabled command does nothing
        QVERIFY(frame.SlotFrame(CMainFrame::SLOT_USER) == nullptr);
        frame.SetArmedLock(false);
        frame.RunCommand(ID_MONITOR_MODE);
        // While the monitor is open, its own command and the alarm history are disabled. Going
        // home has to enable the monitor command again.
        QVERIFY(!frame.Action(ID_MONITOR_MODE)->isEnabled());
        QVERIFY(!frame.Action(ID_ALARM_HISTORY)->isEnabled());
        Screen(frame, CMainFrame::SLOT_MONITOR)->m_bSaved = true;
        frame.RunCommand(ID_HOME);
        QVERIFY(frame.Action(ID_MONITOR_MODE)->isEnabled());
        // Screens without a view for this system stay disabled (no voice screen here).
        QVERIFY(!frame.Action(ID_VOICE)->isEnabled());
        // The home form's buttons follow their commands.
        QWidget* home = frame.HomeFrame()->View();
        QVERIFY(home->findChild<QWidget*>("c32834")->isEnabled());
        frame.SetArmedLock(true);
        // The home form's controls are found by object name. This one follows installer
        // programming, so the lock disables it, while "c32834" stays enabled with the lock on or
        // off.
        QVERIFY(!home->findChild<QWidget*>("c32780")->isEnabled());
        QVERIFY(home->findChild<QWidget*>("c32834")->isEnabled());
    }

    void archiveSaveAndOpenRoundTrip() {
        auto shell = StartOffline();
        CMainFrame& frame = shell->Frame();
        COrvelGuiApp& app = shell->App();
        // Points straight into the document's image and is kept across the load. The later checks
        // of image[50] therefore also need the load to fill the same memory rather than replace
        // it.
        uint16_t* image = app.m_pEEPROMDoc->m_pEEPROM->GetWordPtr(0, false);
        const uint16_t saved = image[50];
        const QString path = shell->Folder() + "/workshop.orx";
        {
            // The driver must exist before the command runs, because the modal file dialog holds
            // RunCommand() until a step has dealt with it.
            ModalDriver driver;
            driver.Then(ChooseFile(path));
            frame.RunCommand(ID_FILE_SAVE);
            QVERIFY(driver.Done());
        }
        QVERIFY(QFileInfo::exists(path));
        // Flipping the low byte always gives a different word, for example 0x1234 becomes 0x12CB.
        // The old value can then return only through the archive.
        image[50] = static_cast<uint16_t>(saved ^ 0x00FF);
        frame.RunCommand(ID_USER_PROGRAMMING);
        messages.Answer(MbAnswer::Yes);  // "Opening a file will overwrite current settings."
        {
            ModalDriver driver;
            driver.Then(ChooseFile(path));
            frame.RunCommand(ID_FILE_OPEN);
            QVERIFY(driver.Done());
        }
        QCOMPARE(image[50], saved);
        QCOMPARE(frame.ActiveFrame()->Caption(), QString("workshop.orx"));
        // The user screen was open during the load, so it had to be told once to show the new
        // image.
        QCOMPARE(RecordingScreen::loads, 1);
        QCOMPARE(QString::fromStdString(app.m_strArchiveTitle), QString("workshop.orx"));
        Screen(frame, CMainFrame::SLOT_USER)->m_bSaved = true;
        frame.RunCommand(ID_INPUTS_OUTPUTS);
        QCOMPARE(frame.ActiveFrame()->Caption(),
                 QString("Input/Output Monitoring - workshop.orx"));
        // Saving and switching screens asked nothing; the overwrite question is the one message in
        // the whole round trip.
        QCOMPARE(messages.Texts(), std::vector<std::string>{CMainFrame::kOpenQuestion});
    }

    void anOpenedArchiveShowsInTheMemoryGrid() {
        auto shell = StartOffline();
        CMainFrame& frame = shell->Frame();
        uint16_t* image = shell->App().m_pEEPROMDoc->m_pEEPROM->GetWordPtr(0, false);
        auto* grid = frame.findChild<CEEPROMDataView*>();
        QVERIFY(grid != nullptr);
        const uint16_t before = image[50];
        const uint16_t archived = static_cast<uint16_t>(before ^ 0x00FF);
        const QString path = shell->Folder() + "/other.orx";
        // The changed word is in the image only while the file is saved. Putting the old value
        // back afterwards leaves an archive that differs from the image in word 50.
        image[50] = archived;
        {
            ModalDriver driver;
            driver.Then(ChooseFile(path));
            frame.RunCommand(ID_FILE_SAVE);
            QVERIFY(driver.Done());
        }
        image[50] = before;
        // Writing through the pointer tells the grid nothing, so it is filled by hand here. After
        // File > Open there is no such call: the command itself has to refresh the grid.
        grid->FillGrid();
        // The grid shows eight words to a row, so word 50 is in row 6, column 2. The lambda reads
        // the cell anew on each call and serves for both the old and the new value.
        const auto cell = [&] { return grid->Grid()->item(50 / 8, 50 % 8)->text(); };
        QCOMPARE(cell(), QString("%1").arg(before, 4, 16, QChar('0')).toUpper());
        messages.Answer(MbAnswer::Yes);  // "Opening a file will overwrite current settings."
        {
            ModalDriver driver;
            driver.Then(ChooseFile(path));
            frame.RunCommand(ID_FILE_OPEN);
            QVERIFY(driver.Done());
        }
        QCOMPARE(image[50], archived);
        QCOMPARE(cell(), QString("%1").arg(archived, 4, 16, QChar('0')).toUpper());
    }

    void answeringNoToOpenChangesNothing() {
        auto shell = StartOffline();
        messages.Answer(MbAnswer::No);
        ModalDriver driver;
        // This step should never run. It is there so that a file dialog opened by mistake is
        // closed and counted, instead of leaving the test waiting in a modal loop.
        driver.Then([](QWidget* modal) { modal->close(); });
        shell->Frame().RunCommand(ID_FILE_OPEN);
        QCOMPARE(driver.Handled(), 0);  // no file dialog
        QVERIFY(shell->App().m_strArchiveTitle.empty());
    }

    void failedSaveIsReported() {
        auto shell = StartOffline();
        const QString folder = shell->Folder() + "/usb-stick";
        QVERIFY(QDir().mkpath(folder));
        // The chosen folder is gone by the time the file is written (a stick pulled out).
        ModalDriver driver;
        // The folder has to exist while the file is being chosen and be gone before the command
        // writes, so both happen inside the one step, in this order.
        driver.Then([&](QWidget* modal) {
            ChooseFile(folder + "/archive.orx")(modal);
            QVERIFY(QDir(folder).removeRecursively());
        });
        shell->Frame().RunCommand(ID_FILE_SAVE);
        QVERIFY(driver.Done());
        const auto texts = messages.Texts();
        QCOMPARE(texts.size(), size_t(1));
        QVERIFY2(
            QString::fromStdString(texts[0]).startsWith("The configuration file was not saved.\n"),
            texts[0].c_str());
        QVERIFY(!QFileInfo::exists(folder + "/archive.orx"));
    }

    void controlUnitInfoCorrectsAnInvalidSerialNumber() {
        ShellFixture shell(true, "MBQ", messages, &TestScreens());
        ModalDriver start;
        start.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        uint16_t* image = shell.App().m_pEEPROMDoc->m_pEEPROM->GetWordPtr(0, false);
        // Words 8 to 13 hold the twelve characters, two to a word with the first in the high byte.
        // Word 13 becomes 0x4131, which is "A1", the last two characters.
        image[13] = uint16_t('A' << 8 | '1');  // "MBQ00005A0A1": the last character is no letter
        QString shownSerial, hardware;
        bool editShown = false;
        ModalDriver driver;
        // The texts are copied out inside the step because the dialog's widgets may not exist any
        // more once the command returns.
        driver.Then([&](QWidget* modal) {
            auto* serial = modal->findChild<QLineEdit*>("c2114");
            shownSerial = serial->text();
            hardware = modal->findChild<QLabel*>("c2116")->text();
            editShown = modal->findChild<QWidget*>("c2")->isVisible();
            ClickControl(modal, 2);  // "Edit S/N"
            QVERIFY(!serial->isReadOnly());
            serial->setText("MBQ1");
            QTest::keyClick(serial, Qt::Key_Return);  // refused with a message
            QTest::keyClick(serial, Qt::Key_Return);  // its release belongs to that message
            QVERIFY(modal->isVisible());
            // Counting from zero, character 10 is the "b" after the "6". Without it the thirteen
            // characters become the twelve of "MBQ12345A6CD".
            serial->setText("mbq12345a6bcd");  // 13 characters, any case
            QTest::keyClick(serial, Qt::Key_Return);
        });
        shell.Frame().RunCommand(ID_CONTROL_UNIT_INFO);
        QVERIFY(driver.Done());
        QCOMPARE(shownSerial, QString("MBQ00005A0A1"));
        QCOMPARE(hardware, QString("24"));
        QVERIFY(editShown);
        QCOMPARE(messages.Texts(), std::vector<std::string>{"Invalid serial number"});
        // Written upper case, character 10 dropped, into the image and the unit.
        const std::string expected = "MBQ12345A6CD";
        // Each pass checks one pair of characters. For i = 0 it is "MB", 0x4D42 in word 8; for i =
        // 10 it is "CD", 0x4344 in word 13. The unit's memory is compared as well, since a change
        // made only in the image would not have reached the unit.
        for (int i = 0; i < 12; i += 2) {
            const uint16_t word = uint16_t(expected[size_t(i)] << 8 | expected[size_t(i) + 1]);
            QCOMPARE(image[8 + i / 2], word);
            const uint16_t inUnit = shell.Bus()->With(
                [&](sim::SimBus& bus) { return bus.MemoryOf(0xC0)->Word(size_t(8 + i / 2)); });
            QCOMPARE(inUnit, word);
        }
    }

    // The communication pane follows the unit: a pulled cable shows in the status bar instead
    // of "COMMUNICATION ACTIVE", and the next answer brings it back.
    void communicationPaneShowsAPulledCable() {
        ShellFixture shell(true, "MBQ", messages, &TestScreens());
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        CSerialDataDoc& link = *shell.App().m_pLinkDoc;
        // Sends one request and returns the link's result. The pane is expected to change only
        // after such an exchange, so the test runs one after pulling the cable and another after
        // its return.
        auto typeQuery = [&link] {
            const uint8_t query[] = {0x3C, 0x13};
            CLinkPacket request(0xC0, 0xC1, query, 2, 1);
            CLinkPacket reply = CLinkPacket::ReceiveBuffer();
            return link.SendCommand(request, reply, 500);
        };
        QCOMPARE(frame.CommunicationPane(), QString("COMMUNICATION ACTIVE"));
        shell.Bus()->With([&](sim::SimBus& bus) {
            // Both times are in microseconds: the cable is out for 60 seconds, starting now, with
            // the clock's milliseconds multiplied by 1000. The later advance of 61,000 ms goes one
            // second past the end of that time.
            bus.Unplug(60'000'000, shell.Clock().NowMs() * 1000);
            return 0;
        });
        QCOMPARE(typeQuery(), LINK_TIMEOUT);
        QCOMPARE(frame.CommunicationPane(), QString("COMMUNICATION LOST"));
        shell.Clock().Advance(61'000);
        QCOMPARE(typeQuery(), LINK_OK);
        QCOMPARE(frame.CommunicationPane(), QString("COMMUNICATION ACTIVE"));
    }

    void lastAccessAndDealerPaneOnline() {
        ShellFixture shell(true, "MBQ", messages, &TestScreens());
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        uint16_t* image = shell.App().m_pEEPROMDoc->m_pEEPROM->GetWordPtr(0, false);
        // Two values share a word, the first in the high byte: month 3 and day 7 give 0x0307, hour
        // 9 and minute 5 give 0x0905. The year has a word to itself. The message has to pad each
        // part to two digits, as in "09:05 03/07/2024".
        image[2] = (3 << 8) | 7;  // March 7
        image[3] = 2024;
        image[4] = (9 << 8) | 5;  // 09:05
        shell.Frame().RunCommand(ID_LAST_ACCESS);
        QCOMPARE(messages.Texts(), std::vector<std::string>{"Last programmed: 09:05 03/07/2024"});
        QCOMPARE(shell.Frame().DealerPane(), QString());
    }
};

// The test class is declared in a source file, so its generated meta-object code is included
// below, after the class is complete.
ORVEL_GUI_TEST_MAIN(FrameTest)
#include "FrameTest.moc"

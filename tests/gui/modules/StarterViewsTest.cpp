// The IgnaraStart 4 screen and its input/output dialog in the running program, on the simulated
// bus inside the test process (virtual time): when the command is enabled, the frame's title,
// which edits ask to be saved, a failed programming, the Enter key, and the pictures in docs/.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include "ChildFrame.h"
#include "CommandEnabling.h"
#include "Controls.h"
#include "IgnaraStarterView.h"
#include "MainFrame.h"
#include "ScreenRegistry.h"
#include "ShellFixture.h"
#include "SimBus.h"
#include "StarterIoDialog.h"
#include "StarterScreens.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// The result goes into a local declared before the shell in each test. ShellFixture is handed its
// address, so the registry has to outlive the program.
ScreenRegistry StarterRegistry() {
    ScreenRegistry registry;
    RegisterStarterScreens(registry);
    // The user screen only has to exist for the frame's gates.
    registry.Register(ViewClass::COstraUserProgView,
                      [](const ScreenContext&, QWidget*) { return nullptr; });
    return registry;
}

// Searches the whole tree below root and gives null when the object name or the widget class does
// not match.
template <class T>
T* Named(QWidget* root, const char* name) {
    return root->findChild<T*>(name);
}

}  // namespace

// Each test builds its own program and simulated unit through Start(), so no settings carry over
// between tests. The scripted message boxes are the shared state: a test queues answers in
// `messages` and then compares Shown() with the exact texts, an empty list meaning that no box
// came up.
class StarterViewsTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

    // The texts of the boxes shown since the last call.
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const ScriptedMessages::Shown& box : messages.TakeShown())
            texts.push_back(box.text);
        return texts;
    }

    // The program on a unit with (or without) a remote start module, past the start-up gate.
    std::unique_ptr<ShellFixture> Start(const ScreenRegistry& registry, const char* modules) {
        auto shell = std::make_unique<ShellFixture>(true, "MBQ", messages, &registry, modules);
        // The step is queued before Start(), because the start-up gate has to be answered while
        // Start() is still running.
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        shell->Start();
        // QVERIFY cannot be used in a function that returns a value, so failure is reported as
        // null and each caller checks the pointer.
        if (!shell->Started() || !driver.Done())
            return nullptr;
        return shell;
    }
    // Takes the route of the menu command and then looks in the frame's slot. Null means that the
    // slot is empty or holds a view of another class.
    static CIgnaraStarterView* OpenScreen(ShellFixture& shell) {
        shell.Frame().RunCommand(ID_REMOTE_START);
        CChildFrame* frame = shell.Frame().SlotFrame(CMainFrame::SLOT_REMOTE_START);
        return frame ? qobject_cast<CIgnaraStarterView*>(frame->View()) : nullptr;
    }
    // Reads the simulated module's memory directly, not through the program. This works while the
    // node is silenced and after the screen has closed.
    static std::vector<uint16_t> ModuleWords(ShellFixture& shell) {
        return shell.Bus()->With([](sim::SimBus& b) { return b.Starter()->Memory().Words(); });
    }

private slots:
    // Qt Test runs this before each test function. `messages` lives as long as the test object, so
    // boxes left by the previous test are dropped here.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void starterCommandFollowsTheModule() {
        const ScreenRegistry registry = StarterRegistry();
        {
            auto shell = Start(registry, "");
            QVERIFY(shell);
            // User programming being enabled shows that the frame's general gates are open, so the
            // next check fails only for want of the module.
            QVERIFY(shell->Frame().IsEnabled(ID_USER_PROGRAMMING));
            QVERIFY(!shell->Frame().IsEnabled(ID_REMOTE_START));
        }
        auto shell = Start(registry, "starter");
        QVERIFY(shell);
        QVERIFY(shell->Frame().IsEnabled(ID_REMOTE_START));
        // The armed lock must disable the command even with the module present. It is released
        // again before the screen is opened.
        shell->Frame().SetArmedLock(true);
        QVERIFY(!shell->Frame().IsEnabled(ID_REMOTE_START));
        shell->Frame().SetArmedLock(false);
        CIgnaraStarterView* view = OpenScreen(*shell);
        QVERIFY(view != nullptr);
        QCOMPARE(shell->Frame().SlotFrame(CMainFrame::SLOT_REMOTE_START)->Caption(),
                 QString("IgnaraStart 4 (V5)"));
        QVERIFY2(shell->Frame().windowTitle().endsWith(" - [IgnaraStart 4 (V5)]"),
                 qPrintable(shell->Frame().windowTitle()));
        // Merely opening the screen must neither count as an edit nor raise a box.
        QVERIFY(view->m_bSaved);
        QCOMPARE(Shown(), std::vector<std::string>{});
    }

    void editsAskToBeSavedAndProgrammingSavesThem() {
        const ScreenRegistry registry = StarterRegistry();
        auto shell = Start(registry, "starter");
        QVERIFY(shell);
        CIgnaraStarterView* view = OpenScreen(*shell);
        QVERIFY(view != nullptr);
        QWidget* form = view->Form();

        QTest::mouseClick(Named<QRadioButton>(form, "unitsFahrenheit"), Qt::LeftButton);
        QCOMPARE(Named<QLabel>(form, "temperatureText")->text(), QString("5"));
        QVERIFY(view->m_bSaved);  // the units are not the module's
        QTest::mouseClick(Named<QRadioButton>(form, "temperatureDisabled"), Qt::LeftButton);
        QVERIFY(!view->m_bSaved);
        QVERIFY(!Named<QSlider>(form, "temperatureSlider")->isEnabled());
        QTest::mouseClick(Named<QRadioButton>(form, "engineTypeDiesel"), Qt::LeftButton);
        QVERIFY(Named<QLineEdit>(form, "engineTypeValue")->isEnabled());
        // One step leaves 11 in the field, and the same 11 is expected in the low byte of word 3
        // once programming succeeds.
        QTest::mouseClick(Named<QToolButton>(form, "engineTypeSpinUp"), Qt::LeftButton);
        QCOMPARE(Named<QLineEdit>(form, "engineTypeValue")->text(), QString("11"));
        QTest::mouseClick(Named<QRadioButton>(form, "detectionEngineType"), Qt::LeftButton);
        QCOMPARE(Named<QPushButton>(form, "learnButton")->text(), QString("Set En&gine Type"));
        QVERIFY(!Named<QLineEdit>(form, "pulseFactor")->isEnabled());

        // A module that does not take the write: told, and the screen stays unsaved.
        shell->Bus()->With([](sim::SimBus& b) { b.GetFaults().silentNodes.insert(NODE_STARTER); });
        ClickControl(form, COrvelUserView::kProgramButton);
        // The message names the module's pages that did not read back.
        QCOMPARE(Shown(), std::vector<std::string>{
                              std::string(COrvelUserView::kNotProgrammed) + "\n\n" +
                              COrvelUserView::kReadBack +
                              "\nstarter module words 0 to 3: no answer when read back"
                              "\nstarter module words 4 to 7: no answer when read back"
                              "\nstarter module words 8 to 11: no answer when read back"});
        QVERIFY(!view->m_bSaved);
        // The failed attempt left the module's word as it was: 0x0006, bits 1 and 2.
        QCOMPARE(ModuleWords(*shell)[0], uint16_t(0x0006));

        // The edits are not made again: the second attempt writes what the screen kept after the
        // failure.
        shell->Bus()->With([](sim::SimBus& b) { b.GetFaults().silentNodes.clear(); });
        ClickControl(form, COrvelUserView::kProgramButton);
        QVERIFY(view->m_bSaved);
        const std::vector<uint16_t> words = ModuleWords(*shell);
        // Against the earlier 0x0006, the edits set bits 0 and 3, cleared bit 2 and left bit 1
        // alone.
        QCOMPARE(words[0], uint16_t(0x000B));  // diesel, voltage check, engine-type mode
        QCOMPARE(words[3] & 0xFF, 11);
        QCOMPARE(Shown(), std::vector<std::string>{});
    }

    void enterRunsTheCalibration() {
        const ScreenRegistry registry = StarterRegistry();
        auto shell = Start(registry, "starter");
        QVERIFY(shell);
        CIgnaraStarterView* view = OpenScreen(*shell);
        QVERIFY(view != nullptr);
        // isVisible() is false for any child of a hidden window, so without showing the view the
        // checks on the entry field would prove nothing.
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QWidget* form = view->Form();
        auto* entry = Named<QLineEdit>(form, "batteryEntry");
        QVERIFY(!entry->isVisible());

        // Enter without a typed voltage asks for one.
        QTest::keyClick(Named<QSlider>(form, "timingSlider"), Qt::Key_Return);
        QVERIFY(entry->isVisible());
        // Focus may arrive only after events are processed, hence the retrying check.
        QTRY_VERIFY(entry->hasFocus());
        QTest::keyClicks(entry, "12.0");
        // With a count of 0 the calibration reports that there is no reading and changes nothing,
        // so the screen still counts as saved.
        shell->Bus()->With([](sim::SimBus& b) { b.GetVehicle().voltageCount = 0; });
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(Shown(), std::vector<std::string>{CIgnaraStarterLogic::kNoReading});
        QVERIFY(view->m_bSaved);

        shell->Bus()->With([](sim::SimBus& b) { b.GetVehicle().voltageCount = 177; });
        // The field still holds "12.0" from before, so only the reading differs this time. The
        // keypad's Enter is used here, the main Return key above.
        QTest::keyClick(entry, Qt::Key_Enter);
        // 934 is only in the screen's copy. The module keeps 1000, as the last check shows,
        // because nothing is programmed.
        QCOMPARE(view->Logic().m_awWords[8], uint16_t(934));
        QVERIFY(!entry->isVisible());
        QCOMPARE(Named<QLabel>(form, "voltageText")->text(), QString("10.2"));
        QVERIFY(!view->m_bSaved);
        // Leaving asks; No drops the calibration.
        messages.Answer(MbAnswer::No);
        // The prompt comes up inside close(), so the answer has to be queued beforehand.
        QVERIFY(shell->Frame().SlotFrame(CMainFrame::SLOT_REMOTE_START)->close());
        QCOMPARE(Shown(), std::vector<std::string>{CChildFrame::kSavePrompt});
        QCOMPARE(ModuleWords(*shell)[8], uint16_t(1000));
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_starter_test screenshots
    void screenshots() {
        const QString folder = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR");
        // An empty value counts as unset, so an ordinary run writes no pictures.
        if (folder.isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        const ScreenRegistry registry = StarterRegistry();
        auto shell = Start(registry, "starter");
        QVERIFY(shell);
        // Set before the screen opens, so that learning has an engine signal and the dialog has an
        // open hood to show.
        shell->Bus()->With([](sim::SimBus& b) {
            b.GetVehicle().manualTach = 30;
            b.GetVehicle().hood = true;
            b.GetVehicle().ignitionOutput = true;
        });
        CIgnaraStarterView* view = OpenScreen(*shell);
        QVERIFY(view != nullptr);
        QTest::mouseClick(Named<QPushButton>(view->Form(), "learnButton"), Qt::LeftButton);
        QVERIFY(SaveWindowPicture(&shell->Frame(), "modules-ignarastart.png"));

        // A failed check inside the step returns from the lambda only, so the outcome is carried
        // out in this variable and checked after the dialog has closed.
        bool saved = false;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<CStarterIoDialog*>(modal);
            QVERIFY(dialog != nullptr);
            // Waits for module polls so that the picture shows polled values, not the dialog's
            // initial state.
            QTRY_VERIFY(dialog->Logic().ModulePolls() >= 2);
            QTRY_COMPARE(dialog->findChild<CLampLabel*>("c1007")->text(), QString("Hood Open"));
            saved = SaveDialogPicture(modal, "modules-ignarastart-io.png");
            // Ends the modal dialog; until then the click on "ioButton" below does not return.
            ClickControl(modal, 1);
        });
        // The step above must already be queued, since this click opens the dialog and blocks.
        QTest::mouseClick(Named<QPushButton>(view->Form(), "ioButton"), Qt::LeftButton);
        QVERIFY(driver.Done());
        QVERIFY(saved);
    }
};

ORVEL_GUI_TEST_MAIN(StarterViewsTest)
#include "StarterViewsTest.moc"

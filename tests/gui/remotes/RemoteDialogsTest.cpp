// The remote dialogs in the running program on the bus inside the test process: the list the
// start-up builds, the user screen's remote button, the offline demonstration, the drop-downs of
// an assignment dialog and the pictures of every dialog.

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

#include "ChildFrame.h"
#include "MainFrame.h"
#include "ProgrammingFormView.h"
#include "ProgrammingViews.h"
#include "RemoteScreens.h"
#include "RemoteTesting.h"
#include "ScreenRegistry.h"
#include "ShellFixture.h"
#include "SimBus.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// The shell receives only a pointer to the registry. Each test therefore declares it before the
// ShellFixture, so that it is destroyed after it.
ScreenRegistry Registry() {
    ScreenRegistry registry;
    RegisterProgrammingScreens(registry);
    RegisterRemoteScreens(registry);
    return registry;
}

// Gives a dialog what the running program would give it. The pointers belong to the shell's app,
// so call this after Start() and let no dialog built on the context outlive the shell.
ScreenContext ContextOf(ShellFixture& shell, ScriptedMessages& messages) {
    ScreenContext context;
    context.app = &shell.App();
    context.linkDoc = shell.App().m_pLinkDoc.get();
    context.eepromDoc = shell.App().m_pEEPROMDoc.get();
    context.messages = &messages;
    return context;
}

// For use inside a modal handler during an offline start. setCurrentIndex() does not emit
// activated, which Qt keeps for a user's pick, so the signal is sent by hand. If the name is not
// in the list, the QVERIFY fails the test but leaves only this helper.
void ChooseOfflineSystem(QWidget* modal, const QString& name) {
    ClickControl(modal, 2111);
    auto* list = modal->findChild<QComboBox*>("c2101");
    const int index = list->findText(name);
    QVERIFY(index >= 0);
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// Returns a copy of the 128 words from word 0 on, so an image taken earlier can be compared with a
// later one.
std::vector<uint16_t> ImageOf(COrvelGuiApp& app) {
    const uint16_t* words = app.m_pEEPROMDoc->m_pEEPROM->GetWordPtr(0, false);
    return std::vector<uint16_t>(words, words + 128);
}

// Reads the drop-downs themselves, not the core behind them, so the tests compare what the user
// sees. Entry n is the list index shown in row n.
std::vector<int> ShownRows(CProgramRanoxRemote* dialog) {
    std::vector<int> rows;
    for (int row = 0; row < dialog->Core().RowCount(); ++row)
        rows.push_back(dialog->DropDown(row)->currentIndex());
    return rows;
}

}  // namespace

class RemoteDialogsTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    // Runs before each slot. Leftover messages are dropped because the tests compare complete
    // lists of texts.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void startUpBuildsTheListOfTheSystem() {
        const ScreenRegistry registry = Registry();
        ShellFixture shell(true, "R7K", messages, &registry);
        ModalDriver driver;
        // Queued before Start(), because the modal box appears while the program is starting.
        driver.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        const CEEPROMDoc& doc = *shell.App().m_pEEPROMDoc;
        QCOMPARE(doc.m_channelFunctions.size(), size_t(10));
        QCOMPARE(doc.m_channelFunctions[1].name, std::string("Unlock & Disarm"));
        // Entry n is the index of the function that row n shows by default; here each of the ten
        // functions appears once, with row 2 showing function 6.
        QCOMPARE(doc.m_remoteDefaults.fourButton, (std::vector<int>{0, 1, 6, 2, 3, 5, 7, 8, 4, 9}));
    }

    // Offline: "Btn-1" stands for a press, "New" and "Btn-1" twice for learning; the dialogs
    // show the factory assignment, and neither the image nor any unit is written.
    void offlineDemonstrationWritesNothing() {
        const ScreenRegistry registry = Registry();
        ShellFixture shell(false, "MBQ", messages, &registry);
        // The archive has to be in the program's folder before the start, as there is no unit on a
        // bus to read the image from.
        WriteFactoryArchive(shell.Folder(), "MBQ");
        ModalDriver driver;
        driver.Then([](QWidget* modal) { ChooseOfflineSystem(modal, "Model 05"); });
        COrvelGuiApp& app = shell.Start();
        QVERIFY(shell.Started());
        QCOMPARE(app.m_pEEPROMDoc->m_channelFunctions.size(), size_t(13));
        // Taken before any dialog opens, to be compared word for word at the end.
        const std::vector<uint16_t> before = ImageOf(app);

        CMainFrame& frame = shell.Frame();
        frame.activateWindow();
        // Key events go to the active window, so the F2 below has to wait until the frame is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_F2);
        auto* view = qobject_cast<CProgrammingFormView*>(frame.ActiveFrame()->View());
        QVERIFY(view != nullptr);
        auto* remotes = view->Form()->findChild<QPushButton*>("c1129");
        // With the remote screens registered and the program running, the user screen's remote
        // button is usable even offline.
        QVERIFY(remotes->isEnabled());

        // Two handlers are needed because the dialogs nest: the assignment dialogs open while the
        // handler of the remote dialog is still running.
        DialogHandler outer, inner;
        const std::vector<int> fiveButtonDefaults = app.m_pEEPROMDoc->m_remoteDefaults.fiveButton;
        const std::vector<int> fourButtonDefaults = app.m_pEEPROMDoc->m_remoteDefaults.fourButton;
        std::vector<std::string> seen;
        // The first of two expected dialogs, opened by the press of slot 3. Offline it has to show
        // the factory assignment in bank 0, and it is closed with button 1 so that the remote
        // dialog can go on.
        inner.Expect<CProgramRanoxRemote>([&](CProgramRanoxRemote* dialog) {
            seen.push_back(dialog->metaObject()->className());
            QCOMPARE(dialog->Core().Bank(), 0);
            QCOMPARE(ShownRows(dialog), fiveButtonDefaults);
            ClickControl(dialog, 1);
        });
        inner.Expect<CProgramOEMRemote>([&](CProgramOEMRemote* dialog) {
            seen.push_back(dialog->metaObject()->className());
            QCOMPARE(ShownRows(dialog), fourButtonDefaults);
            ClickControl(dialog, 1);
        });
        outer.Expect<CRemoteProgramming>([&](CRemoteProgramming* dialog) {
            QCOMPARE(CountShown(dialog), QString("0"));
            QVERIFY(dialog->findChild<QPushButton*>("c1141")->isVisible());
            ClickControl(dialog, 1141);  // slot 3 "Btn-1": a 5-button remote's press
            // Waits with the event loop running, since the assignment dialog has to open, be
            // handled and close before the next click.
            QTRY_COMPARE(inner.Handled(), 1);
            ClickControl(dialog, 1137);  // slot 2 "New": a 4-button remote
            QCOMPARE(InstructionShown(dialog), QString("Press Btn-1 for remote to be programmed."));
            // While a remote is being learned, c1139 is disabled; it must be usable again once the
            // learning is over.
            QVERIFY(!dialog->findChild<QPushButton*>("c1139")->isEnabled());
            // Learning takes two presses of the same slot. The first changes the instruction to
            // "Press Btn-1 again.", and only the second opens the assignment dialog, which brings
            // the inner count to 2.
            ClickControl(dialog, 1140);
            QTRY_COMPARE(InstructionShown(dialog), QString("Press Btn-1 again."));
            ClickControl(dialog, 1140);
            QTRY_COMPARE(inner.Handled(), 2);
            QTRY_COMPARE(InstructionShown(dialog),
                         QString::fromLatin1(CRemoteLearning::kOfflineInstruction));
            QVERIFY(dialog->findChild<QPushButton*>("c1139")->isEnabled());
            ClickControl(dialog, 1);
        });
        // Everything above is only prepared; this click opens the remote dialog and sets it all
        // going.
        QTest::mouseClick(remotes, Qt::LeftButton);
        QVERIFY(outer.Done());
        QVERIFY(inner.Done());
        // The order shows that each slot led to its own kind of dialog: the 5-button one for the
        // press, then the 4-button one after learning.
        QCOMPARE(seen, (std::vector<std::string>{"orvel::CProgramRanoxRemote",
                                                 "orvel::CProgramOEMRemote"}));
        QCOMPARE(ImageOf(app), before);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    // The drop-downs of an assignment dialog on a unit: a pick asks before overwriting, frees
    // the row that showed the function, the user's defaults are saved for the user, and "Done"
    // programs the unit.
    void dropDownsEditTheAssignment() {
        const ScreenRegistry registry = Registry();
        ShellFixture shell(true, "MBQ", messages, &registry);
        ModalDriver driver;
        driver.Then(ContinueWhenDisarmed());
        shell.Start();
        QVERIFY(shell.Started());
        // Built directly, without the remote dialog in front of it. The bank is set before
        // OnInitDialog() so that the rows are filled from bank 1.
        CProgramOEMRemote dialog(ContextOf(shell, messages));
        dialog.SetBank(1);
        dialog.OnInitDialog();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The factory image: arm on code 2 ("*", row 4), every other channel on code 0, which
        // no 4-button row has.
        const int notUsed = dialog.Core().NotUsedIndex();
        QCOMPARE(ShownRows(&dialog),
                 (std::vector<int>{notUsed, notUsed, notUsed, notUsed, 0, notUsed, notUsed, notUsed,
                                   notUsed, notUsed}));
        QCOMPARE(dialog.DropDown(0)->count(), 13);
        QCOMPARE(dialog.DropDown(0)->itemText(3), QString("Aux Output A"));

        ChooseInList(dialog.DropDown(1), 3);  // "trunk": a "Not Used" row takes it at once
        // The target row is still "Not Used", so nothing is asked. A function can stand in one row
        // only, so row 1 falls back to "Not Used".
        ChooseInList(dialog.DropDown(2), 3);  // moves Aux Output A from "trunk"
        QCOMPARE(dialog.DropDown(2)->currentIndex(), 3);
        QCOMPARE(dialog.DropDown(1)->currentIndex(), notUsed);
        // The answer is queued before the pick, because this time row 2 already holds a function
        // and the pick brings up the question.
        messages.Answer(MbAnswer::No);
        ChooseInList(dialog.DropDown(2), 4);  // "No": keeps Aux Output A
        QCOMPARE(dialog.DropDown(2)->currentIndex(), 3);
        ChooseInList(dialog.DropDown(4), 2);  // the arm row stays
        QCOMPARE(dialog.DropDown(4)->currentIndex(), 0);
        // One question for four picks: filling an unused row asks nothing, and the arm row refuses
        // the change without asking.
        QCOMPARE(messages.Texts(),
                 (std::vector<std::string>{"Are you sure you want to overwrite Aux Output A?"}));

        // "Save As User Default" keeps the rows in the user's folder, never in the program's.
        ClickControl(dialog.Form(), CProgramRanoxRemote::kSaveDefaultsButton);
        QCOMPARE(QFileInfo(shell.UserFolder() + "/Remote Defaults/4-BtnDefaults.def").size(), 40);
        QVERIFY(!QFileInfo::exists(shell.Folder() + "/Remote Defaults"));

        // Queued before the click on button 1, which asks about saving and then closes the dialog.
        messages.Answer(MbAnswer::Yes);  // "Do you want to save changes?"
        ClickControl(dialog.Form(), 1);
        QVERIFY(!dialog.isVisible());
        // Takes a copy of the unit's own memory through the bus, so the checks below read what was
        // really programmed and not the program's image.
        const std::vector<uint16_t> unit = shell.Bus()->With(
            [](sim::SimBus& bus) { return bus.MemoryOf(NODE_CONTROL_UNIT)->Words(); });
        // Channel 3 (Aux Output A) on "lock/unlock & *" (code 6), bank 1; arm on "*" (code 2).
        QCOMPARE((unit[127 - 3] >> 4) & 0xF, 6);
        QCOMPARE((unit[127] >> 4) & 0xF, 2);
        QCOMPARE((unit[127 - 5] >> 4) & 0xF, 2);
        QCOMPARE(unit[127] & 0xF, 2);  // bank 0 as it was
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_remotes_test screenshots
    void screenshots() {
        const QString folder = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        // The checks in here return from the lambda only. A picture that fails marks the test as
        // failed, and the slot goes on to the next one.
        auto save = [&](QWidget& widget, const QString& name) {
            widget.show();
            QVERIFY(QTest::qWaitForWindowExposed(&widget));
            QVERIFY(GrabWithCaption(&widget).save(folder + "/" + name));
        };
        const ScreenRegistry registry = Registry();
        {
            // Each shell has a block of its own, so one program is shut down before the next one
            // starts.
            ShellFixture shell(true, "MBQ", messages, &registry);
            ModalDriver driver;
            driver.Then(ContinueWhenDisarmed());
            shell.Start();
            QVERIFY(shell.Started());
            const ScreenContext context = ContextOf(shell, messages);
            CRemoteProgramming learning(context);
            learning.OnInitDialog();
            save(learning, "remotes-programming.png");
            // The learning dialog is ended before the assignment dialogs are opened on the same
            // program.
            learning.done(CFormDialog::kIdOk);
            CProgramRanoxRemote five(context);
            five.SetBank(0);
            five.OnInitDialog();
            save(five, "remotes-5-button.png");
            CProgramOEMRemote four(context);
            four.SetBank(0);
            four.SetOpenedAfterLearning(true);  // shows the factory assignment
            four.OnInitDialog();
            save(four, "remotes-4-button.png");
            CProgramLyratRemote three(context);
            three.SetBank(0);
            three.SetOpenedAfterLearning(true);  // shows the factory assignment
            three.OnInitDialog();
            save(three, "remotes-3-button.png");
        }
        {
            ShellFixture shell(true, "R7K", messages, &registry);
            ModalDriver driver;
            driver.Then(ContinueWhenDisarmed());
            shell.Start();
            QVERIFY(shell.Started());
            const ScreenContext context = ContextOf(shell, messages);
            CRemoteProgramming learning(context);
            learning.OnInitDialog();
            save(learning, "remotes-programming-pacera.png");
            learning.done(CFormDialog::kIdOk);
            CProgramPaceraRemote pacera(context);
            pacera.SetBank(0);
            pacera.SetOpenedAfterLearning(true);  // shows the factory assignment
            pacera.OnInitDialog();
            save(pacera, "remotes-pacera.png");
            CProgramPaceraDealerRemote dealer(context);
            save(dealer, "remotes-dealer.png");
        }
        {
            ShellFixture shell(false, "MBQ", messages, &registry);
            WriteFactoryArchive(shell.Folder(), "MBQ");
            ModalDriver driver;
            driver.Then([](QWidget* modal) { ChooseOfflineSystem(modal, "Model 05"); });
            shell.Start();
            QVERIFY(shell.Started());
            CRemoteProgramming learning(ContextOf(shell, messages));
            learning.OnInitDialog();
            save(learning, "remotes-programming-offline.png");
            learning.done(CFormDialog::kIdOk);
        }
        // This slot checks pictures only, so whatever messages came up on the way are dropped.
        messages.TakeShown();
    }
};

ORVEL_GUI_TEST_MAIN(RemoteDialogsTest)
#include "RemoteDialogsTest.moc"

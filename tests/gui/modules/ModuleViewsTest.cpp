// The module dialogs and the voice screen on a simulated unit in the test process (virtual
// time): real clicks on the template's controls, the unit's memory and the siren checked in the
// simulator, scripted answers to the questions, and the screenshots of docs/.

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QScopeGuard>
#include <QToolButton>

#include "GuiTesting.h"
#include "LightSensorDialog.h"
#include "ProximityDialog.h"
#include "SimUnit.h"
#include "SirenToneDialog.h"
#include "VoxtelView.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// Searches the whole tree below root by object name. Null means that the name is missing or
// belongs to a widget of another type.
template <class T>
T* Named(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

// A click where a user clicks: on the indicator of a radio button or a check box (whose text
// may not reach the middle of the control), in the middle of anything else.
void Click(QAbstractButton* button) {
    const bool indicator = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      indicator ? QPoint(6, button->height() / 2) : button->rect().center());
}

// A missing button is reported under its name and not clicked. QVERIFY2 leaves only this helper,
// so the calling test carries on after the recorded failure.
void Click(QWidget* root, const QString& name) {
    auto* button = Named<QAbstractButton>(root, name);
    QVERIFY2(button != nullptr, qPrintable(name));
    Click(button);
}

// The placeholder for a missing label makes the comparison fail with the name in it, where a null
// pointer would crash.
QString Text(QWidget* root, const QString& name) {
    auto* label = Named<QLabel>(root, name);
    return label ? label->text() : QString("<missing %1>").arg(name);
}

// A point inside the list's row.
QPoint RowPoint(QListWidget* list, int row) {
    // The point is in the coordinates of the list's viewport, so clicks with it must go to
    // list->viewport() and not to the list. The row has to exist.
    return list->visualItemRect(list->item(row)).center();
}

// The setup holds plain pointers to the unit, the messages and the sound, so all of them must
// outlive the dialog built from it. The system type is the caller's choice and is not derived from
// the unit. The sound folder doesn't exist, so these tests can't depend on sound files.
SirenToneSetup SetupOn(SimUnit& unit, MessageBoxSeam& messages, SoundOutput& sound,
                       int systemType) {
    SirenToneSetup setup;
    setup.eeprom = unit.eeprom.get();
    setup.link = &unit.link;
    setup.messages = &messages;
    setup.systemType = systemType;
    setup.clock = &unit.clock;
    setup.sound = &sound;
    setup.soundFolder = "/nonexistent";
    return setup;
}

// Ends a modal dialog that a failed check left open, so the test ends instead of waiting.
auto CloseOnExit(QDialog& dialog) {
    // A failed check returns only from the driver's step, while exec() would go on waiting for the
    // dialog. The guard must be kept in a named variable to last until the step ends. It acts only
    // on a visible dialog, so a result already given by OK or Cancel is not overwritten.
    return qScopeGuard([&dialog] {
        if (dialog.isVisible())
            dialog.done(CFormDialog::kIdCancel);
    });
}

uint16_t UnitWord(SimUnit& unit, int index) {
    return unit.Words()[static_cast<size_t>(index)];
}

// "Not programmed", naming the words whose read-back got no answer (the cable is out).
bool NotProgrammedWithoutAnswer(const std::string& text) {
    const std::string head = std::string(COrvelUserView::kNotProgrammed) + "\n\n" +
                             COrvelUserView::kReadBack + "\n";
    // rfind with position 0 tests for the prefix only. The search for the missing answer then
    // begins behind the prefix, so it must come from the list of words.
    return text.rfind(head, 0) == 0 &&
           text.find(": no answer when read back", head.size()) != std::string::npos;
}

}  // namespace

// The dialog tests share one pattern. The dialog is built on a simulated unit, a step is handed to
// a ModalDriver, and exec() then blocks while the driver runs that step on the open dialog. Checks
// made after exec() see the dialog's result and what the unit kept. The message double and the
// silent sound are shared by the tests.
class ModuleViewsTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;
    SilentSoundOutput silent;

private slots:
    void init() {
        // Questions raised by the dialogs go to this double for the length of one test; cleanup()
        // takes it out again, also after a failure.
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void sirenDialogSetsEnablesTestsAndSaves() {
        SimUnit unit("MBQ");
        QVERIFY(unit.ready);
        // Read before the dialog changes anything; the final comparison is built from these two
        // values plus the two edits.
        const SirenTones opening = unit.eeprom->GetSirenTones();
        const uint8_t options = unit.eeprom->GetSirenOptions();
        CSirenToneDialog dialog(SetupOn(unit, messages, silent, 24));
        ModalDriver driver;
        // Registered before exec(), which doesn't return until the dialog is closed. The step
        // captures locals by reference, which is sound because they live until exec() has
        // returned.
        driver.Then([&](QWidget* modal) {
            auto closer = CloseOnExit(dialog);
            QCOMPARE(modal, static_cast<QWidget*>(&dialog));
            CToneListBox* list = dialog.ToneList();
            QCOMPARE(list->count(), 15);
            // Rows count from 0 and tones from 1, so row 12 is tone 13. The slots differ in the
            // same way: slotText2 shows opening[1].
            QCOMPARE(list->item(12)->text(), QString("13: Fast Siren"));
            QCOMPARE(Text(&dialog, "slotText2"), QString::fromStdString(SirenToneText(opening[1])));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 12));
            Click(&dialog, "setButton2");
            QCOMPARE(Text(&dialog, "slotText2"), QString("13: Fast Siren"));

            auto* enable3 = Named<QCheckBox>(&dialog, "enableBox3");
            QVERIFY(enable3->isChecked());
            Click(enable3);
            QCOMPARE(enable3->text(), QString("Disabled"));
            // Clearing the box changes the memory object's options at once, before OK is pressed.
            QVERIFY(SlotDisabled(unit.eeprom->GetSirenOptions(), 3));

            // While the tones play, Test All and OK are disabled and Stop is enabled, which is why
            // the step must press Stop before it can press OK.
            Click(&dialog, "testAllButton");
            QVERIFY(!Named<QPushButton>(&dialog, "testAllButton")->isEnabled());
            QVERIFY(Named<QPushButton>(&dialog, "stopButton")->isEnabled());
            QVERIFY(!Named<QPushButton>(&dialog, "c1")->isEnabled());
            QVERIFY(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->playing; }));
            // The siren already plays tone 13 in slot 2, so a test uses the tones as edited and
            // doesn't need them saved first.
            QCOMPARE(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->tones[1]; }), 13);
            Click(&dialog, "stopButton");
            QVERIFY(!unit.Sim([](sim::SimBus& bus) { return bus.Siren()->playing; }));
            Click(&dialog, "c1");  // OK; the question is answered OK
        });
        QCOMPARE(dialog.exec(), int(CFormDialog::kIdOk));
        // Proves that the step ran; a dialog that closed by itself could otherwise pass with
        // nothing checked.
        QVERIFY(driver.Done());
        QCOMPARE(messages.Texts(), std::vector<std::string>{"OK to save current settings?"});
        // What the unit now holds, read by a fresh memory object from the simulator's words.
        auto fresh = CreateEEPROMClass(24, unit.services);
        const std::vector<uint16_t> words = unit.Words();
        // The getters of the fresh object decode the words that the unit holds, so an edit that
        // stayed in the dialog's own memory object would not be found here.
        std::copy(words.begin(), words.end(), fresh->GetWordPtr(0, false));
        SirenTones expected = opening;
        expected[1] = 13;
        QVERIFY(fresh->GetSirenTones() == expected);
        // A set bit means a disabled slot: slot 3 was enabled at the start, and clearing its box
        // adds its mask to the opening options. Every other bit must be unchanged.
        QCOMPARE(int(fresh->GetSirenOptions()), int(options | SlotEnableMask(3)));
    }

    void sirenDialogMenuAndDoubleClick() {
        SimUnit unit("KMQ");
        QVERIFY(unit.ready);
        CSirenToneDialog dialog(SetupOn(unit, messages, silent, 1));
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto closer = CloseOnExit(dialog);
            CToneListBox* list = dialog.ToneList();
            // A double-click without a selection only says so.
            list->setCurrentRow(-1);
            // The signal is emitted directly because a real double-click on a row would select it
            // first, and the case without a selection could not be reached.
            emit list->testRequested();
            QCOMPARE(messages.Texts(),
                     std::vector<std::string>{"You must select a sound before testing."});
            // Right button on row 4: it is selected and the menu sets the chosen slot.
            QTimer chooser;
            int chosen = 0;
            connect(&chooser, &QTimer::timeout, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (menu == nullptr)
                    return;
                chosen = menu->actions().size();
                // The menu has six actions, one for each slot, so index 5 sets slot 6. Row 4 is
                // tone 5, and numbers below 10 are padded with a blank, as in " 5: Lazer
                // Torpedos".
                menu->actions().at(5)->trigger();
                menu->close();
            });
            chooser.start(10);
            QTest::mousePress(list->viewport(), Qt::RightButton, {}, RowPoint(list, 4));
            QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, RowPoint(list, 4));
            chooser.stop();
            QCOMPARE(chosen, 6);
            QCOMPARE(list->currentRow(), 4);
            QCOMPARE(Text(&dialog, "slotText6"), QString(" 5: Lazer Torpedos"));
            // A double-click on a tone plays it alone through the siren.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 7));
            // Row 7 is tone 8. It goes into the first place and the other five are 0, so none of
            // the dialog's six slots is heard.
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 7));
            QCOMPARE(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->tones; }),
                     (std::array<uint8_t, 6>{8, 0, 0, 0, 0, 0}));
            // The answer is queued before the click that raises the question. Stop comes first
            // because OK is disabled during a test, and the refused save leaves the dialog open.
            messages.Answer(MbAnswer::Cancel);  // "OK to save current settings?" -> stay
            Click(&dialog, "stopButton");
            Click(&dialog, "c1");
            QVERIFY(dialog.isVisible());
            Click(&dialog, "c2");
        });
        QCOMPARE(dialog.exec(), int(CFormDialog::kIdCancel));
        QVERIFY(driver.Done());
        // Cancel put the opening tones back.
        auto fresh = CreateEEPROMClass(1, unit.services);
        const std::vector<uint16_t> words = unit.Words();
        std::copy(words.begin(), words.end(), fresh->GetWordPtr(0, false));
        // Compared with the tones the dialog opened with, so the change made to slot 6 through the
        // menu must not be left in the unit.
        QVERIFY(fresh->GetSirenTones() == dialog.Logic().OpeningTones());
    }

    void sirenDialogKeepsChangesWhenTheUnitDoesNotTakeThem() {
        SimUnit unit("KBQ");
        QVERIFY(unit.ready);
        CSirenToneDialog dialog(SetupOn(unit, messages, silent, 118));
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto closer = CloseOnExit(dialog);
            // System type 118 shows no enable boxes.
            QVERIFY(Named<QCheckBox>(&dialog, "enableBox1")->isHidden());
            CToneListBox* list = dialog.ToneList();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 0));
            Click(&dialog, "setButton1");
            // The link fails only now, after the dialog has opened normally, so it is the save
            // alone that meets the dead cable.
            unit.link.failing = true;
            Click(&dialog, "c1");
            QVERIFY(dialog.isVisible());
            // The failed save must not throw the edit away: row 0, tone 1, is still shown in slot
            // 1. Once the link works again, the same OK button saves it and closes the dialog.
            QCOMPARE(Text(&dialog, "slotText1"), QString(" 1: Flying Saucer"));
            QVERIFY(NotProgrammedWithoutAnswer(messages.Texts().back()));
            unit.link.failing = false;
            Click(&dialog, "c1");
        });
        QCOMPARE(dialog.exec(), int(CFormDialog::kIdOk));
        QCOMPARE(unit.eeprom->GetSirenTones()[0], 1);
    }

    // Offline, the tones play through the computer's sound: from the files the build wrote,
    // on the playback thread, until stopped. Without an audio device nothing is heard and
    // nothing is said.
    void sirenDialogOfflineThroughTheComputersSound() {
        // No simulated unit here, so the services are put together by hand. They are declared
        // before the dialog, which keeps pointers to them. The clock is shared with the playback
        // thread.
        OfflineUnitLink offline;
        VirtualClock clock;
        MemoryServices services;
        services.link = &offline;
        services.clock = &clock;
        services.messages = &messages;
        auto eeprom = CreateEEPROMClass(24, services);
        // Six different tones.
        eeprom->SetSirenTones({1, 2, 3, 4, 5, 6});
        SirenToneSetup setup;
        setup.eeprom = eeprom.get();
        setup.link = &offline;
        setup.messages = &messages;
        // Unlike in SetupOn, the setup's sound is left unset and the folder is a real one, so the
        // dialog takes the path through the computer's sound.
        setup.offline = true;
        setup.systemType = 24;
        setup.clock = &clock;
        setup.soundFolder = ORVEL_SOUND_DIR;
        CSirenToneDialog dialog(setup);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto closer = CloseOnExit(dialog);
            Click(&dialog, "testAllButton");
            // Time passes for the playback thread: several tones' worth.
            for (int i = 0; i < 20; ++i) {
                // The clock may move only when the playback thread is already waiting on it; an
                // advance made earlier would not count for that wait. Twenty rounds of 500 ms give
                // 10000 ms of virtual time with hardly any real waiting.
                QVERIFY(clock.WaitForWaiters(1));
                clock.Advance(500);
            }
            Click(&dialog, "stopButton");
            // Stop has to bring the dialog back to its idle state even though the tones came from
            // another thread.
            QVERIFY(Named<QPushButton>(&dialog, "testAllButton")->isEnabled());
            Click(&dialog, "c2");
        });
        QCOMPARE(dialog.exec(), int(CFormDialog::kIdCancel));
        QVERIFY(driver.Done());
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void lightSensorSavesOnlyAfterYes() {
        SimUnit unit("KMQ");
        QVERIFY(unit.ready);
        // The whole memory is kept, so the check after the refused questions covers every word and
        // not just the ones edited here.
        const std::vector<uint16_t> before = unit.Words();
        CLightSensorDialog dialog(unit.eeprom.get(), &unit.link, false, messages);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto closer = CloseOnExit(dialog);
            auto* darker = Named<QRadioButton>(&dialog, "c1045");
            auto* slider = Named<QSlider>(&dialog, "c1129");
            // The choice comes first: the slider is checked to be enabled after it and is then
            // moved by key.
            Click(darker);
            QVERIFY(slider->isEnabled());
            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_Right);
            // The slider runs against the displayed value: at position 60 the label must read 140.
            // Key Right therefore lowers the number.
            const int value = 200 - slider->value();
            QCOMPARE(Text(&dialog, "c1482"), QString::number(value));
            Named<QSpinBox>(&dialog, "c1038")->setValue(77);
            // No to either question keeps the dialog open and the unit untouched; Enter and
            // Escape ask the same questions.
            messages.Answer(MbAnswer::No);
            Click(&dialog, "c1136");
            messages.Answer(MbAnswer::No);
            QTest::keyClick(&dialog, Qt::Key_Escape);
            messages.Answer(MbAnswer::No);
            QTest::keyClick(slider, Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            QVERIFY(unit.Words() == before);
            messages.Answer(MbAnswer::Yes);
            Click(&dialog, "c1136");
        });
        QCOMPARE(dialog.exec(), int(CFormDialog::kIdOk));
        // The outer parentheses keep the commas of the list from being read as further arguments
        // of the QCOMPARE macro.
        QCOMPARE(messages.Texts(), (std::vector<std::string>{
                                       "Do you want to save changes?",
                                       "Do you want to exit without saving?",
                                       "Do you want to save changes?",
                                       "Do you want to save changes?"}));
        // The 77 from the spin box is stored in the high byte of word 59.
        QCOMPARE(UnitWord(unit, 59) >> 8, 77);
        const int darkerValue = dialog.Logic().m_values[2];
        // The value chosen for the darker setting appears twice: in the low byte of word 53 and in
        // the high byte of word 64. The other halves of these words are left out of the
        // comparison.
        QCOMPARE(UnitWord(unit, 53) & 0xFF, darkerValue);
        QCOMPARE(UnitWord(unit, 64) >> 8, darkerValue);  // the unit took the darker threshold
    }

    void lightSensorFailedSaveStaysOpen() {
        SimUnit unit("KMQ");
        QVERIFY(unit.ready);
        CLightSensorDialog dialog(unit.eeprom.get(), &unit.link, false, messages);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto closer = CloseOnExit(dialog);
            // Set after the dialog has loaded, so only the save fails. The Yes queued before it
            // agrees to save; the second Yes lets c1137 close the dialog without a save.
            unit.link.failing = true;
            messages.Answer(MbAnswer::Yes);
            Click(&dialog, "c1136");
            QVERIFY(dialog.isVisible());
            QVERIFY(NotProgrammedWithoutAnswer(messages.Texts().back()));
            messages.Answer(MbAnswer::Yes);
            Click(&dialog, "c1137");
        });
        QCOMPARE(dialog.exec(), int(CFormDialog::kIdCancel));
    }

    void proximityLevelsAndZonesFollowTheUnit() {
        SimUnit unit("KMQ");
        QVERIFY(unit.ready);
        unit.Sim([](sim::SimBus& bus) {
            // Word 66 holds both levels, warning in the high byte and alarm in the low byte, each
            // one less than the number shown: 0x1F is 31 and reads 32, 0x05 reads 6.
            bus.MemoryOf(NODE_CONTROL_UNIT)->SetWord(66, 0x1F05);
            bus.GetVehicle().fieldSignal = 27;
            // Only a result for Sim to hand back; nothing reads it.
            return 0;
        });
        CProximityDialog dialog(unit.eeprom.get(), &unit.link);
        ModalDriver driver;
        driver.Then([&](QWidget*) {
            auto closer = CloseOnExit(dialog);
            QCOMPARE(Text(&dialog, "c1807"), QString("32"));
            QCOMPARE(Text(&dialog, "c1808"), QString("6"));
            // At 32 the warning level can't be raised any further, so its increase button is
            // disabled. One step down, below, enables it again.
            QVERIFY(!Named<QPushButton>(&dialog, "c1810")->isEnabled());
            QCOMPARE(Named<QProgressBar>(&dialog, "c1814")->value(), 5);
            Click(&dialog, "c1812");  // Alarm INCREASE>>
            QCOMPARE(Text(&dialog, "c1808"), QString("7"));
            // Each click writes the word to the unit at once, without OK. The alarm step changes
            // only the low byte, 0x05 to 0x06, and the warning step only the high byte, 0x1F to
            // 0x1E.
            QCOMPARE(UnitWord(unit, 66), 0x1F06);
            Click(&dialog, "c1809");  // Warning <<DECREASE
            QVERIFY(Named<QPushButton>(&dialog, "c1810")->isEnabled());
            QCOMPARE(UnitWord(unit, 66), 0x1E06);
            // The signal set in the simulator reaches the label some time after the dialog has
            // opened, so the event loop is run until it shows, for at most five seconds.
            QTRY_COMPARE_WITH_TIMEOUT(Text(&dialog, "c2126"), QString("5"), 5000);
            QVERIFY(Named<QLabel>(&dialog, "c1816")->property("triggered").toBool());
            QVERIFY(!Named<QLabel>(&dialog, "c1816")->pixmap().isNull());
            // Cleared just before the closing click, so that the command looked for after exec()
            // can only have been sent while the dialog was being left.
            unit.link.log.clear();
            Click(&dialog, "c1135");
        });
        dialog.exec();
        QVERIFY(driver.Done());
        QVERIFY(unit.link.Sent(NODE_CONTROL_UNIT, {0x3B, dialog.Logic().m_nExitCommand}));
    }

    void voiceScreenProgramsAndTestsTheModule() {
        SimUnit unit("MBQ");
        QVERIFY(unit.ready);
        unit.Sim([](sim::SimBus& bus) {
            // Words 2 to 5 and 7 are zero here, unlike in the memory object that the view edits;
            // this shows below whether programming writes them too.
            bus.MemoryOf(NODE_VOICE)->Load({0x0035, 0x0001, 0, 0, 0, 0, 0x00B7, 0});
            return 0;
        });
        ScreenContext context;
        context.messages = &messages;
        CVoxtelView view(context, unit.voice.get(), &unit.link);
        // Called by hand, since the view stands alone here without a frame around it.
        view.OnInitialUpdate();
        QCOMPARE(Text(view.Form(), "word0"), QString("0035"));
        QCOMPARE(Text(view.Form(), "levelText"), QString("3"));
        QCOMPARE(Named<QSlider>(view.Form(), "c1906")->value(), 1);
        QCOMPARE(Named<QSlider>(view.Form(), "c1907")->value(), 2);
        QCOMPARE(Named<QSlider>(view.Form(), "c1449")->value(), 15);
        QVERIFY(Named<QRadioButton>(view.Form(), "choice1")->isChecked());
        // The list of messages is usable only while the test selection is a message, which it is
        // not at the start.
        QVERIFY(!Named<QListWidget>(view.Form(), "messageList")->isEnabled());

        Click(view.Form(), "c1913_up");
        QCOMPARE(Text(view.Form(), "levelText"), QString("4"));
        Named<QSlider>(view.Form(), "c1906")->setValue(3);
        Click(view.Form(), "choice2");
        Click(view.Form(), "c1573");
        QVERIFY(view.m_bSaved);
        // The level step turns word 0 from 0x0035 into 0x0040 and the second choice turns word 1
        // from 1 into 2. The words that were zero now hold 0x2222 to 0x5555 and 0x7777, so all
        // eight words are written and not only the edited ones.
        QVERIFY(unit.Words(NODE_VOICE) == (std::vector<uint16_t>{0x0040, 0x0002, 0x2222, 0x3333,
                                                                 0x4444, 0x5555, 0x00BD, 0x7777}));
        QCOMPARE(Text(view.Form(), "word6"), QString("00BD"));

        Click(view.Form(), "c1904");  // test selection 6: a message
        auto* list = Named<QListWidget>(view.Form(), "messageList");
        QVERIFY(list->isEnabled());
        QVERIFY(!Named<QSlider>(view.Form(), "c1449")->isEnabled());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 3));
        Click(view.Form(), "c1892");
        // Messages count from 1, so row 3 plays message 4.
        QCOMPARE(unit.Sim([](sim::SimBus& bus) { return bus.Voice()->lastMessage; }), 4);
        Click(view.Form(), "c1902");  // test selection 4: the sound slider
        // The slider and the list exclude each other: selecting the sound test enables the slider,
        // which the message test had disabled.
        QVERIFY(Named<QSlider>(view.Form(), "c1449")->isEnabled());
        Named<QSlider>(view.Form(), "c1449")->setValue(0);
        Click(view.Form(), "c1892");
        QCOMPARE(unit.Sim([](sim::SimBus& bus) { return bus.Siren()->mode; }), 0xFF);

        unit.link.failing = true;
        Click(view.Form(), "c1573");
        // Compared whole: this screen reports the bare text, without the list of unanswered words
        // that the dialogs add to it.
        QCOMPARE(messages.Texts().back(), std::string(COrvelUserView::kNotProgrammed));
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_modules_test screenshots
    void screenshots() {
        if (PictureFolder().isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        // A failed picture leaves only this lambda, so the step that called it still goes on to
        // close its dialog.
        auto save = [&](QWidget& widget, const QString& name) {
            QVERIFY(SaveDialogPicture(&widget, name));
        };
        // One unit serves all three dialogs, one after the other, so whatever one of them wrote
        // would be seen by the next. The first two are left without saving.
        SimUnit unit("KMQ");
        QVERIFY(unit.ready);
        {
            CSirenToneDialog dialog(SetupOn(unit, messages, silent, 1));
            ModalDriver driver;
            driver.Then([&](QWidget*) {
                auto closer = CloseOnExit(dialog);
                CToneListBox* list = dialog.ToneList();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, 11));
                // The picture has to be taken inside the step, while exec() keeps the dialog open;
                // the reject() after it lets exec() return.
                save(dialog, "modules-siren-tones.png");
                dialog.reject();
            });
            dialog.exec();
        }
        {
            CLightSensorDialog dialog(unit.eeprom.get(), &unit.link, false, messages);
            ModalDriver driver;
            driver.Then([&](QWidget*) {
                auto closer = CloseOnExit(dialog);
                save(dialog, "monitor-light-sensor.png");
                dialog.done(CFormDialog::kIdCancel);
            });
            dialog.exec();
        }
        {
            unit.Sim([](sim::SimBus& bus) {
                // By the same encoding as in the proximity test, the levels read 21 for the
                // warning and 6 for the alarm.
                bus.MemoryOf(NODE_CONTROL_UNIT)->SetWord(66, 0x1405);
                bus.GetVehicle().fieldSignal = 14;  // the warning zone only
                return 0;
            });
            CProximityDialog dialog(unit.eeprom.get(), &unit.link);
            ModalDriver driver;
            driver.Then([&](QWidget*) {
                auto closer = CloseOnExit(dialog);
                // Waits for the signal to reach the label, so the picture doesn't show the dialog
                // before its first reading.
                QTRY_COMPARE_WITH_TIMEOUT(Text(&dialog, "c2126"), QString("4"), 5000);
                save(dialog, "modules-proximity.png");
                dialog.reject();
            });
            dialog.exec();
        }
    }
};

ORVEL_GUI_TEST_MAIN(ModuleViewsTest)
#include "ModuleViewsTest.moc"

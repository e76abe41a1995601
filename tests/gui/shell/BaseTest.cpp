// The shared base of the screens: form loading, control lookup, the shared controls, the
// form-view base's saving contract, the valet-code prompt and the communication-lost prompt.

#include <QGroupBox>
#include <QLineEdit>
#include <QSignalSpy>

#include "Controls.h"
#include "FormLoader.h"
#include "GuiTesting.h"
#include "IdCodeDialog.h"
#include "OrvelUserView.h"
#include "ResourceLibraries.h"

using namespace orvel;
using orvel::testing::ClickControl;
using orvel::testing::ModalDriver;
using orvel::testing::TypeCodes;

namespace {

// A screen whose programming succeeds or fails as the test says.
class FakeScreen : public COrvelUserView {
public:
    // Form 9001 supplies the real buttons and controls; just the programming of the unit is
    // replaced.
    explicit FakeScreen(const ScreenContext& context) : COrvelUserView(context, 9001) {}
    // Counts each call, successful or not, so a test can also prove that a button did not try to
    // program.
    bool ProgramUnit() override {
        ++programmed;
        return succeed;
    }
    bool succeed = true;
    int programmed = 0;
};

// Stands in for the main window. Closing is merely counted, so the Exit path can be tested without
// ending the test program, and the title and command notifications are ignored.
class FakeFrame : public ShellFrame {
public:
    void SetArmedLock(bool armed) override { armedLock = armed; }
    bool ArmedLock() const override { return armedLock; }
    void SetTitleSuffix(const QString&) override {}
    void CommandStateChanged() override {}
    void StopLinkTimerAndClose() override { ++closes; }
    bool armedLock = false;
    int closes = 0;
};

}  // namespace

class BaseTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;
    ScreenContext context;
    FakeFrame frame;

private slots:
    // Runs before each test function and each data row. Messages left over from the previous one
    // are drained and the context is rebuilt around the fixture's own members. The frame is not
    // reset, so its close count carries over from one test to the next.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
        context = ScreenContext{};
        context.messages = &messages;
        context.frame = &frame;
    }
    // Runs after a failed test too, so the global message target does not keep pointing at this
    // fixture.
    void cleanup() { SetMessages(nullptr); }

    void formsLoadOnlyFromResources() {
        // The form is loaded without a parent, so no other widget would delete it and the
        // unique_ptr has to.
        std::unique_ptr<QWidget> home(FormLoader::LoadForm(4001, nullptr));
        QVERIFY(home);
        QVERIFY(FindControl<QLabel>(home.get(), 2078));
        QVERIFY(messages.Texts().empty());

        // Both refusals return null and show one message each: first a form number that has no
        // resource, then an ordinary file path, which is turned down even though such a file may
        // exist.
        QVERIFY(!FormLoader::LoadForm(4999, nullptr));
        QVERIFY(!FormLoader::LoadResource("/etc/passwd", nullptr));
        const auto shown = messages.TakeShown();
        QCOMPARE(shown.size(), size_t(2));
        // A find() result of 0 means that the message starts with this text, so the loader may add
        // a reason after it.
        QVERIFY(shown[0].text.find("Cannot load form :/forms/4999.ui") == 0);
        QVERIFY(shown[1].text.find("not a resource of the program") != std::string::npos);
    }

    void missingOrMistypedControlIsReportedOnce() {
        std::unique_ptr<QWidget> form(FormLoader::LoadForm(9001, nullptr));
        // Control 1704 is found here under its real type; the last lookup asks for the same
        // control as a QLineEdit and gets null.
        QVERIFY(FindControl<CLampLabel>(form.get(), 1704));
        QVERIFY(!FindControl<QLabel>(form.get(), 4242));
        // The repeated lookup still returns null but adds no message, so the three failing lookups
        // leave two texts.
        QVERIFY(!FindControl<QLabel>(form.get(), 4242));
        QVERIFY(!FindControl<QLineEdit>(form.get(), 1704));
        QCOMPARE(messages.Texts(),
                 (std::vector<std::string>{"Control 4242 is missing from Form9001",
                                           "Control 1704 of Form9001 is a orvel::CLampLabel, not a "
                                           "QLineEdit"}));
    }

    void formsLibraryFollowsResolution_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("library");
        // The rows fix the boundary: 101 dpi already takes the LO library, while 100 dpi still
        // takes the HI one.
        QTest::newRow("120 dpi") << 120 << "OrvelResLOForms.rcc";
        QTest::newRow("101 dpi") << 101 << "OrvelResLOForms.rcc";
        QTest::newRow("100 dpi") << 100 << "OrvelResHIForms.rcc";
        QTest::newRow("96 dpi") << 96 << "OrvelResHIForms.rcc";
    }
    void formsLibraryFollowsResolution() {
        QFETCH(int, dpi);
        QFETCH(QString, library);
        QCOMPARE(QString(ResourceLibraries::FormsLibraryFor(dpi)), library);
    }

    void lampAndTextLabelColours() {
        CLampLabel lamp;
        // The colour is read before the first On(), as Off() must bring back exactly this one.
        const QColor face = lamp.BkColor();
        lamp.On();
        QVERIFY(lamp.IsOn());
        QCOMPARE(lamp.palette().color(QPalette::Window), QColor(255, 0, 0));
        lamp.Off();
        QCOMPARE(lamp.palette().color(QPalette::Window), face);

        CTextLabel label;
        label.SetBold(true);
        label.SetFontName("Arial");
        label.SetFontSize(18);
        label.SetText(42);
        label.SetBkColor(Qt::red);
        QCOMPARE(label.text(), QString("42"));
        QCOMPARE(label.font().weight(), int(QFont::Bold));
        // The size is taken as pixels, not points, so the text keeps its height whatever the
        // screen resolution.
        QCOMPARE(label.font().pixelSize(), 18);
        QCOMPARE(label.palette().color(QPalette::Window), QColor(Qt::red));
    }

    void twoStateButtonReportsMisuseOnce() {
        // Setup() is never called on this button, so both calls find no picture control, yet the
        // pair yields a single message carrying the button's text.
        CTwoStateButton unset;
        unset.setText("Horn");
        unset.ShowOn();
        unset.ShowOff();
        QLabel picture;
        CTwoStateButton noOnPicture;
        noOnPicture.setText("Lights");
        // A null "on" bitmap is not reported by Setup() or by ShowOff(), which works and gives
        // state 0. The first ShowOn() reports it and the second stays quiet.
        noOnPicture.Setup(QPixmap(), LoadBitmap(155), &picture);
        noOnPicture.ShowOff();
        QCOMPARE(noOnPicture.ShownState(), 0);
        noOnPicture.ShowOn();
        noOnPicture.ShowOn();
        CTwoStateButton withoutPicture;
        // Passing a null picture control to Setup() is accepted: ShowOn() then adds no message,
        // unlike on the button that was never set up.
        withoutPicture.Setup(LoadBitmap(154), LoadBitmap(155), nullptr);
        withoutPicture.ShowOn();
        QCOMPARE(messages.Texts(),
                 (std::vector<std::string>{"CStatic control not initialized for Horn",
                                           "On bitmap not initialized for Lights"}));
    }

    // Each row gives the clicked button, the result of ProgramUnit() and the expected outcome.
    // Button 1573 programs and stays open, 1418 programs and closes on success, and 1572 closes
    // without programming, so its succeed value plays no part.
    void programButtonsMarkSavedOnlyWhenProgrammed_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("warned");
        QTest::newRow("program ok") << 1573 << true << true << false << false;
        QTest::newRow("program fails") << 1573 << false << false << false << true;
        QTest::newRow("program+close ok") << 1418 << true << true << true << false;
        QTest::newRow("program+close fails") << 1418 << false << false << false << true;
        QTest::newRow("close drops changes") << 1572 << false << true << true << false;
    }
    void programButtonsMarkSavedOnlyWhenProgrammed() {
        QFETCH(int, button);
        QFETCH(bool, succeed);
        QFETCH(bool, saved);
        QFETCH(bool, closes);
        QFETCH(bool, warned);
        FakeScreen screen(context);
        screen.OnInitialUpdate();
        screen.succeed = succeed;
        // The screen asks to be closed through a signal, so the spy must be connected before the
        // click.
        QSignalSpy closeSpy(&screen, &COrvelUserView::closeRequested);
        ClickControl(screen.Form(), button);
        QCOMPARE(screen.m_bSaved, saved);
        QCOMPARE(closeSpy.count(), closes ? 1 : 0);
        // Button 1572 must not reach the unit; the other two try exactly once, with no silent
        // retry after a failure.
        QCOMPARE(screen.programmed, button == 1572 ? 0 : 1);
        const auto shown = messages.TakeShown();
        QCOMPARE(shown.size(), size_t(warned ? 1 : 0));
        if (warned) {
            QCOMPARE(QString::fromStdString(shown[0].text),
                     QString("The control unit was not programmed.\nCheck the cable and try "
                             "again."));
            QVERIFY(shown[0].icon == MbIcon::Exclamation);
        }
    }

    void initialUpdateLoadsPicturesAndHeavierGroupFont() {
        FakeScreen screen(context);
        screen.OnInitialUpdate();
        QVERIFY(!screen.OnBitmap().isNull());
        QVERIFY(!screen.OffBitmap().isNull());
        // Integer arithmetic on the application's weight: a weight of 400 gives 400 * 151 / 100 =
        // 604.
        QCOMPARE(screen.GroupBoxFont().weight(), QApplication::font().weight() * 151 / 100);
        // A group box added later gets the font at the next paint.
        auto* late = new QGroupBox("late", screen.Form());
        screen.resize(300, 300);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // repaint() paints at once instead of queuing an update, so the late group box has its
        // font before the comparison.
        screen.repaint();
        QCOMPARE(late->font().weight(), screen.GroupBoxFont().weight());
        QVERIFY(messages.Texts().empty());
    }

    // Every row starts from the code " 987" with the screen marked saved. An accepted entry
    // replaces the code and clears the mark; a rejected one leaves both as they were.
    void valetCodePrompt_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("message");
        // Codes are stored right-aligned in four characters, so "12" becomes two spaces and "12",
        // while a four-digit code fills the field.
        QTest::newRow("12 padded") << "12"
                                   << "12"
                                   << "  12" << false << "";
        QTest::newRow("four digits") << "4321"
                                     << "4321"
                                     << "4321" << false << "";
        QTest::newRow("differs") << "12"
                                 << "13"
                                 << " 987" << true
                                 << "New ID must match Confirm ID.\nID Code was not changed.";
        QTest::newRow("leading zero")
            << "012"
            << "012"
            << " 987" << true << "Code cannot have leading 0.\nID Code was not changed.";
        // An empty confirmation also keeps the old code, but without the mismatch message that
        // "12" against "13" gets.
        QTest::newRow("confirm empty") << "12"
                                       << ""
                                       << " 987" << true << "";
        // The entry box drops the letter, so "1a2" becomes "12" and matches the confirmation.
        QTest::newRow("letters ignored") << "1a2"
                                         << "12"
                                         << "  12" << false << "";
    }
    void valetCodePrompt() {
        QFETCH(QString, entry);
        QFETCH(QString, confirm);
        QFETCH(QString, code);
        QFETCH(bool, saved);
        QFETCH(QString, message);
        FakeScreen screen(context);
        screen.m_sValetCode = " 987";
        // Starting from true makes a change visible: the flag turns false only if the new code was
        // taken over.
        screen.m_bSaved = true;
        QString shownCurrent;
        ModalDriver driver;
        // The step runs inside the modal loop of EnterValetCode(), so it is registered first. It
        // copies the label's text because the dialog may be gone after the call.
        driver.Then([&](QWidget* modal) {
            shownCurrent = modal->findChild<QLabel*>("c1664")->text();
            QCOMPARE(modal->windowTitle(), QString("Enter Valet Code"));
            TypeCodes(entry, confirm)(modal);
        });
        screen.EnterValetCode();
        QVERIFY(driver.Done());
        // The prompt shows the current code without its padding.
        QCOMPARE(shownCurrent, QString("987"));
        QCOMPARE(screen.m_sValetCode, code);
        QCOMPARE(screen.m_bSaved, saved);
        const auto texts = messages.Texts();
        QCOMPARE(texts.size(), size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty())
            QCOMPARE(QString::fromStdString(texts[0]), message);
    }

    void enterInNewCodeBoxMovesToConfirmation() {
        CIdCodeDlg dialog("Must enter valet code");
        bool stillOpen = false;
        QWidget* focused = nullptr;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* entry = modal->findChild<QLineEdit*>("c1252");
            auto* confirm = modal->findChild<QLineEdit*>("c1253");
            // Puts in an old confirmation so that the later check can tell that Enter in the first
            // box clears the second.
            confirm->setText("99");
            QTest::keyClicks(entry, "123");
            // The first Enter must move the focus instead of pressing the default button.
            // Visibility and focus are noted right away, since the second Enter closes the dialog.
            QTest::keyClick(entry, Qt::Key_Return);
            stillOpen = modal->isVisible();
            focused = QApplication::focusWidget();
            QVERIFY(confirm->text().isEmpty());
            QTest::keyClicks(confirm, "123");
            QTest::keyClick(confirm, Qt::Key_Return);  // the default button: OK
        });
        QCOMPARE(dialog.exec(), int(CFormDialog::kIdOk));
        QVERIFY(stillOpen);
        QCOMPARE(focused ? focused->objectName() : QString(), QString("c1253"));
        QCOMPARE(dialog.m_strNew, QString("123"));
        QCOMPARE(dialog.m_strConfirm, QString("123"));
        // Equal codes without a leading zero pass the check that runs after the dialog has closed.
        QVERIFY(dialog.CheckEntry(messages));
    }

    // The prompt is opened twice, one after the other, and the driver holds one step for each.
    // Retry closes the first and leaves the close count at 0; the next loss can prompt again, and
    // Exit there raises the count to 1.
    void communicationLostPromptShowsOnceAndExitEndsProgram() {
        FakeScreen screen(context);
        int nestedShown = 0;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QString("Communication LOST"));
            // The next timer tick of the screen must not stack a second prompt.
            screen.OnCommunicationLost();
            nestedShown = QApplication::topLevelWidgets().count(modal);
            ClickControl(modal, 1);  // Retry
        });
        driver.Then([&](QWidget* modal) { ClickControl(modal, 2); });  // Exit
        screen.OnCommunicationLost();
        QCOMPARE(frame.closes, 0);
        screen.OnCommunicationLost();
        QVERIFY(driver.Done());
        QCOMPARE(driver.Handled(), 2);
        QCOMPARE(nestedShown, 1);
        QCOMPARE(frame.closes, 1);
    }
};

ORVEL_GUI_TEST_MAIN(BaseTest)
#include "BaseTest.moc"

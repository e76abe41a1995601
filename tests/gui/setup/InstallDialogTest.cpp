/*
 * Drives the setup dialog as a user would and checks its effects on a test root directory and in a
 * recorded log. The tests build a fresh Rig, click controls by their numeric ids, and then look at
 * the files under the root, the state label and the result of the dialog. Boxes and menus that
 * open in a nested event loop are handled by steps registered before the action that opens them,
 * because control returns to the test only once they are closed. The same ids run through all of
 * it: 1 and 2 close the dialog, 1000 installs, 1001 uninstalls and 1002 is the state label.
 */
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "DriverSetup.h"
#include "GuiTesting.h"
#include "InstallDlg.h"
#include "SetupTesting.h"

using namespace orvel;
using namespace orvel::setup;

namespace {

// Members are constructed in declaration order and destroyed in reverse, so setup gets a finished
// root, control and log, and dialog gets a finished setup. Moving a member above one it uses would
// break this.
struct Rig {
    testing::Root root;
    testing::RecordingControl control;
    RecordingLog log;
    CDriverSetup setup{root.path, control, log};
    CInstallDlg dialog{setup, "/usr/sbin"};
};

// Runs step on the next pop-up menu (context menus are pop-ups, not modal dialogs).
void OnNextPopup(std::function<void(QMenu*)> step) {
    // The function returns before the menu opens, so the timer lives on the heap and deletes
    // itself after the first pop-up it finds.
    auto* timer = new QTimer;
    // The step is captured by value because the parameter is gone when the timer fires. The timer
    // stops before the step runs, so a tick delivered during the step cannot run it twice.
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            step(menu);
        }
    });
    timer->start(20);
}

// A step that checks the About box and closes it with OK.
testing::ModalDriver::Step CloseAbout(bool& seen) {
    // The flag is captured by reference and must outlive the driver's step. It is set last: a
    // failed check returns from the lambda early and leaves it false, which the caller then
    // notices.
    return [&seen](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QString("About LorvanInstall"));
        bool version = false;
        for (QLabel* label : modal->findChildren<QLabel*>())
            version |= label->text() == "LorvanInstall Version 1.0.1.0";
        QVERIFY(version);
        testing::ClickControl(modal, 1);
        seen = true;
    };
}

}  // namespace

class InstallDialogTest : public QObject {
    Q_OBJECT
private slots:
    void templateHasTheFourButtonsInAColumnOnTheRight() {
        Rig rig;
        QCOMPARE(rig.dialog.windowTitle(), QString("LorvanInstall"));
        QVERIFY(!rig.dialog.windowIcon().isNull());
        const std::pair<int, QString> buttons[] = {
            {1, "OK"}, {2, "Cancel"}, {1000, "Install"}, {1001, "Uninstall"}};
        // -1 lets a first button at the very top pass the order check, and in x it means that no
        // column has been fixed yet.
        int lastY = -1;
        int x = -1;
        for (const auto& [id, text] : buttons) {
            auto* button = rig.dialog.findChild<QPushButton*>(QString("c%1").arg(id));
            QVERIFY2(button, qPrintable(text));
            QCOMPARE(button->text(), text);
            // bottom() is the last pixel row inside the button, so a button at 10 with height 20
            // ends at 29 and the next must start at 30 or lower down.
            QVERIFY(button->geometry().top() > lastY);
            QVERIFY(x < 0 || button->x() == x);
            QVERIFY(button->geometry().right() < rig.dialog.width());
            // The column must start in the last quarter: in a dialog 480 wide, beyond x = 360.
            QVERIFY(button->x() > rig.dialog.width() * 3 / 4);
            QVERIFY(button->width() >= button->sizeHint().width());
            lastY = button->geometry().bottom();
            x = button->x();
        }
        QVERIFY(rig.dialog.findChild<QPushButton*>("c1")->isDefault());
        // 320 x 200 dialog units: the width is about 1.6 times the height with any font.
        const double ratio = double(rig.dialog.width()) / rig.dialog.height();
        QVERIFY2(ratio > 1.2 && ratio < 2.0, qPrintable(QString::number(ratio)));
    }

    void installAndUninstallActQuietlyAndKeepTheDialogOpen() {
        Rig rig;
        // show() rather than exec() keeps the dialog from being the modal widget itself, so a null
        // activeModalWidget() below means that no message box is open.
        rig.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        auto* state = rig.dialog.findChild<QLabel*>("c1002");
        // "is registered" is not contained in "is not registered", so the two searches tell the
        // states apart.
        QVERIFY(state->text().contains("is not registered"));

        testing::ClickControl(&rig.dialog, 1000);
        QVERIFY(rig.root.Exists(testing::kUnit));
        // The directory is the one given to the dialog in Rig, and the trailing space makes sure
        // the program name ends there.
        QVERIFY(rig.root.Read(testing::kUnit).find("ExecStart=/usr/sbin/lorvand ") !=
                std::string::npos);
        QVERIFY(rig.root.Exists(testing::kEventLogKeyFolder));
        QVERIFY(state->text().contains("is registered"));
        QVERIFY(rig.dialog.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        testing::ClickControl(&rig.dialog, 1000);  // already registered: nothing at all
        QVERIFY(rig.log.lines.back().find("already registered") != std::string::npos);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        testing::ClickControl(&rig.dialog, 1001);
        QVERIFY(!rig.root.Exists(testing::kUnit));
        QVERIFY(rig.root.Exists(testing::kEventLogKeyFolder));  // the keys stay
        QVERIFY(state->text().contains("is not registered"));
        testing::ClickControl(&rig.dialog, 1001);  // nothing to remove: still quiet
        QVERIFY(rig.dialog.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void okAndCancelClose_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << 1 << int(QDialog::Accepted);
        QTest::newRow("Cancel") << 2 << int(QDialog::Rejected);
    }
    void okAndCancelClose() {
        QFETCH(int, id);
        QFETCH(int, result);
        Rig rig;
        // The click is queued first and delivered once exec() runs its event loop; a direct click
        // would come before the loop exists.
        QTimer::singleShot(0, [&] { testing::ClickControl(&rig.dialog, id); });
        QCOMPARE(rig.dialog.exec(), result);
        QVERIFY(!rig.root.Exists(testing::kUnit));
    }

    void aboutBoxOpensFromTheCommandRangeTheMenuAndF1() {
        Rig rig;
        rig.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        // 16 and 31 are the two ends of the range that opens the box; 15 and 32 below are their
        // nearest neighbours outside it.
        for (int command : {16, 31}) {
            bool seen = false;
            testing::ModalDriver driver;
            driver.Then(CloseAbout(seen));
            rig.dialog.OnSysCommand(command);
            QVERIFY2(seen, qPrintable(QString::number(command)));
        }
        for (int command : {15, 32, 0xF060}) {
            rig.dialog.OnSysCommand(command);  // would block if it opened a box
            QVERIFY(rig.dialog.isVisible());
        }

        bool fromMenu = false;
        testing::ModalDriver driver;
        driver.Then(CloseAbout(fromMenu));
        OnNextPopup([](QMenu* menu) {
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().front()->text(), QString("&About LorvanInstall..."));
            QTest::mouseClick(menu, Qt::LeftButton, {},
                              menu->actionGeometry(menu->actions().front()).center());
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                                rig.dialog.mapToGlobal(QPoint(20, 20)));
        // sendEvent() is synchronous, so both the menu step and the About step have to be waiting
        // by now, and fromMenu can be checked as soon as it returns.
        QApplication::sendEvent(&rig.dialog, &event);
        QVERIFY(fromMenu);

        bool fromKey = false;
        testing::ModalDriver keyDriver;
        keyDriver.Then(CloseAbout(fromKey));
        rig.dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
        QTest::keyClick(&rig.dialog, Qt::Key_F1);
        QVERIFY(fromKey);
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_setup_test screenshots
    void screenshots() {
        // Without a picture folder the test is skipped rather than failed, so ordinary runs write
        // no files.
        if (testing::PictureFolder().isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        Rig rig;
        QVERIFY(testing::SaveDialogPicture(&rig.dialog, "setup-lorvaninstall.png"));
        CAboutDlg about(&rig.dialog);
        QVERIFY(testing::SaveDialogPicture(&about, "setup-lorvaninstall-about.png"));
    }
};

ORVEL_GUI_TEST_MAIN(InstallDialogTest)
#include "InstallDialogTest.moc"

// Every screen that the main frame opens, for every ECU type, in the real 800 x 600 main window
// at the default font: the screen fits without scrolling and its Program button is in view.
// Pictures of every case go to $ORVEL_FIT_PICTURES when that is set; the screenshots slot
// writes the shell's pictures for docs/ into $ORVEL_SCREENSHOT_DIR.

#include <QAbstractButton>
#include <QComboBox>
#include <QMdiArea>
#include <QScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>
#include <set>

#include "Controls.h"
#include "ProgressDialog.h"
#include "OrvelUserView.h"
#include "AllScreens.h"
#include "ShellFixture.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

struct ScreenCommandName {
    int id;
    const char* name;
};

constexpr ScreenCommandName kScreens[] = {
    {ID_INSTALLER_PROGRAMMING, "installer"}, {ID_USER_PROGRAMMING, "user"},
    {ID_INPUTS_OUTPUTS, "inputs"},           {ID_MONITOR_MODE, "monitor"},
    {ID_REMOTE_START, "remote-start"},       {ID_VOICE, "voice"},
    {ID_WINDOWS, "windows"},                 {ID_DIAGNOSTICS, "diagnostics"},
};

// Why a screen does not fit, or empty.
QString Misfit(CChildFrame& frame) {
    QStringList problems;
    // The frame's own scroll area and any inside the form (a fallback for large fonts).
    for (QScrollArea* scroller : frame.findChildren<QScrollArea*>()) {
        if (scroller->horizontalScrollBar()->isVisible())
            problems << QString("scrolls sideways (%1 px)").arg(scroller->horizontalScrollBar()->maximum());
        if (scroller->verticalScrollBar()->isVisible())
            problems << QString("scrolls down (%1 px)").arg(scroller->verticalScrollBar()->maximum());
    }
    for (int id : {COrvelUserView::kProgramButton, COrvelUserView::kProgramAndCloseButton,
                   COrvelUserView::kCloseButton}) {
        auto* button = frame.View()->findChild<QAbstractButton*>(ControlName(id));
        if (button == nullptr || !button->isVisible())
            continue;
        if (button->visibleRegion() != QRegion(button->rect())) {
            problems << QString("button %1 is cut off").arg(id);
        }
    }
    return problems.join(", ");
}

// Closes the screen that is open, dropping its changes.
void CloseOpenScreen(CMainFrame& frame) {
    if (CChildFrame* open = frame.OpenScreenFrame()) {
        if (COrvelUserView* form = open->FormView())
            form->m_bSaved = true;
    }
    frame.RunCommand(ID_HOME);
}

}  // namespace

class ScreensFitTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void everyScreenFitsTheWindow_data() {
        QTest::addColumn<QString>("key");
        // One system of every ECU type of the identification table.
        std::set<int> types;
        for (const CSystemEntry& entry : SystemTable().Entries()) {
            if (types.insert(entry.ecuType).second) {
                QTest::newRow(QString("%1 type %2").arg(QString::fromStdString(entry.key))
                                  .arg(entry.ecuType).toUtf8().constData())
                    << QString::fromStdString(entry.key);
            }
        }
    }
    void everyScreenFitsTheWindow() {
        QFETCH(QString, key);
        ShellFixture shell(false, key.toStdString(), messages, &AllScreens());
        shell.StartOffline();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        QCOMPARE(frame.size(), QSize(800, 600));
        const QString folder = qEnvironmentVariable("ORVEL_FIT_PICTURES");
        QStringList misfits;
        for (const ScreenCommandName& screen : kScreens) {
            if (!frame.IsEnabled(screen.id))
                continue;
            ModalDriver dismiss;  // a screen that asks something on opening is answered
            dismiss.Then([](QWidget* modal) { modal->close(); });
            frame.RunCommand(screen.id);
            CChildFrame* open = frame.OpenScreenFrame();
            QVERIFY2(open != nullptr, screen.name);
            QTest::qWait(20);  // layouts settle
            const QString misfit = Misfit(*open);
            if (!misfit.isEmpty())
                misfits << QString("%1: %2").arg(screen.name, misfit);
            if (!folder.isEmpty())
                frame.grab().save(QString("%1/fit-%2-%3.png").arg(folder, key, screen.name));
            if (COrvelUserView* form = open->FormView())
                form->m_bSaved = true;
            frame.RunCommand(ID_HOME);
            QTRY_VERIFY(frame.OpenScreenFrame() == nullptr);
        }
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join("; ")));
    }

    // With a large font a programming form scrolls its body, and its button row stays whole
    // in view below it.
    void largeFontScrollsTheBodyNotTheButtons() {
        const QFont usual = QApplication::font();
        QFont large = usual;
        large.setPointSizeF(usual.pointSizeF() * 1.6);
        QApplication::setFont(large);
        ShellFixture shell(false, "MBQ", messages, &AllScreens());
        shell.StartOffline();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        for (int command : {ID_INSTALLER_PROGRAMMING, ID_USER_PROGRAMMING}) {
            frame.RunCommand(command);
            CChildFrame* open = frame.OpenScreenFrame();
            QVERIFY(open != nullptr);
            QTest::qWait(20);
            auto* body = open->View()->findChild<QScrollArea*>("formScroller");
            QVERIFY(body != nullptr);
            QVERIFY(body->verticalScrollBar()->isVisible() ||
                    body->horizontalScrollBar()->isVisible());
            auto* program = open->View()->findChild<QAbstractButton*>("c1573");
            QVERIFY(program->isVisible());
            QCOMPARE(program->visibleRegion(), QRegion(program->rect()));
            const QString folder = qEnvironmentVariable("ORVEL_FIT_PICTURES");
            if (!folder.isEmpty())
                frame.grab().save(QString("%1/fit-large-font-%2.png").arg(folder).arg(command));
            open->FormView()->m_bSaved = true;
            frame.RunCommand(ID_HOME);
        }
        QApplication::setFont(usual);
    }

    // On the inputs screens of the Ostra family every caption stands beside its lamp: the rows
    // that a unit does not have go with their captions and leave no gap.
    void inputCaptionsStandBesideTheirLamps_data() {
        QTest::addColumn<QString>("key");
        for (const char* key : {"MBQ", "KHQ", "SHQ", "SNQ", "MGQ", "MDQ"})
            QTest::newRow(key) << QString(key);
    }
    void inputCaptionsStandBesideTheirLamps() {
        QFETCH(QString, key);
        ShellFixture shell(false, key.toStdString(), messages, &AllScreens());
        shell.StartOffline();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        frame.RunCommand(ID_INPUTS_OUTPUTS);
        QVERIFY(frame.OpenScreenFrame() != nullptr);
        QTest::qWait(20);
        QWidget* view = frame.OpenScreenFrame()->View();
        auto* group = view->findChild<QWidget*>("inputsGroup");
        QVERIFY(group != nullptr);
        // What shows inside the group's frame, wherever the form puts it.
        const QRect area(group->mapTo(view, QPoint(0, 0)), group->size());
        auto placeOf = [view](QWidget* widget) {
            return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size());
        };
        QList<QRect> lamps;
        QList<QLabel*> captions;
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(view) || !area.contains(placeOf(label)))
                continue;
            if (qobject_cast<CLampLabel*>(label))
                lamps << placeOf(label);
            else
                captions << label;
        }
        QVERIFY(lamps.size() >= 4);
        for (QLabel* caption : captions) {
            const QRect rect = placeOf(caption);
            const bool beside = std::any_of(lamps.begin(), lamps.end(), [&](const QRect& lamp) {
                return lamp.left() > rect.left() && lamp.top() <= rect.center().y() &&
                       lamp.bottom() >= rect.center().y();
            });
            QVERIFY2(beside, qPrintable(caption->text() + " has no lamp beside it"));
        }
        std::sort(lamps.begin(), lamps.end(),
                  [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        for (int i = 1; i < lamps.size(); ++i) {
            const int gap = lamps[i].top() - lamps[i - 1].bottom();
            QVERIFY2(gap < 16, qPrintable(QString("a gap of %1 px above the lamp at %2")
                                              .arg(gap)
                                              .arg(lamps[i].top())));
        }
    }

    // The home screen keeps its picture and its "Workshop tools" group off the window's edge.
    void homeKeepsOffTheWindowEdge() {
        ShellFixture shell(false, "MBQ", messages, &AllScreens());
        shell.StartOffline();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        frame.RunCommand(ID_HOME);
        QWidget* home = frame.HomeFrame()->View();
        auto* tools = home->findChild<QWidget*>("toolsGroup");
        QVERIFY(tools != nullptr && tools->isVisible());
        const QRect area = frame.MdiArea()->viewport()->rect();
        const QRect place(tools->mapTo(frame.MdiArea()->viewport(), QPoint(0, 0)), tools->size());
        QVERIFY2(place.left() >= area.left() + 6 && place.right() <= area.right() - 6,
                 qPrintable(QString("the group spans x %1..%2 of 0..%3")
                                .arg(place.left()).arg(place.right()).arg(area.right())));
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_screens_fit_test screenshots
    void screenshots() {
        const QString folder = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        ShellFixture shell(false, "MBQ", messages, &AllScreens());
        shell.StartOffline();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        frame.RunCommand(ID_HOME);
        // Locked: the lock in the status bar, the commands it locks greyed.
        frame.SetArmedLock(true);
        QTest::qWait(20);
        QVERIFY(SaveWindowPicture(&frame, "shell-locked.png"));
        frame.SetArmedLock(false);
        // Programming that the unit keeps waiting: the busy dialog over the screen.
        frame.RunCommand(ID_USER_PROGRAMMING);
        QtProgress& progress = shell.App().ProgressDialogs();
        progress.BeginBusy(COrvelUserView::kProgramming);
        shell.Clock().Advance(QtProgress::kBusyDialogAfterMs + 700);
        progress.KeepAlive();
        QVERIFY(progress.Dialog() != nullptr);
        QTest::qWait(20);
        QImage picture = GrabWithCaption(&frame).toImage();
        {
            QPainter painter(&picture);
            const QPixmap dialog = GrabWithCaption(progress.Dialog());
            painter.drawPixmap((picture.width() - dialog.width()) / 2,
                               (picture.height() - dialog.height()) / 2, dialog);
        }
        progress.EndBusy();
        QVERIFY(picture.save(folder + "/shell-busy-programming.png"));
        CloseOpenScreen(frame);
    }
};

ORVEL_GUI_TEST_MAIN(ScreensFitTest)
#include "ScreensFitTest.moc"

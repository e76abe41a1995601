// The programming screens on a real X display with a window manager, not offscreen: the main
// window as the window manager placed it, every installer and user form opened in it, and the
// form's Program button found inside the window and pressed with a real pointer click
// (xdotool). Run by scripts/gui-acceptance.sh under Xvfb and openbox; not a CTest test, since
// it needs that display.
//
//   DISPLAY=:N orvel_gui_display_check [-o results.txt]

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <optional>

#include "OrvelUserView.h"
#include "ProgressDialog.h"
#include "Clock.h"
#include "AllScreens.h"
#include "ShellFixture.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// Runs xdotool; its standard output, or nothing when it failed.
std::optional<QString> Xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    // The program goes on answering the display meanwhile (xdotool waits for it).
    QElapsedTimer waited;
    waited.start();
    while (process.state() != QProcess::NotRunning && waited.elapsed() < 10000)
        QTest::qWait(10);
    if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("xdotool %s: state %d, exit %d: %s", qPrintable(arguments.join(' ')),
                 int(process.state()), process.exitCode(),
                 process.readAllStandardError().constData());
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The window's place on the screen as the X server has it.
QRect WindowOnScreen(WId window) {
    const QString shell =
        Xdotool({"getwindowgeometry", "--shell", QString::number(window)}).value_or(QString());
    auto value = [&shell](const char* key) {
        const QRegularExpression pattern(QString("%1=(-?\\d+)").arg(key));
        return pattern.match(shell).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

}  // namespace

class DisplayCheck : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb",
                 "run on an X display (QT_QPA_PLATFORM=xcb)");
        QVERIFY2(Xdotool({"version"}).has_value(), "xdotool is missing");
    }
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void programButtonIsInTheWindowAndTakesARealClick_data() {
        QTest::addColumn<QString>("key");
        // Systems that between them show every installer and user form, each in its fullest
        // and its barest variant.
        for (const char* key : {"KMQ", "KHQ", "SHQ", "SNQ", "MBQ", "MGQ", "KBQ", "R7K", "R7M"})
            QTest::newRow(key) << QString(key);
    }
    void programButtonIsInTheWindowAndTakesARealClick() {
        QFETCH(QString, key);
        ShellFixture shell(false, key.toStdString(), messages, &AllScreens());
        shell.StartOffline();
        QVERIFY(shell.Started());
        CMainFrame& frame = shell.Frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        for (int command : {ID_INSTALLER_PROGRAMMING, ID_USER_PROGRAMMING}) {
            if (!frame.IsEnabled(command))
                continue;
            frame.RunCommand(command);
            CChildFrame* open = frame.OpenScreenFrame();
            QVERIFY(open != nullptr && open->FormView() != nullptr);
            COrvelUserView* form = open->FormView();
            QTest::qWait(100);  // the window system has drawn the screen
            auto* program = form->findChild<QAbstractButton*>("c1573");
            QVERIFY(program != nullptr && program->isVisible());
            const QRect window = WindowOnScreen(frame.winId());
            QCOMPARE(window.size(), QSize(800, 600));
            const QRect button(program->mapToGlobal(QPoint(0, 0)), program->size());
            QVERIFY2(window.contains(button),
                     qPrintable(QString("%1: Program at %2,%3 %4x%5, window at %6,%7 %8x%9")
                                    .arg(command)
                                    .arg(button.x()).arg(button.y())
                                    .arg(button.width()).arg(button.height())
                                    .arg(window.x()).arg(window.y())
                                    .arg(window.width()).arg(window.height())));
            QCOMPARE(program->visibleRegion(), QRegion(program->rect()));
            // A click where the user sees the button programs the screen.
            form->m_bSaved = false;
            const QPoint centre = button.center();
            QVERIFY(Xdotool({"mousemove", QString::number(centre.x()),
                             QString::number(centre.y())})
                        .has_value());
            QTest::qWait(100);
            QVERIFY(Xdotool({"click", "1"}).has_value());
            QTRY_VERIFY_WITH_TIMEOUT(form->m_bSaved, 5000);
            frame.RunCommand(ID_HOME);
            QTRY_VERIFY(frame.OpenScreenFrame() == nullptr);
        }
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    // The busy dialog's caption is its only text: its title bar has room for all of it.
    void busyDialogHasRoomForItsCaption() {
        VirtualClock clock;
        QtProgress progress;
        progress.SetClock(&clock);
        progress.BeginBusy(COrvelUserView::kProgramming);
        clock.Advance(QtProgress::kBusyDialogAfterMs + 100);
        progress.KeepAlive();
        QVERIFY(progress.Dialog() != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(progress.Dialog()));
        const QRect window = WindowOnScreen(progress.Dialog()->winId());
        const int needed = QtProgress::CaptionWidth(COrvelUserView::kProgramming);
        progress.EndBusy();
        QVERIFY2(window.width() >= needed,
                 qPrintable(QString("%1 px wide, the caption needs %2").arg(window.width()).arg(needed)));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    orvel::testing::RegisterBuildResources();
    DisplayCheck check;
    return QTest::qExec(&check, argc, argv);
}

#include "DisplayCheck.moc"

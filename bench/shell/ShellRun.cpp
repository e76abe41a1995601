// Runs the program's start-up unattended and measures it: time from start to the main window,
// the pauses the link and the memory model take on purpose, CPU while the home screen idles,
// and peak memory. Optionally saves pictures of the main window and the start-up dialogs.
//
//   orvel_shell_run --config FILE [--idle SECONDS]
//       online, against the driver and unit that FILE names ("Continue>>" is pressed for you)
//   orvel_shell_run --offline KEY --data DIR [--idle SECONDS]
//       no driver: "Work Offline" with the system KEY
//
// With $ORVEL_SCREENSHOT_DIR set it saves the pictures of the shell there (see GuiTesting.h).

#include <sys/resource.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <utility>

#include "EEPROMClass.h"
#include "FormDialog.h"
#include "GuiTesting.h"
#include "HomeViews.h"
#include "IdCodeDialog.h"
#include "OrvelGuiApp.h"
#include "ProgressDialog.h"
#include "QtMessages.h"
#include "ScreenRegistration.h"

using namespace orvel;

namespace {

// The system clock, adding up every pause taken on purpose.
class PauseCountingClock final : public Clock {
public:
    uint64_t NowMs() override { return m_clock.NowMs(); }
    void SleepMs(uint32_t ms) override {
        m_slept += ms;
        m_clock.SleepMs(ms);
    }
    void WaitMs(uint32_t ms, const std::atomic<bool>& running) override {
        m_clock.WaitMs(ms, running);
    }
    void WakeWaiters() override { m_clock.WakeWaiters(); }
    uint64_t Slept() const { return m_slept; }

private:
    SystemClock m_clock;
    std::atomic<uint64_t> m_slept{0};
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Pictures are wanted when the picture folder is set; a picture that cannot be written fails
// the run.
bool g_bPictureFailed = false;

void SaveWindow(QWidget* window, const QString& name) {
    if (!testing::PictureFolder().isEmpty() && !testing::SaveWindowPicture(window, name))
        g_bPictureFailed = true;
}

void SaveDialog(QWidget* dialog, const QString& name) {
    if (!testing::PictureFolder().isEmpty() && !testing::SaveDialogPicture(dialog, name))
        g_bPictureFailed = true;
}

void SavePart(QWidget* widget, const QString& name) {
    if (!testing::PictureFolder().isEmpty() && !testing::SavePartPicture(widget, name))
        g_bPictureFailed = true;
}

// Messages are printed and answered with the first button, so nothing waits for a person.
class PrintedMessages final : public MessageBoxSeam {
public:
    using MessageBoxSeam::Show;
    MbAnswer Show(const std::string& text, const std::string&, MbButtons buttons, MbIcon) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return FirstButton(buttons);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bool pictures = !testing::PictureFolder().isEmpty();
    if (pictures)
        testing::UsePictureLook();
    QString config, offlineKey, data = ".";
    int idleSeconds = 0;
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--config")
            config = args[i + 1];
        else if (args[i] == "--offline")
            offlineKey = args[i + 1];
        else if (args[i] == "--data")
            data = args[i + 1];
        else if (args[i] == "--idle")
            idleSeconds = args[i + 1].toInt();
    }

    PrintedMessages messages;
    SetMessages(&messages);
    RegisterAllScreens(Screens());
    const QString mode = offlineKey.isEmpty() ? "" : "-offline";
    Settings settings;
    if (!config.isEmpty() && !settings.ReadFile(config.toStdString()))
        return 2;
    PauseCountingClock clock;
    COrvelGuiApp::Setup setup = COrvelGuiApp::FromSettings(settings);
    setup.resourceFolder = QCoreApplication::applicationDirPath() + "/../../bin";
    setup.clock = &clock;
    setup.messages = &messages;
    if (!offlineKey.isEmpty()) {
        setup.dataFolder = data.toStdString();
        setup.opener = [](std::error_code& error) -> std::unique_ptr<PortDevice> {
            error = std::make_error_code(std::errc::no_such_file_or_directory);
            return nullptr;
        };
    }

    testing::ModalDriver driver;
    qint64 gateMs = 0;  // time the gate waited for the unit's state before "Continue>>"
    int retries = 0;
    std::function<void(QWidget*)> gateStep = [&](QWidget* gate) {
        auto* message = gate->findChild<QLabel*>("c1518");
        if (message == nullptr) {  // the connection dialog: no unit was found
            for (int id = 2104; id <= 2107; ++id) {
                auto* text = gate->findChild<QLabel*>(QString("c%1").arg(id));
                std::fprintf(stderr, "COM%d:%s\n", id - 2103, qPrintable(text->text()));
            }
            if (++retries > 3) {
                testing::ClickControl(gate, 2);
                return;
            }
            std::fprintf(stderr, "no unit found: Retry\n");
            driver.Then(gateStep);
            testing::ClickControl(gate, 1);
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (message->text() != "System is disarmed and ignition is off." &&
               waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        gateMs = waited.elapsed();
        SaveDialog(gate, "shell-system-state.png");
        testing::ClickControl(gate, 1);
    };
    if (offlineKey.isEmpty()) {
        driver.Then(gateStep);
    } else {
        driver.Then([&](QWidget* dialog) {
            SaveDialog(dialog, "shell-connection-error.png");
            testing::ClickControl(dialog, 2111);
            auto* list = dialog->findChild<QComboBox*>("c2101");
            const CSystemEntry* entry = SystemTable().Lookup(offlineKey.toStdString());
            list->setCurrentIndex(
                list->findText(QString::fromStdString(entry ? entry->displayName : "")));
            emit list->activated(list->currentIndex());
        });
    }

    QElapsedTimer timer;
    timer.start();
    COrvelGuiApp app(setup);
    SetProgress(&app.ProgressDialogs());
    const bool started = app.InitInstance();
    const qint64 startMs = timer.elapsed();
    const uint64_t pausedMs = clock.Slept();
    if (!started) {
        std::fprintf(stderr, "start-up refused\n");
        return 1;
    }
    std::printf(
        "start to main window: %lld ms (system-state gate until the unit's state showed: "
        "%lld ms; pauses taken on purpose: %llu ms; without both %lld ms)\n",
        static_cast<long long>(startMs), static_cast<long long>(gateMs),
        static_cast<unsigned long long>(pausedMs),
        static_cast<long long>(startMs - gateMs - static_cast<qint64>(pausedMs)));
    if (pictures) {
        // Start-up ends on the EEPROM grid; Home closes it and shows the home screen.
        QCoreApplication::processEvents();
        SaveWindow(app.MainFrame(), "shell-eeprom-grid" + mode + ".png");
        app.MainFrame()->RunCommand(ID_HOME);
        QCoreApplication::processEvents();
        SaveWindow(app.MainFrame(), "shell-main-window" + mode + ".png");
        if (mode.isEmpty()) {  // the valet dialog once is enough
            CIdCodeDlg valet(COrvelGuiApp::kValetCaption);
            valet.m_strCurrent = "XXXX";
            testing::ModalDriver valetDriver;
            valetDriver.Then([&](QWidget* dialog) {
                QTest::keyClicks(dialog->findChild<QLineEdit*>("c1252"), "123");
                SaveDialog(dialog, "shell-valet-code.png");
                testing::ClickControl(dialog, 2);
            });
            valet.exec();

            // The progress dialog with both of the captions start-up gives it, halfway.
            QtProgress& progress = app.ProgressDialogs();
            const std::pair<const char*, const char*> progressShots[] = {
                {COrvelApp::kInterrogatingCaption, "shell-interrogation-progress.png"},
                {CBaseEEPROMClass::kUploadCaption, "shell-upload-progress.png"},
            };
            for (const auto& [caption, name] : progressShots) {
                progress.Open(caption, 10);
                progress.SetPosition(5);
                SaveDialog(progress.Dialog(), name);
                progress.Close();
            }

            // What a screen shows when its unit stops answering.
            CFormDialog lost(364, app.MainFrame());
            lost.show();
            QCoreApplication::processEvents();
            SaveDialog(&lost, "shell-communication-lost.png");
            lost.hide();

            // The link document's trace view, at the width of the main window.
            CSerialDataView trace;
            trace.resize(app.MainFrame()->width(), 240);
            trace.show();
            QCoreApplication::processEvents();
            SavePart(&trace, "shell-trace-view.png");
        }
    }
    if (qEnvironmentVariableIsSet("ORVEL_LIST_TIMERS")) {
        QList<QObject*> objects{&application, &driver};
        for (QWidget* top : QApplication::topLevelWidgets()) {
            objects << top;
            for (QObject* child : top->findChildren<QObject*>())
                objects << child;
        }
        for (QObject* object : objects) {
            for (const auto& timer :
                 QAbstractEventDispatcher::instance()->registeredTimers(object)) {
                std::fprintf(stderr, "timer %d ms on %s %s\n", timer.interval,
                             object->metaObject()->className(), qPrintable(object->objectName()));
            }
        }
    }
    if (idleSeconds > 0) {
        const double cpuBefore = CpuSeconds();
        QElapsedTimer idle;
        idle.start();
        QTimer::singleShot(idleSeconds * 1000, &application, &QCoreApplication::quit);
        QApplication::exec();
        const double cpu = CpuSeconds() - cpuBefore;
        std::printf("idle on the home screen: %.3f s CPU in %.1f s = %.2f%% of a core\n", cpu,
                    idle.elapsed() / 1000.0, 100.0 * cpu / (idle.elapsed() / 1000.0));
    }
    std::printf("peak resident memory: %ld KiB\n", PeakRssKb());
    SetProgress(nullptr);
    SetMessages(nullptr);
    if (g_bPictureFailed) {
        std::fprintf(stderr, "some pictures could not be written\n");
        return 1;
    }
    return 0;
}

// Monitor mode on a bus at full load.
//
// A writer process plays a unit that sends frames back to back at the bus rate on a
// pseudo-terminal (status broadcasts, remote-start and pager reports); lorvand captures them;
// this process runs the program's link document and the monitor screen offscreen, as the
// program does in monitor mode, for the given time. The unit's state changes between disarmed
// and armed every two seconds. Reported: CPU of this process (the program side) and of
// lorvand, frames offered / read / dropped, frames decoded per tick, and how late the screen
// shows each state change.
//
//   bench_monitor_load [seconds]      (default 60)

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QResource>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "BusLine.h"
#include "BusRig.h"
#include "MonitorView.h"
#include "OrvelApp.h"
#include "ScriptedPortDevice.h"
#include "SocketPortDevice.h"

using namespace orvel;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kStatePeriodMs = 2000;

// The state the unit reports at a time after the start: disarmed, then armed, and so on.
uint8_t StateAt(Steady::duration sinceStart) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    return (ms / kStatePeriodMs) % 2 == 0 ? 0x00 : 0x02;
}

// The writer: frames back to back at the bus rate until the deadline, counting them in a
// word shared with the parent.
[[noreturn]] void RunWriter(int master, Steady::time_point start, Steady::time_point end,
                            volatile uint64_t* sent) {
    const double byteUs = 1e7 / kBusBaudRate;  // ten bit times
    uint64_t bytes = 0;
    uint64_t frames = 0;
    std::vector<uint8_t> drain(256);
    while (Steady::now() < end) {
        for (int slot = 0; slot < 8 && Steady::now() < end; ++slot) {
            std::vector<uint8_t> frame;
            if (slot == 6) {
                frame = testing::MakeFrame(0xC0, 0xB1, {0x3F, 0x10, 0x80});
            } else if (slot == 7) {
                frame = testing::MakeFrame(0xC0, 0xE1, {0x3F, 0x10, 0x01, 0x04, 0x12, 0x34});
            } else {
                frame = testing::MakeFrame(0xF1, 0xC0,
                                           {0x3F, 0x10, StateAt(Steady::now() - start), 0x00});
            }
            if (::write(master, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
                _exit(2);
            bytes += frame.size();
            *sent = ++frames;
            // Whatever the driver sends (orvel mode frames) is read and dropped.
            while (::read(master, drain.data(), drain.size()) > 0) {
            }
            const auto due =
                start + std::chrono::microseconds(static_cast<uint64_t>(bytes * byteUs));
            std::this_thread::sleep_until(due);
        }
    }
    _exit(0);
}

double CpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Records when the screen passed on each armed-lock change.
class RecordingFrame final : public ShellFrame {
public:
    void SetArmedLock(bool armed) override {
        if (armed != m_armed)
            changes.push_back({Steady::now(), armed});
        m_armed = armed;
    }
    bool ArmedLock() const override { return m_armed; }
    void SetTitleSuffix(const QString&) override {}
    void CommandStateChanged() override {}
    void StopLinkTimerAndClose() override {}
    std::vector<std::pair<Steady::time_point, bool>> changes;

private:
    bool m_armed = false;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (const char* name : {"OrvelResLO.rcc", "OrvelResHIForms.rcc"}) {
        QResource::registerResource(QStringLiteral(ORVEL_BUILD_BIN_DIR "/") + name);
    }
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();

    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    // The writer starts first: the port scan finds the unit by its broadcasts.
    const Steady::time_point start = Steady::now();
    const Steady::time_point end = start + std::chrono::seconds(seconds + 20);
    auto* sent = static_cast<volatile uint64_t*>(::mmap(
        nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *sent = 0;
    const pid_t writer = ::fork();
    if (writer == 0)
        RunWriter(master, start, end, sent);

    // The driver on a private socket with private settings: COM1 on the pseudo-terminal, the
    // other ports lead nowhere.
    testing::DriverProcess driverProcess;
    if (!driverProcess.Start(dir, slaveName)) {
        std::fprintf(stderr, "lorvand did not start:\n%s", driverProcess.Log().c_str());
        ::kill(writer, SIGTERM);
        ::waitpid(writer, nullptr, 0);
        return 1;
    }
    const std::string& socket = driverProcess.Socket();
    const pid_t driver = driverProcess.Pid();

    StderrMessages messages;
    COrvelApp app;
    app.m_bProgrammingAllowed = true;
    CSerialDataDoc::Environment link;
    link.opener = SocketDeviceOpener(socket);
    link.probe = [](const std::string& port) { return port == "COM1"; };
    link.clock = &SystemClockInstance();
    link.messages = &messages;
    link.lockFolder = dir;
    CSerialDataDoc& doc = app.CreateLinkDoc(link);
    if (!doc.ScanPorts()) {
        std::fprintf(stderr, "the unit was not found\n");
        return 1;
    }

    RecordingFrame frame;
    ScreenContext context;
    context.app = &app;
    context.linkDoc = &doc;
    context.frame = &frame;
    context.messages = &messages;
    int ticks = 0;
    uint64_t framesAtStart = 0;
    uint64_t sentAtStart = 0;
    rusage before{};
    double driverBefore = 0;
    Steady::time_point measureStart;
    {
        CMonitorView view(context);
        view.resize(790, 490);
        view.show();
        view.OnInitialUpdate();
        // Count the view's ticks alongside it.
        QTimer counter;
        QObject::connect(&counter, &QTimer::timeout, [&] { ++ticks; });
        // Let the capture buffer fill before measuring.
        QTimer::singleShot(2000, [&] {
            framesAtStart = view.FramesRead();
            sentAtStart = *sent;
            ticks = 0;
            counter.start(CMonitorView::kTimerMs);
            getrusage(RUSAGE_SELF, &before);
            driverBefore = orvel::testing::ProcessCpuSeconds(driver);
            measureStart = Steady::now();
            QTimer::singleShot(seconds * 1000, &application, &QApplication::quit);
        });
        application.exec();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const double driverCpu = orvel::testing::ProcessCpuSeconds(driver) - driverBefore;
        const double wall = std::chrono::duration<double>(Steady::now() - measureStart).count();
        const uint64_t framesRead = view.FramesRead() - framesAtStart;
        const uint64_t framesSent = *sent - sentAtStart;
        const uint32_t linkStatus = doc.GetChannel().ReadLinkStatus();

        // Latency of each state change: from the writer's switch to the screen's flag.
        std::vector<double> latencies;
        for (const auto& [when, armed] : frame.changes) {
            if (when < measureStart)
                continue;
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(when - start);
            const auto switched = start + std::chrono::milliseconds(
                                              (since.count() / kStatePeriodMs) * kStatePeriodMs);
            latencies.push_back(std::chrono::duration<double, std::milli>(when - switched).count());
        }
        std::sort(latencies.begin(), latencies.end());

        std::printf("measured: %.1f s of monitor mode at full bus load\n", wall);
        std::printf("program CPU: %.2f s = %.1f %% of a core\n",
                    CpuSeconds(after) - CpuSeconds(before),
                    100.0 * (CpuSeconds(after) - CpuSeconds(before)) / wall);
        std::printf("lorvand CPU: %.2f s = %.1f %% of a core\n", driverCpu,
                    100.0 * driverCpu / wall);
        std::printf(
            "ticks: %d (%.1f per second); frames read by the screen: %llu (%.2f per tick)\n", ticks,
            ticks / wall, static_cast<unsigned long long>(framesRead),
            ticks ? static_cast<double>(framesRead) / ticks : 0.0);
        std::printf(
            "frames sent on the bus: %llu (%.1f per second); not read: %llu (%.1f %%), "
            "dropped oldest-first by the driver but for the at most 64 still buffered\n",
            static_cast<unsigned long long>(framesSent), framesSent / wall,
            static_cast<unsigned long long>(framesSent - framesRead),
            100.0 * static_cast<double>(framesSent - framesRead) / framesSent);
        std::printf("capture buffer overflowed: %s\n", (linkStatus & 0x10) ? "yes" : "no");
        if (!latencies.empty()) {
            std::printf(
                "state changes shown: %zu; delay min %.0f ms, median %.0f ms, max %.0f ms\n",
                latencies.size(), latencies.front(), latencies[latencies.size() / 2],
                latencies.back());
        }
        view.OnApplicationClosing();
    }

    ::kill(writer, SIGTERM);
    ::waitpid(writer, nullptr, 0);
    driverProcess.Stop();
    ::close(slave);
    ::close(master);
    return 0;
}

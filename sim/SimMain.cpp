// orvel-sim: the simulated vehicle bus on a pseudo-terminal or a serial port.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <list>
#include <string>
#include <vector>

#include "CaptureFile.h"
#include "Control.h"
#include "LineTransport.h"
#include "Settings.h"
#include "SimBus.h"

namespace {

using namespace orvel::sim;

// The signal handler can portably do little more than store to a volatile sig_atomic_t, so it only
// raises this flag. The main loop tests it once per pass, and the signal also interrupts a waiting
// poll, so shutdown runs in normal code where closing and unlinking are allowed.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

// Reads the monotonic clock, so a change of the wall clock can't hold back or rush a scheduled
// event. The bus, the replay, the scenario and the transport are all handed times from here; a
// time from another clock must not be mixed in.
uint64_t NowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The speed range is spelled out here and again in the error text of ParseArgs, while the check
// itself uses Replay::kMinSpeed and Replay::kMaxSpeed. All three places have to change together.
const char kUsage[] = R"(Usage: orvel-sim --system KEY [options]

The simulated vehicle bus: a control unit (and the add-on modules asked for) on a
pseudo-terminal, or on a serial port, for the program and its driver to talk to.

Options:
  --system KEY        the system: an alpha code of the identification table (KHQ, KMQ, ...)
                      or an ECU type number (10 is the Kestav unit without a table row)
  --serial TEXT       serial number (default: the factory image's)
  --version A.B       the two version bytes of the type query (default 4.1)
  --modules LIST      starter,voice,windows=N,siren,pager (default: none)
  --link PATH         make PATH a symlink to the pseudo-terminal's slave
  --port DEVICE       use this serial port instead of a pseudo-terminal
  --control PATH      also take control commands on a Unix socket at PATH (mode 0600)
  --scenario FILE     run the timed control commands of FILE (lines "<ms> <command>" or
                      "+<ms> <command>")
  --defaults DIR      folder of the factory-defaults archives (default: "Factory Defaults"
                      in the data folder of the settings, [program] data_folder)
  --config FILE       settings file read after the standard ones
  --replay FILE       play a capture file (orvelctl monitor --log) back on the bus: the
                      recorded frames of the unit and the modules take the place of their
                      own broadcasts and reports until the recording is over; requests are
                      still answered by the unit of --system (see "replay" below and
                      docs/bus.md)
  --speed X           replay X times as fast (0.01..100, default 1)
  --quiet             print only answers to commands
  --help              this text, then the control commands

The unit's memory starts from the system's factory-defaults archive, or from the same
factory image when the archive is missing. Control commands are read from standard input
(and the control socket) one per line until the program is killed or told "quit".

)";

// An empty string means that the option was not given, and main picks the default or skips the
// feature on that basis. An explicitly empty value therefore acts like a missing option.
struct Options {
    std::string system;
    std::string serial;
    std::string version;
    std::string modules;
    std::string link;
    std::string port;
    std::string control;
    std::string scenario;
    std::string defaults;
    std::string config;
    std::string replay;
    double speed = 1.0;
    // Kept apart from speed because the default of 1.0 can't be told from an explicit "--speed 1",
    // which must still be refused without --replay.
    bool speedGiven = false;
    bool quiet = false;
};

// Fills the options from left to right, so a repeated option keeps its last value. Returns false
// with a message in error at the first problem; checks that involve two options wait until all
// arguments are read, which makes their order on the command line irrelevant.
bool ParseArgs(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value and moves i past it, so the loop doesn't see it as
        // an option. The text is taken as it is, even when it starts with dashes: "--link --quiet"
        // sets the link path to "--quiet".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // Help ends the process here, before the required --system is checked, so "--help" works
        // alone. An error in an earlier argument is still reported first.
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage << ControlInterpreter::HelpText();
            std::exit(0);
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--system") {
            if (!value(o.system))
                return false;
        } else if (arg == "--serial") {
            if (!value(o.serial))
                return false;
        } else if (arg == "--version") {
            if (!value(o.version))
                return false;
        } else if (arg == "--modules") {
            if (!value(o.modules))
                return false;
        } else if (arg == "--link") {
            if (!value(o.link))
                return false;
        } else if (arg == "--port") {
            if (!value(o.port))
                return false;
        } else if (arg == "--control") {
            if (!value(o.control))
                return false;
        } else if (arg == "--scenario") {
            if (!value(o.scenario))
                return false;
        } else if (arg == "--defaults") {
            if (!value(o.defaults))
                return false;
        } else if (arg == "--config") {
            if (!value(o.config))
                return false;
        } else if (arg == "--replay") {
            if (!value(o.replay))
                return false;
        } else if (arg == "--speed") {
            std::string text;
            if (!value(text))
                return false;
            char* end = nullptr;
            o.speed = std::strtod(text.c_str(), &end);
            o.speedGiven = true;
            // strtod stops at the first character it can't use, so "2x" leaves end at the "x" and
            // is refused. The range tests are written as negated comparisons because NaN fails
            // both >= and <=, and would slip through the plain form.
            if (text.empty() || *end != '\0' || !(o.speed >= Replay::kMinSpeed) ||
                !(o.speed <= Replay::kMaxSpeed)) {
                error = "--speed takes a number from 0.01 to 100";
                return false;
            }
        } else {
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
    }
    if (o.system.empty()) {
        error = "--system KEY is required (see --help)";
        return false;
    }
    if (o.speedGiven && o.replay.empty()) {
        error = "--speed goes with --replay FILE";
        return false;
    }
    if (!o.port.empty() && !o.link.empty()) {
        error = "--link makes no sense with --port";
        return false;
    }
    return true;
}

// A client of the control socket: bytes in, answers out.
struct ControlClient {
    // Owned by the list entry in main but not closed by a destructor, so it has to be closed by
    // hand before the entry is erased.
    int fd;
    // Bytes after the last newline received, kept until the rest of the command arrives. Each
    // client has its own buffer, so half-sent commands from two clients don't mix.
    std::string pending;
};

// Returns a listening, non-blocking socket that the caller must close, or -1 with error set.
// Descriptors opened on the way are closed on the failing paths.
int ListenControl(const std::string& path, std::string& error) {
    sockaddr_un address{};
    // With >= one byte stays free for the terminating zero. The address was zero-initialised, so
    // copying only the characters of the path leaves it terminated.
    if (path.size() >= sizeof address.sun_path) {
        error = "control socket path too long";
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // Replace a stale socket of ours, nothing else.
    struct stat st {};
    // lstat looks at the path itself, so a symlink is refused as "not a socket" even when it
    // points to one. Removing an old socket is necessary because bind fails on a path that already
    // exists.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is not a socket";
            close(fd);
            return -1;
        }
        unlink(path.c_str());
    }
    // Only the owner may drive the vehicle.
    const mode_t old = umask(0177);
    // The socket file gets its mode when bind creates it: 0777 without 0177 is 0600. Setting the
    // mask beforehand leaves no moment with wider permissions, as a later chmod would. The mask
    // belongs to the whole process, so it is restored at once.
    const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(old);
    if (bound != 0 || listen(fd, 4) != 0) {
        error = "control socket " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Splits complete lines off a buffer.
std::vector<std::string> TakeLines(std::string& buffer) {
    // Returns the lines without their line ends and leaves the unfinished rest in the buffer:
    // "a\r\nb" yields "a" and keeps "b" for the next call. Empty lines are returned too.
    std::vector<std::string> lines;
    for (size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
        std::string line = buffer.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        buffer.erase(0, nl + 1);
    }
    // Complete lines are already gone, so this measures only the unterminated rest. A long batch
    // of short commands is not affected.
    if (buffer.size() > 4096)
        buffer.clear();  // a line that never ends is dropped
    return lines;
}

}  // namespace

// Exits with 2 when an option or an input file is unusable and with 1 when the line or the control
// socket can't be opened. The input files are read first, so a mistake in them ends the program
// before a pseudo-terminal is created.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseArgs(argc, argv, options, error)) {
        std::fprintf(stderr, "orvel-sim: %s\n", error.c_str());
        return 2;
    }
    orvel::Settings settings = orvel::Settings::LoadStandard(&error);
    if (!options.config.empty() && !settings.ReadFile(options.config, &error)) {
        std::fprintf(stderr, "orvel-sim: %s\n", error.c_str());
        return 2;
    }
    const std::string defaults =
        !options.defaults.empty()
            ? options.defaults
            : settings.Get("program", "data_folder", ".") + "/Factory Defaults";

    SimConfig config;
    if (!ResolveSystem(options.system, defaults, config, error) ||
        !ParseModules(options.modules, config, error)) {
        std::fprintf(stderr, "orvel-sim: %s\n", error.c_str());
        return 2;
    }
    config.serial = options.serial;
    if (!options.version.empty()) {
        unsigned major = 0, minor = 0;
        // Both numbers must be present and fit a byte: "4.1" gives {4, 1}, while "4" and "4.300"
        // are refused. Without the range check the casts below would cut 300 down to 44.
        if (std::sscanf(options.version.c_str(), "%u.%u", &major, &minor) != 2 || major > 255 ||
            minor > 255) {
            std::fprintf(stderr, "orvel-sim: --version takes A.B with bytes 0..255\n");
            return 2;
        }
        config.version = {static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
    }
    std::vector<ScenarioStep> scenario;
    if (!options.scenario.empty() && !LoadScenario(options.scenario, scenario, error)) {
        std::fprintf(stderr, "orvel-sim: %s\n", error.c_str());
        return 2;
    }

    std::vector<orvel::CaptureFrame> recording;
    if (!options.replay.empty() && !orvel::ReadCaptureFile(options.replay, recording, error)) {
        std::fprintf(stderr, "orvel-sim: %s\n", error.c_str());
        return 2;
    }

    std::unique_ptr<LineTransport> line = options.port.empty()
                                              ? LineTransport::OpenPty(options.link, error)
                                              : LineTransport::OpenSerial(options.port, error);
    if (!line) {
        std::fprintf(stderr, "orvel-sim: %s\n", error.c_str());
        return 1;
    }
    int controlFd = -1;
    if (!options.control.empty()) {
        controlFd = ListenControl(options.control, error);
        if (controlFd < 0) {
            std::fprintf(stderr, "orvel-sim: %s\n", error.c_str());
            return 1;
        }
    }

    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    // With SIGPIPE ignored, a write to a pipe or socket whose reader has gone returns an error
    // instead of ending the simulator.
    signal(SIGPIPE, SIG_IGN);

    // The common zero for the bus, the replay and the scenario steps, so a step at 1500 ms and a
    // frame recorded at 1.5 s fall together at speed 1.
    const uint64_t start = NowUs();
    SimBus bus(config, start);
    if (!options.replay.empty())
        bus.StartReplay(std::make_unique<Replay>(recording, options.speed, start));
    // The interpreter passes a duration, and the callback turns it into an absolute time on the
    // NowUs clock. It captures line by reference, so line must outlive control; the order of
    // declaration ensures that.
    ControlInterpreter control(
        bus, defaults, [&](uint64_t durationUs) { return line->Vanish(NowUs() + durationUs); });
    // Printed even with --quiet, since the path of a new pseudo-terminal isn't known beforehand.
    // The flush below matters when stdout is a pipe: it is then block-buffered, and a program
    // waiting for this line would not get it.
    std::printf("pty: %s\n", line->Path().c_str());
    if (!options.quiet) {
        std::printf("orvel-sim: ECU type %d, serial %s, modules %s%s%s\n", config.ecuType,
                    bus.Unit().SerialNumber().c_str(), ModulesText(config).c_str(),
                    options.link.empty() ? "" : ", link ", options.link.c_str());
    }
    if (!options.quiet && bus.GetReplay() != nullptr) {
        std::printf("orvel-sim: replaying %s: %zu frames, %.3f s at speed %g\n",
                    options.replay.c_str(), bus.GetReplay()->Count(),
                    bus.GetReplay()->LengthUs() / 1e6, bus.GetReplay()->Speed());
    }
    std::fflush(stdout);

    std::list<ControlClient> clients;
    std::string stdinBuffer;
    bool stdinOpen = true;
    size_t nextStep = 0;
    auto answer = [&](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    };

    // One pass runs due scenario steps, sends due bytes, sleeps in poll, then handles input. All
    // of it happens in this single thread, so the bus and the interpreter need no locks, but a
    // call that blocks holds up the bus timing.
    while (!g_stop && !control.QuitRequested()) {
        uint64_t now = NowUs();
        if (line->Vanished() && line->Service(now, error)) {
            if (!options.quiet)
                answer("pty: " + line->Path() + "\n");
        }
        // Scenario steps that are due.
        while (nextStep < scenario.size() && start + scenario[nextStep].atMs * 1000 <= now) {
            // Steps run in list order and several may be due in one pass: with steps at 100 and
            // 105 ms and a pass at 110 ms, both run now with the same time. A step listed after a
            // later one waits for it.
            const ScenarioStep& step = scenario[nextStep++];
            const std::string reply = control.Execute(step.command, now);
            // In quiet mode a scenario reply is shown only if it contains "error", so a failing
            // script doesn't go unnoticed.
            if (!options.quiet || reply.find("error") != std::string::npos) {
                answer("scenario " + std::to_string(step.line) + ": " + step.command + "\n" +
                       reply);
            }
        }
        const std::vector<uint8_t> out = bus.TakeOutput(now);
        if (!out.empty())
            line->Write(out.data(), out.size());

        // Sleep until the next thing to do (a byte to send, a report, a step), at most 20 ms.
        uint64_t next = std::min(bus.NextEventUs(), now + 20000);
        if (nextStep < scenario.size()) {
            next = std::min(next, start + scenario[nextStep].atMs * 1000);
        }
        if (line->Vanished())
            next = std::min(next, line->ReopenAtUs());
        // Rounded up to whole milliseconds: 1500 us waits 2 ms and 1 us waits 1 ms. Rounding down
        // would turn waits under a millisecond into zero and spin the loop until the event is due.
        const int timeoutMs = next > now ? static_cast<int>((next - now + 999) / 1000) : 0;

        std::vector<pollfd> fds;
        // The first three slots have fixed places, for the line, standard input and the control
        // socket, and the checks after poll rely on them. A descriptor of -1 keeps its slot: poll
        // skips it and reports no events.
        fds.push_back({line->Fd(), POLLIN, 0});
        fds.push_back({stdinOpen ? 0 : -1, POLLIN, 0});
        fds.push_back({controlFd, POLLIN, 0});
        for (const ControlClient& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        // A signal is not a failure: revents are still the zeros set above, so nothing is read and
        // the loop condition then sees g_stop. Other errors leave the loop for the cleanup below.
        if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            break;
        // Taken again because poll may have slept for up to 20 ms; received bytes and commands
        // should carry the time after the wait.
        now = NowUs();

        if (fds[0].revents & POLLIN) {
            uint8_t buffer[512];
            for (size_t n; (n = line->Read(buffer, sizeof buffer)) > 0;) {
                bus.Receive(buffer, n, now);
            }
        }
        // A pipe whose writer has closed may report only POLLHUP, so that has to lead to the read
        // as well.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[1024];
            const ssize_t n = read(0, buffer, sizeof buffer);
            // At end of input the slot is switched off, otherwise poll would return at once on
            // every pass. The simulator itself runs on, which allows starting it with stdin closed
            // or redirected from a file.
            if (n <= 0) {
                stdinOpen = false;
            } else {
                stdinBuffer.append(buffer, static_cast<size_t>(n));
                for (const std::string& command : TakeLines(stdinBuffer)) {
                    answer(control.Execute(command, now));
                }
            }
        }
        if (controlFd >= 0 && (fds[2].revents & POLLIN)) {
            // The listening socket is non-blocking, so a client that gave up between poll and this
            // call yields an error that is passed over instead of a stall.
            const int fd = accept4(controlFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients.push_back({fd, std::string()});
        }
        size_t index = 3;
        for (auto it = clients.begin(); it != clients.end(); ++index) {
            if (!(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
                ++it;
                continue;
            }
            char buffer[1024];
            const ssize_t n = read(it->fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(it->fd);
                it = clients.erase(it);
                continue;
            }
            it->pending.append(buffer, static_cast<size_t>(n));
            for (const std::string& command : TakeLines(it->pending)) {
                const std::string reply = control.Execute(command, now);
                // After a failed send the remaining commands of this batch are not run. The client
                // stays in the list until a read on it returns nothing or fails, which keeps
                // closing in one place.
                if (send(it->fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
                    break;
            }
            ++it;
        }
    }

    for (const ControlClient& c : clients)
        close(c.fd);
    // Closing the descriptor does not remove the socket file, so it is unlinked too. After a kill
    // that skips this step, ListenControl removes the leftover at the next start.
    if (controlFd >= 0) {
        close(controlFd);
        unlink(options.control.c_str());
    }
    return 0;
}

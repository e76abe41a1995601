// lorvand: the Orvel port driver daemon. See lorvand --help and docs/bus.md.

#include <sys/signalfd.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <memory>

#include "ByteTrace.h"
#include "DriverCore.h"
#include "DriverOptions.h"
#include "DriverServer.h"
#include "PeerPolicy.h"
#include "SerialLine.h"
#include "Settings.h"

namespace {

// Brings the daemon up in a fixed order: options, settings, port map, peer policy, trace file,
// stop signals, and only then the socket and the event loop. The command line wins over the
// settings for the ports, the trace path and the socket path. A step that fails prints its reason
// to stderr and ends the process before the loop runs, with exit code 2 for a bad command line and
// 1 for everything else.
int Fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "lorvand: %s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvel;

    DriverOptions options;
    std::string error;
    if (!ParseDriverOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "lorvand: %s\n\n%s", error.c_str(), DriverUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(DriverUsage().c_str(), stdout);
        return 0;
    }

    Settings settings;
    if (options.configPath) {
        if (::access(options.configPath->c_str(), R_OK) != 0) {
            return Fail("cannot read the settings file " + *options.configPath);
        }
        if (!settings.ReadFile(*options.configPath, &error))
            return Fail(error);
    } else {
        settings = Settings::LoadStandard(&error);
        // LoadStandard hands back settings, not a success flag, so the text left in error is the
        // only sign of failure. This test relies on error being empty before the call.
        if (!error.empty())
            return Fail(error);
    }

    PortMap ports = PortMap::FromSettings(settings);
    for (const std::string& assignment : options.ports) {
        if (!ports.SetFromAssignment(assignment)) {
            return Fail("--port wants COMn=DEVICE with n from 1 to 4, not \"" + assignment + "\"",
                        2);
        }
    }

    const std::optional<PeerPolicy> policy =
        PeerPolicy::FromSettings(settings.Get("driver", "allowed_user", ""),
                                 settings.Get("driver", "allowed_group", ""), ::geteuid(), error);
    if (!policy)
        return Fail(error);

    std::unique_ptr<ByteTrace> trace;
    const std::string tracePath =
        options.tracePath ? *options.tracePath : settings.Get("driver", "trace", "");
    // With an empty path the pointer stays null, and the core is built with a null trace.
    if (!tracePath.empty()) {
        trace = std::make_unique<ByteTrace>();
        std::error_code traceError;
        if (!trace->Open(tracePath, traceError)) {
            return Fail("cannot open the trace file " + tracePath + ": " + traceError.message());
        }
    }

    // Termination arrives as a readable descriptor, so the loop ends between two events.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocking has to come first: an unblocked SIGTERM or SIGINT would take its default action and
    // kill the process instead of waiting to be read from stopFd.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0)
        return Fail("signalfd failed");
    // A write to a client that has gone then fails with EPIPE instead of ending the daemon.
    std::signal(SIGPIPE, SIG_IGN);

    const std::string socketPath =
        options.socketPath ? *options.socketPath : DriverSocketPath(settings);
    TermiosLine line;
    Clock& clock = SystemClockInstance();
    // Locals are destroyed in reverse order, so the server goes before the core, and the core
    // before the line and trace it was given. Keep the declarations in this order.
    DriverCore core(line, clock, ports, trace.get());
    DriverServer server(core, clock, *policy);
    if (!server.Listen(socketPath, error))
        return Fail(error);
    std::fprintf(stderr, "lorvand: listening on %s\n", socketPath.c_str());
    server.Run(stopFd);
    std::fprintf(stderr, "lorvand: stopped\n");
    ::close(stopFd);
    return 0;
}

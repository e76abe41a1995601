/*
 * Turns the command line into a DriverOptions and supplies the help text. The parser walks the
 * arguments once, splits off an inline value and matches the rest against the known options; the
 * two lambdas, value and flag, enforce whether a value belongs there. It stops at the first
 * problem, with the reason in error and earlier options already stored, so the options are
 * complete only when it returns true.
 */
#include "DriverOptions.h"

namespace orvel {

bool ParseDriverOptions(int argc, const char* const* argv, DriverOptions& options,
                        std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::optional<std::string> inlineValue;
        // The split is at the first equals sign, so "--port=COM1=/dev/ttyS0" gives the value
        // "COM1=/dev/ttyS0". An argument without the two leading dashes is left whole.
        if (const size_t eq = argument.find('=');
            argument.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = argument.substr(eq + 1);
            argument.resize(eq);
        }
        // An inline value wins, even an empty one as in "--trace=". Otherwise the next argument is
        // consumed by advancing i, which is captured by reference; it is taken even when it begins
        // with dashes.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= argc) {
                error = argument + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // Rejects "--help=yes"; without this check the value would be silently lost.
        auto flag = [&]() {
            if (!inlineValue)
                return true;
            error = argument + " takes no value";
            return false;
        };
        std::string text;
        if (argument == "--help" || argument == "-h") {
            if (!flag())
                return false;
            options.help = true;
        } else if (argument == "--foreground") {
            if (!flag())
                return false;
            options.foreground = true;
        } else if (argument == "--socket") {
            if (!value(text))
                return false;
            options.socketPath = text;
        } else if (argument == "--port") {
            if (!value(text))
                return false;
            // Repeats add up in the order given, while a repeated --socket, --trace or --config
            // keeps the last value.
            options.ports.push_back(text);
        } else if (argument == "--trace") {
            if (!value(text))
                return false;
            options.tracePath = text;
        } else if (argument == "--config") {
            if (!value(text))
                return false;
            options.configPath = text;
        } else {
            error = "unknown option " + argument;
            return false;
        }
    }
    return true;
}

std::string DriverUsage() {
    // The parser applies none of the defaults named here: an option not given leaves its optional
    // empty, so the caller can tell it from one that was given.
    return "Usage: lorvand [--foreground] [--socket PATH] [--port COMn=DEVICE]... [--trace FILE]\n"
           "               [--config FILE]\n"
           "\n"
           "The Orvel port driver: owns the serial line to the vehicle bus and serves the\n"
           "program's control calls on a Unix-domain socket, one client at a time.\n"
           "\n"
           "  --foreground        run in the foreground. lorvand never forks: it always runs in\n"
           "                      the foreground and logs to stderr, as a systemd service of\n"
           "                      Type=simple expects; the option is accepted for clarity.\n"
           "  --socket PATH       the socket to listen on (default: [driver] socket, else\n"
           "                      $XDG_RUNTIME_DIR/lorvan.sock, else /tmp/lorvan-<uid>.sock)\n"
           "  --port COMn=DEVICE  device path of COM1..COM4; overrides [ports] of the settings\n"
           "                      (default /dev/ttyS0, /dev/ttyS1, /dev/ttyUSB0, /dev/ttyUSB1)\n"
           "  --trace FILE        append a time-stamped hex trace of every byte in and out of\n"
           "                      the line to FILE (default: [driver] trace; none when empty)\n"
           "  --config FILE       read the settings from FILE only, instead of\n"
           "                      /etc/orvel/orvel.conf, ~/.config/orvel/orvel.conf and\n"
           "                      $ORVEL_CONFIG\n"
           "  --help              show this text\n"
           "\n"
           "Access: the socket file has mode 0660. Root, the user of [driver] allowed_user\n"
           "(default: the user lorvand runs as) and the members of [driver] allowed_group may\n"
           "connect; anybody else is refused and logged.\n"
           "\n"
           "SIGTERM or SIGINT ends lorvand: the client is let go (orvel mode off, port\n"
           "released) and the socket file is removed.\n";
}

}  // namespace orvel

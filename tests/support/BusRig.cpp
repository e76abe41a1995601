/*
 * Starts the simulator and then the driver as child processes and judges each start by polling the
 * log file that the child writes. The order matters because the driver's COM1 is the link path
 * that the simulator puts in place. Simulator commands travel over its Unix socket, with a new
 * connection for each command, and the memory dump and the frame count are parsed from the answer
 * text. The rig does all its starting in the constructor, so callers check its ready flag before
 * they use it.
 */
#include "BusRig.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvel::testing {

namespace {

// Applies to each program separately, so a rig may wait about 20 seconds before both are up.
constexpr std::chrono::milliseconds kStartLimit{10000};
// Limits each single receive, not the whole answer; an answer that arrives in pieces may take
// longer in total.
constexpr int kAnswerLimitSeconds = 10;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The control socket's answer is complete with its last line: "ok" or "error: ...".
bool AnswerComplete(const std::string& answer) {
    if (answer.empty() || answer.back() != '\n')
        return false;
    // The search starts before the final newline. In "0012 0034\nok\n" (13 characters) it starts
    // at index 11 and finds the newline at 9, so the last line is "ok\n". For a lone "\n" the
    // position wraps to npos, the last line comes out empty and the answer counts as incomplete.
    const size_t start = answer.find_last_of('\n', answer.size() - 2);
    const std::string last = answer.substr(start == std::string::npos ? 0 : start + 1);
    return last == "ok\n" || last.rfind("error", 0) == 0;
}

}  // namespace

bool WriteBusSettings(const std::string& path, const std::string& folder, const std::string& link,
                      const std::string& socket) {
    std::ofstream out(path, std::ios::trunc);
    out << "[ports]\nCOM1 = " << link << "\n";
    for (const char* port : {"COM2", "COM3", "COM4"})
        out << port << " = " << folder << "/absent-" << port << "\n";
    out << "[driver]\nsocket = " << socket << "\n";
    out << "[program]\nlock_folder = " << folder << "\n";
    out << "backup_folder = " << folder << "/backups\n";
    // Closing flushes the buffer, so a write that fails only then still shows in the stream's
    // state below.
    out.close();
    return static_cast<bool>(out);
}

bool SimulatorProcess::Start(const std::string& folder, const std::string& link,
                             const std::vector<std::string>& args) {
    m_link = link;
    m_control = folder + "/sim-control.sock";
    m_log = folder + "/orvel-sim.log";
    std::vector<std::string> command = {ORVEL_SIM_PATH, "--link", m_link, "--control", m_control};
    command.insert(command.end(), args.begin(), args.end());
    if (!m_process.Start(command, {.out = m_log, .err = m_log}))
        return false;
    // It names its terminal once the line and the control socket are both in place.
    const auto serving = [&] {
        return ::access(m_link.c_str(), F_OK) == 0 && Contains(Log(), "pty: ");
    };
    // A child that dies ends the wait at once, so a failed start need not use up the limit. The
    // conditions are then tested again, since the wait also ends on death or time-out.
    WaitFor([&] { return !m_process.Running() || serving(); }, kStartLimit);
    if (m_process.Running() && serving())
        return true;
    m_process.Stop();
    return false;
}

std::string SimulatorProcess::Control(const std::string& command) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-filled, so leaving out the last byte keeps the path terminated.
    std::strncpy(address.sun_path, m_control.c_str(), sizeof address.sun_path - 1);
    const timeval limit{kAnswerLimitSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = command + "\n";
        // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could end
        // the test process.
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(line.size())) {
            char buffer[4096];
            while (!AnswerComplete(answer)) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // On a closed connection, an error or a time-out, what has arrived so far is
                // returned, possibly without its closing line.
                if (n <= 0)
                    break;
                answer.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    ::close(fd);
    return answer;
}

std::vector<uint16_t> SimulatorProcess::Dump(const std::string& node) const {
    std::istringstream in(Control("dump " + node));
    std::vector<uint16_t> words;
    for (std::string token; in >> token;) {
        // The only way to return words: a list that stops before "ok" falls out of the loop and
        // gives an empty result.
        if (token == "ok")
            return words;
        size_t used = 0;
        unsigned long word = 0;
        try {
            word = std::stoul(token, &used, 16);
        } catch (const std::exception&) {
            return {};
        }
        // Catches tokens that are hex only at the start. For "error:" stoul does not throw: it
        // reads the "e" as 14 and sets used to 1 against a size of 6.
        if (used != token.size() || word > 0xFFFF)
            return {};
        words.push_back(static_cast<uint16_t>(word));
    }
    return {};
}

bool DriverProcess::Start(const std::string& folder, const std::string& link,
                          const std::vector<std::string>& extraArgs) {
    m_socket = folder + "/lorvan.sock";
    m_config = folder + "/orvel.conf";
    m_log = folder + "/lorvand.log";
    // The settings must be on disk before the driver starts, as its command line names the file.
    if (!WriteBusSettings(m_config, folder, link, m_socket))
        return false;
    std::vector<std::string> command = {LORVAND_PATH, "--foreground", "--socket", m_socket,
                                        "--config",   m_config,       "--port",   "COM1=" + link};
    command.insert(command.end(), extraArgs.begin(), extraArgs.end());
    if (!m_process.Start(command, {.out = m_log, .err = m_log}))
        return false;
    // It says so once its socket accepts clients.
    const auto listening = [&] { return Contains(Log(), "listening"); };
    WaitFor([&] { return !m_process.Running() || listening(); }, kStartLimit);
    if (m_process.Running() && listening())
        return true;
    m_process.Stop();
    return false;
}

BusRig::BusRig(const std::string& system, const std::string& modules,
               const std::vector<std::string>& simArgs)
    : m_folder("orvel-bus") {
    if (Folder().empty())
        return;
    m_link = Folder() + "/unit";
    std::vector<std::string> args = {"--system", system};
    if (!modules.empty()) {
        args.push_back("--modules");
        args.push_back(modules);
    }
    args.insert(args.end(), simArgs.begin(), simArgs.end());
    // The driver is tried only once the simulator serves its line. If the driver then fails, the
    // simulator keeps running until the rig is destroyed.
    m_ready = m_sim.Start(Folder(), m_link, args) && m_driver.Start(Folder(), m_link);
}

long BusRig::FramesHeard() const {
    const std::string show = Control("show");
    const std::string key = "frames-heard: ";
    const size_t at = show.find(key);
    // strtol stops at the first character that is not a digit, so the lines after the number do no
    // harm.
    return at == std::string::npos ? -1 : std::strtol(show.c_str() + at + key.size(), nullptr, 10);
}

std::string BusRig::Diagnostics() const {
    // Reads the log files, not the processes, so it also works after a failed start.
    return "folder " + Folder() + "\norvel-sim:\n" + m_sim.Log() + "lorvand:\n" + m_driver.Log();
}

}  // namespace orvel::testing

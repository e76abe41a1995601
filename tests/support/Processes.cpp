#include "Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

extern char** environ;

namespace orvel::testing {

namespace {

using SteadyClock = std::chrono::steady_clock;

// waitpid that carries on after a signal.
pid_t Reap(pid_t pid, int* status, int options) {
    pid_t done;
    do {
        done = ::waitpid(pid, status, options);
    } while (done < 0 && errno == EINTR);
    return done;
}

}  // namespace

TempFolder::TempFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

TempFolder::~TempFolder() {
    if (m_path.empty() || m_keep)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

pid_t Spawn(const std::vector<std::string>& args, const SpawnIo& io) {
    if (args.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (io.stdinFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, io.stdinFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    constexpr int kCreate = O_WRONLY | O_CREAT | O_TRUNC;
    if (!io.out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, io.out.c_str(), kCreate, 0600);
    if (!io.err.empty()) {
        if (io.err == io.out) {
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, io.err.c_str(), kCreate, 0600);
        }
    }
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
             const std::function<void()>& idle) {
    const auto until = SteadyClock::now() + limit;
    while (!condition()) {
        if (SteadyClock::now() >= until)
            return false;
        if (idle) {
            idle();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

bool WaitForPath(const std::string& path, std::chrono::milliseconds limit) {
    return WaitFor([&] { return ::access(path.c_str(), F_OK) == 0; }, limit);
}

int WaitExit(pid_t pid) {
    int status = 0;
    if (pid <= 0 || Reap(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Stop(pid_t& pid, std::chrono::milliseconds grace) {
    if (pid <= 0)
        return true;
    ::kill(pid, SIGTERM);
    int status = 0;
    pid_t reaped = 0;
    // Not ours to wait for (reaped elsewhere) ends the wait too; it is never killed then.
    const bool ended = WaitFor(
        [&] {
            reaped = Reap(pid, &status, WNOHANG);
            return reaped != 0;
        },
        grace);
    if (!ended) {
        ::kill(pid, SIGKILL);
        reaped = Reap(pid, &status, 0);
    }
    pid = -1;
    return ended && reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ChildProcess::Start(const std::vector<std::string>& args, const SpawnIo& io) {
    Stop();
    m_endedCleanly = true;
    m_pid = Spawn(args, io);
    return m_pid > 0;
}

bool ChildProcess::Running() {
    if (m_pid <= 0)
        return false;
    int status = 0;
    const pid_t reaped = Reap(m_pid, &status, WNOHANG);
    if (reaped == 0)
        return true;
    m_pid = -1;
    m_endedCleanly = reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return false;
}

bool ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (m_pid <= 0) {
        const bool clean = m_endedCleanly;
        m_endedCleanly = true;
        return clean;
    }
    return testing::Stop(m_pid, grace);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orvel::testing

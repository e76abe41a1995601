#include "Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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
    // Everything the child needs is ready before the fork: between fork and exec it calls only
    // what is safe there (no allocation), since the test process may have other threads.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const char* out = io.out.empty() ? nullptr : io.out.c_str();
    const char* err = io.err.empty() ? nullptr : io.err.c_str();
    const bool errToOut = err != nullptr && io.err == io.out;
    // The exec's failure comes back through this pipe; a successful exec closes it.
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0)
        return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child ends with the test process however that ends: a failed fatal check that
        // aborts, a crash, a kill at a time-out. Nothing a test starts outlives it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int error = 0;
        // The descriptors opened here stay only as 0, 1 and 2 (dup2 drops close-on-exec).
        constexpr int kCreate = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
        const int in = io.stdinFd >= 0 ? io.stdinFd : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in < 0 || ::dup2(in, 0) < 0)
            error = errno;
        if (error == 0 && out != nullptr) {
            const int fd = ::open(out, kCreate, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0)
                error = errno;
        }
        if (error == 0 && err != nullptr) {
            const int fd = errToOut ? 1 : ::open(err, kCreate, 0600);
            if (fd < 0 || ::dup2(fd, 2) < 0)
                error = errno;
        }
        if (error == 0) {
            ::execve(argv[0], argv.data(), environ);
            error = errno;
        }
        ssize_t ignored = ::write(failure[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(failure[1]);
    if (pid < 0) {
        ::close(failure[0]);
        return -1;
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(failure[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(failure[0]);
    if (n > 0) {
        int status = 0;
        Reap(pid, &status, 0);
        return -1;
    }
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

double ProcessCpuSeconds(pid_t pid) {
    const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command name, which may hold blanks and parentheses itself.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace orvel::testing

#pragma once
// Child processes and private folders for the end-to-end tests and the timed runs. Standard
// library and POSIX only, so that GoogleTest, Qt Test and plain programs can all use it.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvel::testing {

// How long a child may take to end after SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{5000};

// A folder of its own under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "orvel-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return m_path; }
    // Leaves the folder in place, to look at after a failed run.
    void Keep() { m_keep = true; }

private:
    std::string m_path;
    bool m_keep = false;
};

// Where a child's standard streams go. stdin is /dev/null unless stdinFd is given; an empty
// path leaves stdout or stderr as this process has them; the same path for both puts both
// into one file. The files are created afresh.
struct SpawnIo {
    int stdinFd = -1;
    std::string out;
    std::string err;
};

// Starts the program args[0] (a path, not searched for) with args. Returns its pid, or -1 when
// it could not be started (no such program, a stream that cannot be opened).
//
// The child is killed when the thread that started it ends, which for a test is when the test
// process ends, however it ends: a failed fatal check, a crash, a kill at a time-out, none of
// which runs the destructors that would stop it. So start children from the test's own thread
// (not from a worker thread that ends before them).
pid_t Spawn(const std::vector<std::string>& args, const SpawnIo& io = {});

// Polls until the condition holds (true) or the limit has passed (false). Between two polls it
// calls `idle`, by default a 20 ms sleep; a GUI test passes one that runs its event loop.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
             const std::function<void()>& idle = {});
bool WaitForPath(const std::string& path, std::chrono::milliseconds limit);

// Waits for a child to end: its exit status, or -1 when a signal ended it.
int WaitExit(pid_t pid);

// Asks a child to end (SIGTERM), kills it (SIGKILL) once `grace` has passed, and reaps it.
// True when it exited with status 0 by itself, or when there was nothing to stop (pid <= 0).
// The pid is set to -1.
bool Stop(pid_t& pid, std::chrono::milliseconds grace = kStopGrace);

// A child process that is stopped, at the latest, with this object.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& args, const SpawnIo& io);
    // False once it has ended (it is reaped then).
    bool Running();
    // As orvel::testing::Stop; for a child that had ended by itself, whether it had ended
    // cleanly (once).
    bool Stop(std::chrono::milliseconds grace = kStopGrace);
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_endedCleanly = true;
};

// Processor time (user and system) that a running process has used so far, in seconds; 0 when
// it cannot be read.
double ProcessCpuSeconds(pid_t pid);

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace orvel::testing

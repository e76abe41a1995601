#pragma once
// Shared pieces of the driver's timed end-to-end benchmarks: a private folder, lorvand as a
// child process, and CPU time of processes.

#include <sys/types.h>
#include <cstdint>
#include <string>

namespace orvel::bench {

// A private folder under $TMPDIR (or /tmp), removed at the end.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
};

// Starts lorvand on socketPath with COM1 = link; the other ports lead nowhere. Waits until it
// listens. Returns its pid, or -1.
pid_t StartDaemon(const std::string& folder, const std::string& socketPath,
                  const std::string& link);
// SIGTERM and wait; true when it ended cleanly.
bool StopDaemon(pid_t pid);
// Waits (polling, at most limitMs) until path exists.
bool WaitForPath(const std::string& path, int limitMs = 5000);

// CPU time (user + system) in nanoseconds of every thread of a process, from schedstat.
uint64_t ProcessCpuNs(pid_t pid);
// CPU time of this process (all threads).
uint64_t SelfCpuNs();
uint64_t NowNs();

}  // namespace orvel::bench

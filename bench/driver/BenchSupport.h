#pragma once
// Shared pieces of the driver's timed end-to-end benchmarks: CPU time of processes. The
// private folder and lorvand come from the test rig (BusRig.h).

#include <sys/types.h>
#include <cstdint>
#include <string>

namespace orvel::bench {

// CPU time (user + system) in nanoseconds of every thread of a process, from schedstat.
uint64_t ProcessCpuNs(pid_t pid);
// CPU time of this process (all threads).
uint64_t SelfCpuNs();
uint64_t NowNs();

}  // namespace orvel::bench

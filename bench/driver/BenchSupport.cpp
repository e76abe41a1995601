/*
 * Gives the benchmarks their clocks, all in nanoseconds. Callers sample before and after the work
 * and use the difference.
 */
#include "BenchSupport.h"

#include <dirent.h>
#include <sys/resource.h>
#include <chrono>
#include <fstream>

namespace orvel::bench {

uint64_t NowNs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// Adds up the first schedstat number of each thread listed now. A process that is gone gives 0,
// and a thread that ends before its file is read adds nothing.
uint64_t ProcessCpuNs(pid_t pid) {
    uint64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        uint64_t onCpu = 0;
        if (in >> onCpu)
            total += onCpu;
    }
    ::closedir(dir);
    return total;
}

uint64_t SelfCpuNs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // 2 s and 5 us become 2000005000 ns.
    auto ns = [](const timeval& t) {
        return static_cast<uint64_t>(t.tv_sec) * 1000000000ull +
               static_cast<uint64_t>(t.tv_usec) * 1000ull;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

}  // namespace orvel::bench

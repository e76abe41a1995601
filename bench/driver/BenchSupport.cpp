#include "BenchSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace orvel::bench {

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lorvand-bench-XXXXXX";
    if (::mkdtemp(pattern.data()))
        path = pattern;
}

TempFolder::~TempFolder() {
    if (!path.empty())
        std::system(("rm -rf '" + path + "'").c_str());
}

uint64_t NowNs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

bool WaitForPath(const std::string& path, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 5) {
        if (::access(path.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

pid_t StartDaemon(const std::string& folder, const std::string& socketPath,
                  const std::string& link) {
    const std::string config = folder + "/orvel.conf";
    std::ofstream(config) << "[ports]\nCOM2 = " << folder << "/absent2\nCOM3 = " << folder
                          << "/absent3\nCOM4 = " << folder << "/absent4\n";
    const std::string port = "COM1=" + link;
    const std::string log = folder + "/lorvand.log";
    const char* argv[] = {LORVAND_PATH,       "--foreground", "--socket",
                          socketPath.c_str(), "--config",     config.c_str(),
                          "--port",           port.c_str(),   nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, LORVAND_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    for (int waited = 0; waited < 5000; waited += 5) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("listening") != std::string::npos)
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

bool StopDaemon(pid_t pid) {
    if (pid <= 0)
        return false;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
    auto ns = [](const timeval& t) {
        return static_cast<uint64_t>(t.tv_sec) * 1000000000ull +
               static_cast<uint64_t>(t.tv_usec) * 1000ull;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

}  // namespace orvel::bench

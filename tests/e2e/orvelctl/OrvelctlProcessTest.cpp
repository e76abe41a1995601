// orvelctl as a process, through the real port driver (lorvand on a private socket) to the
// simulated bus (orvel-sim on a pseudo-terminal), all in a temporary folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts a program with stdin from /dev/null (or a pipe kept open) and stdout/stderr to files.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath,
            const std::string& errPath, int stdinFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

class Bench {
public:
    // Starts orvel-sim for the system and lorvand with COM1 on the simulator's link.
    explicit Bench(const std::vector<std::string>& simArgs) {
        std::string pattern = ::testing::TempDir() + "orvelctl-e2eXXXXXX";
        m_folder = ::mkdtemp(pattern.data());
        m_link = m_folder + "/link";
        m_socket = m_folder + "/driver.sock";
        m_config = m_folder + "/orvel.conf";
        std::ofstream(m_config) << "[ports]\nCOM1 = " << m_link << "\nCOM2 = " << m_folder
                                << "/no-com2\nCOM3 = " << m_folder
                                << "/no-com3\nCOM4 = " << m_folder
                                << "/no-com4\n[driver]\nsocket = " << m_socket
                                << "\n[program]\nlock_folder = " << m_folder << "\n";
        // The simulator takes control commands on stdin: keep it open for its lifetime.
        if (::pipe(m_simInput) != 0)
            return;
        std::vector<std::string> sim = {ORVEL_SIM_PATH, "--link", m_link, "--quiet"};
        sim.insert(sim.end(), simArgs.begin(), simArgs.end());
        m_sim = Spawn(sim, m_folder + "/sim.out", m_folder + "/sim.err", m_simInput[0]);
        ::close(m_simInput[0]);
        if (!WaitFor([&] { return fs::exists(m_link); }, 10000))
            return;
        m_driver =
            Spawn({LORVAND_PATH, "--foreground", "--socket", m_socket, "--port", "COM1=" + m_link},
                  m_folder + "/driver.out", m_folder + "/driver.err");
        if (!WaitFor([&] { return fs::exists(m_socket); }, 10000))
            return;
        // Ready when a frame of the unit comes through the driver.
        m_ready = WaitFor(
            [&] {
                return Run({"--port", "COM1", "monitor", "--count", "1"}).status == 0;
            },
            30000);
    }
    ~Bench() {
        for (pid_t pid : {m_driver, m_sim}) {
            if (pid <= 0)
                continue;
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (m_simInput[1] >= 0)
            ::close(m_simInput[1]);
        fs::remove_all(m_folder);
    }

    bool Ready() const { return m_ready; }
    std::string Diagnostics() const {
        return ReadFile(m_folder + "/sim.err") + ReadFile(m_folder + "/driver.err");
    }

    Result Run(std::vector<std::string> args) const {
        args.insert(args.begin(), {ORVELCTL_PATH, "--config", m_config});
        Result result;
        const std::string out = m_folder + "/ctl.out";
        const std::string err = m_folder + "/ctl.err";
        const pid_t pid = Spawn(args, out, err);
        if (pid <= 0)
            return result;
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }

private:
    std::string m_folder, m_link, m_socket, m_config;
    int m_simInput[2] = {-1, -1};
    pid_t m_sim = -1;
    pid_t m_driver = -1;
    bool m_ready = false;
};

std::vector<std::string> Field(const Result& result, const std::string& name) {
    for (const std::string& line : result.Lines()) {
        if (line.rfind(name + ": ", 0) == 0)
            return {line.substr(name.size() + 2)};
    }
    return {};
}

struct Unit {
    const char* key;
    const char* modules;
    const char* type;
    const char* system;
    const char* modulesLine;
};

TEST(OrvelctlEndToEnd, IdentifyAndDumpSeveralUnits) {
    const Unit units[] = {
        {"KMQ", "starter", "1", "Model 12", "starter"},  // Varro: reversed page byte order
        {"MBQ", "windows=2", "24", "Model 05", "windows=3"},
        {"SHQ", "voice", "5", "Model 34", "voice"},
        {"KBQ", "none", "3", "Model 01", "none"},
    };
    for (const Unit& unit : units) {
        Bench bench({"--system", unit.key, "--modules", unit.modules, "--version", "5.134"});
        ASSERT_TRUE(bench.Ready()) << unit.key << "\n" << bench.Diagnostics();

        const Result identify = bench.Run({"identify"});  // the scan of COM1..COM4
        ASSERT_EQ(identify.status, 0) << unit.key << ": " << identify.err;
        EXPECT_EQ(Field(identify, "port"), std::vector<std::string>{"COM1"});
        EXPECT_EQ(Field(identify, "ecu-type"), std::vector<std::string>{unit.type});
        EXPECT_EQ(Field(identify, "alpha-code"), std::vector<std::string>{unit.key});
        EXPECT_EQ(Field(identify, "system"), std::vector<std::string>{unit.system});
        EXPECT_EQ(Field(identify, "version"), std::vector<std::string>{"05 86"});
        EXPECT_EQ(Field(identify, "modules"), std::vector<std::string>{unit.modulesLine});
        const std::vector<std::string> serial = Field(identify, "serial");
        ASSERT_EQ(serial.size(), 1u);
        EXPECT_EQ(serial[0].substr(0, 3), unit.key);

        const Result dump = bench.Run({"dump", "--port", "COM1"});
        ASSERT_EQ(dump.status, 0) << unit.key << ": " << dump.err;
        const auto lines = dump.Lines();
        ASSERT_EQ(lines.size(), 16u) << dump.out;
        for (const std::string& line : lines)
            EXPECT_EQ(line.size(), 8u * 5u - 1u) << line;
        // Words 8 and 9: the serial number's first three characters, high byte first.
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02X%02X %02X", unit.key[0], unit.key[1],
                      unit.key[2]);
        EXPECT_EQ(lines[1].substr(0, 7), expected) << unit.key;
    }
}

TEST(OrvelctlEndToEnd, ANewerUnitWithAWrongCodeIsGivenItsOwn) {
    Bench bench({"--system", "MBQ", "--serial", "KBQ12345A0AA"});
    ASSERT_TRUE(bench.Ready()) << bench.Diagnostics();
    const Result before = bench.Run({"identify", "--port", "COM1"});
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(Field(before, "alpha-code"), std::vector<std::string>{"KBQ"});

    const Result dump = bench.Run({"dump", "--port", "COM1"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.Lines()[1].substr(0, 9), "4D42 5100");  // "MB", "Q" and a zero byte

    const Result after = bench.Run({"identify", "--port", "COM1"});
    EXPECT_EQ(Field(after, "alpha-code"), std::vector<std::string>{"MBQ"});
    EXPECT_EQ(Field(after, "system"), std::vector<std::string>{"Model 05"});
}

TEST(OrvelctlEndToEnd, NoDriverIsAClearFailure) {
    std::string pattern = ::testing::TempDir() + "orvelctl-nodrvXXXXXX";
    const std::string folder = ::mkdtemp(pattern.data());
    std::ofstream(folder + "/orvel.conf") << "[driver]\nsocket = " << folder << "/absent.sock\n";
    const pid_t pid = Spawn({ORVELCTL_PATH, "--config", folder + "/orvel.conf", "identify"},
                            folder + "/out", folder + "/err");
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = ReadFile(folder + "/err");
    EXPECT_NE(err.find("orvelctl: no control unit found"), std::string::npos) << err;
    EXPECT_NE(err.find("absent.sock"), std::string::npos) << err;
    fs::remove_all(folder);
}

}  // namespace

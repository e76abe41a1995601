// The simulated bus as its own process on a pseudo-terminal, lorvand on a private socket, and
// the program's driver channel and memory classes on top: uploads, writes and faults go over
// real bytes on the line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "Archive.h"
#include "DriverChannel.h"
#include "EEPROMClass.h"
#include "SocketPortDevice.h"
#include "SystemTable.h"

extern char** environ;

namespace orvel {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 5s) {
    const auto until = SteadyClock::now() + limit;
    while (!condition()) {
        if (SteadyClock::now() >= until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Stop(pid_t& pid) {
    if (pid < 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    if (!Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

// The program's command path over the driver channel.
class ChannelLink final : public UnitLink {
public:
    explicit ChannelLink(CDriverChannel& channel) : m_channel(channel) {}
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override {
        return m_channel.Transact(request, reply, timeoutMs);
    }
    bool WaitTicks(uint32_t count) override { return m_channel.WaitTicks(count); }

private:
    CDriverChannel& m_channel;
};

struct SimProcess : ::testing::Test {
    std::string folder, linkPath, controlPath, socketPath, simLog, driverLog;
    pid_t sim = -1, driver = -1;
    ScriptedMessages messages;
    std::unique_ptr<CDriverChannel> channel;

    void Start(const std::string& system, const std::string& modules = "") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvel-sim-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        linkPath = folder + "/unit";
        controlPath = folder + "/control";
        socketPath = folder + "/lorvan.sock";
        simLog = folder + "/sim.log";
        driverLog = folder + "/lorvand.log";
        std::vector<std::string> simArgs = {ORVEL_SIM_PATH, "--system",   system,
                                            "--link",       linkPath,     "--control",
                                            controlPath,    "--defaults", FACTORY_DEFAULTS_DIR};
        if (!modules.empty()) {
            simArgs.push_back("--modules");
            simArgs.push_back(modules);
        }
        sim = Spawn(simArgs, simLog);
        ASSERT_GT(sim, 0);
        ASSERT_TRUE(Eventually([&] {
            return access(controlPath.c_str(), F_OK) == 0 && access(linkPath.c_str(), F_OK) == 0;
        })) << ReadText(simLog);

        const std::string config = folder + "/orvel.conf";
        std::ofstream(config) << "[ports]\nCOM2 = " << folder << "/absent2\nCOM3 = " << folder
                              << "/absent3\nCOM4 = " << folder << "/absent4\n";
        driver = Spawn({LORVAND_PATH, "--foreground", "--socket", socketPath, "--config", config,
                        "--port", "COM1=" + linkPath},
                       driverLog);
        ASSERT_GT(driver, 0);
        ASSERT_TRUE(Eventually([&] { return access(socketPath.c_str(), F_OK) == 0; }))
            << ReadText(driverLog);

        channel = std::make_unique<CDriverChannel>(
            SocketDeviceOpener(socketPath), [](const std::string&) { return true; },
            SystemClockInstance(), messages);
        ASSERT_TRUE(channel->Open("COM1")) << ReadText(driverLog);
    }

    void TearDown() override {
        if (channel)
            channel->Close(false, true);
        channel.reset();
        Stop(driver);
        Stop(sim);
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }

    // One control command; the answer up to and including its "ok" or "error" line.
    std::string Control(const std::string& command) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, controlPath.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return "connect failed";
        }
        const std::string line = command + "\n";
        send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        std::string answer;
        char buffer[4096];
        while (answer.find("ok\n") == std::string::npos &&
               answer.find("error") == std::string::npos) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        return answer;
    }

    std::vector<uint16_t> Dump(const std::string& node = "unit") {
        std::istringstream in(Control("dump " + node));
        std::vector<uint16_t> words;
        for (std::string w; in >> w && w != "ok";) {
            words.push_back(static_cast<uint16_t>(std::stoul(w, nullptr, 16)));
        }
        return words;
    }
};

struct Family {
    const char* key;
    int ecuType;
};

class Upload : public SimProcess, public ::testing::WithParamInterface<Family> {};

TEST_P(Upload, WholeImageThroughTheDriverMatchesTheUnit) {
    Start(GetParam().key);
    const CSystemEntry* entry = SystemTable().Lookup(GetParam().key);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(channel->SetOrvelMode(true));

    ChannelLink link(*channel);
    MemoryServices services;
    services.link = &link;
    services.messages = &messages;
    auto memory = CreateEEPROMClass(GetParam().ecuType, services);
    ASSERT_TRUE(memory);
    ASSERT_TRUE(memory->Upload());
    const uint16_t* words = memory->GetWordPtr(0, false);
    const std::vector<uint16_t> uploaded(words, words + 128);

    // The unit started from its factory-defaults archive, and the upload read all of it.
    ArchiveContents archive;
    std::string reason;
    ASSERT_TRUE(ReadArchiveFile(std::string(FACTORY_DEFAULTS_DIR) + "/" + entry->defaultsFile,
                                archive, reason))
        << reason;
    EXPECT_EQ(Dump(), archive.words);
    EXPECT_EQ(uploaded, archive.words);
    EXPECT_EQ(memory->GetAlphaCode(), GetParam().key);

    // A page write, then the page read back from the unit.
    ASSERT_TRUE(memory->SetWord(40, 0xBEEF));
    EXPECT_EQ(Dump()[40], 0xBEEF);
    *memory->GetWordPtr(40, false) = 0;
    EXPECT_EQ(*memory->GetWordPtr(40, true), 0xBEEF);
}

INSTANTIATE_TEST_SUITE_P(Families, Upload,
                         ::testing::Values(Family{"KMQ", 1}, Family{"KHQ", 2}, Family{"SHQ", 5},
                                           Family{"SNQ", 6}, Family{"KBQ", 3}, Family{"R7M", 9},
                                           Family{"NKQ", 118}, Family{"MBQ", 24}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(SimProcess, StatusBroadcastsReachTheCaptureBufferAndStopInOrvelMode) {
    Start("KHQ");
    ASSERT_EQ(Control("state armed"), "ok\n");
    std::this_thread::sleep_for(600ms);
    int broadcasts = 0;
    uint8_t state = 0xFF;
    for (;;) {
        CLinkPacket packet = CLinkPacket::ReceiveBuffer();
        if (channel->ReadCapturedFrame(packet) != LINK_OK)
            break;
        if (packet.GetDestination() == 0xF1) {
            ++broadcasts;
            state = packet.GetFrame()[5] & 0x0F;
        }
    }
    EXPECT_GE(broadcasts, 4);
    EXPECT_EQ(state, 2);

    ASSERT_TRUE(channel->SetOrvelMode(true));
    std::this_thread::sleep_for(100ms);
    for (CLinkPacket p = CLinkPacket::ReceiveBuffer(); channel->ReadCapturedFrame(p) == LINK_OK;
         p = CLinkPacket::ReceiveBuffer()) {
    }
    std::this_thread::sleep_for(500ms);
    CLinkPacket packet = CLinkPacket::ReceiveBuffer();
    EXPECT_NE(channel->ReadCapturedFrame(packet), LINK_OK);
}

TEST_F(SimProcess, VanishedLineTimesOutThenComesBack) {
    Start("KHQ");
    ASSERT_TRUE(channel->SetOrvelMode(true));
    const uint8_t query[] = {0x3C, 0x13};
    auto ask = [&] {
        CLinkPacket request(0xC0, 0xC1, query, 2, 1);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        return channel->Transact(request, reply, 500);
    };
    ASSERT_EQ(ask(), LINK_OK);
    // Longer than the program's 3 s send limit, so the request cannot wait it out.
    ASSERT_EQ(Control("fault vanish 4000"), "ok\n");
    EXPECT_EQ(ask(), LINK_TIMEOUT);
    // The driver reopens the same path once the simulator's new line is there.
    EXPECT_TRUE(Eventually([&] { return ask() == LINK_OK; }, 8s)) << ReadText(driverLog);
}

TEST_F(SimProcess, ModulesAnswerOverTheLine) {
    Start("SHQ", "starter,voice,windows=3,siren,pager");
    ASSERT_TRUE(channel->SetOrvelMode(true));
    auto answers = [&](uint8_t node, std::vector<uint8_t> data) {
        CLinkPacket request(node, 0xC1, data.data(), data.size(), 1);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        return channel->Transact(request, reply, 500) == LINK_OK;
    };
    EXPECT_TRUE(answers(0xB1, {0x3C, 0x13}));
    EXPECT_TRUE(answers(0x91, {0x3C, 0x13}));
    EXPECT_TRUE(answers(0xA1, {0x3C, 0x13, 3}));
    EXPECT_FALSE(answers(0xA1, {0x3C, 0x13, 4}));
    EXPECT_TRUE(answers(0xD1, {0x3B, 0x10, 0x00}));
    EXPECT_TRUE(answers(0xE1, {0x3C, 0x13}));
}

}  // namespace
}  // namespace orvel

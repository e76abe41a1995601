// lorvand as its own process on a private socket, a unit on a pseudo-terminal, and the
// program's link classes on top: the whole way from CSerialDataDoc to the wire and back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "DriverChannel.h"
#include "PtyUnit.h"
#include "SerialDataDoc.h"
#include "Settings.h"
#include "SocketPortDevice.h"

extern char** environ;

namespace orvel {
namespace {

using testing::PtyUnit;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr uint8_t kEcuType = 5;
const uint8_t kTypeQuery[] = {0x3C, 0x13};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls a condition until it holds or the limit passes.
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

struct DaemonFixture : ::testing::Test {
    std::string folder;
    std::string socketPath;
    std::string linkPath;
    std::string tracePath;
    std::string logPath;
    pid_t daemon = -1;
    std::unique_ptr<PtyUnit> unit;
    ScriptedMessages messages;

    // The unit on the other end of COM1: by default the small unit of these tests, which
    // can be told to misbehave.
    virtual void StartUnit() {
        unit = std::make_unique<PtyUnit>(linkPath, kEcuType);
        ASSERT_TRUE(unit->Plug());
    }

    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/lorvand-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        socketPath = folder + "/lorvan.sock";
        linkPath = folder + "/unit";
        tracePath = folder + "/trace.txt";
        logPath = folder + "/lorvand.log";
        ASSERT_NO_FATAL_FAILURE(StartUnit());

        // Only COM1 leads anywhere; the other names point into the private folder.
        const std::string config = folder + "/orvel.conf";
        std::ofstream(config) << "[ports]\nCOM2 = " << folder << "/absent2\nCOM3 = " << folder
                              << "/absent3\nCOM4 = " << folder << "/absent4\n";
        const std::string port = "COM1=" + linkPath;
        const char* argv[] = {LORVAND_PATH, "--foreground",    "--socket", socketPath.c_str(),
                              "--config",   config.c_str(),    "--port",   port.c_str(),
                              "--trace",    tracePath.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ASSERT_EQ(::posix_spawn(&daemon, LORVAND_PATH, &actions, nullptr, const_cast<char**>(argv),
                                environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(Eventually([&] {
            return ReadText(logPath).find("listening") != std::string::npos;
        })) << ReadText(logPath);
    }

    // Ends the daemon as systemd would; true when it left cleanly.
    bool StopDaemon() {
        if (daemon < 0)
            return true;
        ::kill(daemon, SIGTERM);
        int status = 0;
        const bool ended =
            Eventually([&] { return ::waitpid(daemon, &status, WNOHANG) == daemon; });
        if (!ended) {
            ::kill(daemon, SIGKILL);
            ::waitpid(daemon, &status, 0);
        }
        daemon = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    void TearDown() override {
        EXPECT_TRUE(StopDaemon()) << ReadText(logPath);
        unit.reset();
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }

    PortMap Ports() {
        Settings settings;
        settings.ReadFile(folder + "/orvel.conf");
        PortMap map = PortMap::FromSettings(settings);
        map.Set("COM1", linkPath);
        return map;
    }

    CDriverChannel MakeChannel() {
        return CDriverChannel(SocketDeviceOpener(socketPath), PathPortProbe(Ports()),
                              SystemClockInstance(), messages);
    }

    static uint32_t TypeQuery(CDriverChannel& channel, CLinkPacket& reply) {
        CLinkPacket request(0xC0, 0xC1, kTypeQuery, sizeof kTypeQuery, 0);
        reply = CLinkPacket::ReceiveBuffer();
        return channel.Transact(request, reply, 500);
    }
};

// The simulated bus (orvel-sim) on COM1 in place of the small test unit.
struct SimulatorFixture : DaemonFixture {
    pid_t simulator = -1;
    static constexpr int kSimulatedType = 5;

    void StartUnit() override {
        const std::string log = folder + "/orvel-sim.log";
        const std::string type = std::to_string(kSimulatedType);
        const char* argv[] = {ORVEL_SIM_PATH, "--system",       type.c_str(),
                              "--link",       linkPath.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ASSERT_EQ(::posix_spawn(&simulator, ORVEL_SIM_PATH, &actions, nullptr,
                                const_cast<char**>(argv), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(Eventually([&] { return ::access(linkPath.c_str(), F_OK) == 0; }))
            << ReadText(log);
    }

    void TearDown() override {
        DaemonFixture::TearDown();
        if (simulator > 0) {
            ::kill(simulator, SIGTERM);
            ::waitpid(simulator, nullptr, 0);
        }
    }

    // Polls the capture until it delivers a frame (true) or the limit passes.
    static bool CapturesTraffic(CDriverChannel& channel, std::chrono::milliseconds limit) {
        return Eventually(
            [&] {
                CLinkPacket frame = CLinkPacket::ReceiveBuffer();
                return channel.ReadCapturedFrame(frame) == LINK_OK;
            },
            limit);
    }
};

TEST_F(SimulatorFixture, ScanFindsTheSimulatedUnitAndIdentifiesIt) {
    LinkAppState app;
    CSerialDataDoc::Environment environment{SocketDeviceOpener(socketPath), PathPortProbe(Ports()),
                                            &SystemClockInstance(), &messages, folder};
    CSerialDataDoc doc(environment, app);
    ASSERT_TRUE(doc.ScanPorts()) << "COM1: " << doc.DialogState().portText[0] << "\nlorvand:\n"
                                 << ReadText(logPath) << "orvel-sim:\n"
                                 << ReadText(folder + "/orvel-sim.log") << "trace:\n"
                                 << ReadText(tracePath);
    EXPECT_EQ(doc.ConnectedPort(), "COM1");
    EXPECT_EQ(doc.DialogState().driverErrorCode, 0u);
    EXPECT_TRUE(doc.DialogState().portText[1].empty());  // the scan stopped at COM1

    CLinkPacket request(0xC0, 0xC1, kTypeQuery, sizeof kTypeQuery, 0);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    ASSERT_EQ(doc.SendCommand(request, reply, 500), LINK_OK);
    EXPECT_EQ(reply.GetSource(), 0xC0);
    EXPECT_EQ(reply.Data(0), 0x3F);
    EXPECT_EQ(reply.Data(1), 0x13);
    EXPECT_EQ(reply.Data(2), kSimulatedType);

    // Orvel mode reaches the unit over the wire: its broadcasts stop, and resume after "off".
    CDriverChannel& channel = doc.GetChannel();
    ASSERT_TRUE(doc.SetOrvelMode(true));
    doc.WaitTicks(300);
    while (CapturesTraffic(channel, 0ms)) {
    }
    EXPECT_FALSE(CapturesTraffic(channel, 1000ms));
    ASSERT_TRUE(doc.SetOrvelMode(false));
    EXPECT_TRUE(CapturesTraffic(channel, 2000ms));
    EXPECT_TRUE(messages.Texts().empty());

    const std::string trace = ReadText(tracePath);
    EXPECT_NE(trace.find("TX  24 C0 C1 3C 13 F4"), std::string::npos) << trace;
    EXPECT_NE(trace.find("RX  54 C1 C0 3F 13 05"), std::string::npos) << trace;
}

TEST_F(DaemonFixture, NoiseOnTheLineIsSkippedWithoutLosingTheReply) {
    CDriverChannel channel = MakeChannel();
    ASSERT_TRUE(channel.Open("COM1"));
    channel.ReadLinkStatus();  // start from clear latches
    for (PtyUnit::Fault fault :
         {PtyUnit::Fault::GarbageBeforeReply, PtyUnit::Fault::BadFrameBeforeReply}) {
        unit->SetFault(fault);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        ASSERT_EQ(TypeQuery(channel, reply), LINK_OK) << static_cast<int>(fault);
        EXPECT_EQ(reply.Data(2), kEcuType);
        const uint32_t status = channel.ReadLinkStatus();
        EXPECT_NE(status & (1u << 3), 0u) << "bad input is latched in the link status";
        EXPECT_NE(status & 1u, 0u);
    }
    channel.Close(false, true);
}

TEST_F(DaemonFixture, ReplyFromTheWrongNodeIsABadReply) {
    CDriverChannel channel = MakeChannel();
    ASSERT_TRUE(channel.Open("COM1"));
    unit->SetFault(PtyUnit::Fault::WrongSource);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    EXPECT_EQ(TypeQuery(channel, reply), LINK_BAD_REPLY);
    EXPECT_EQ(reply.GetSource(), 0xB1);
    channel.Close(false, true);
}

TEST_F(DaemonFixture, CablePulledMidTransactionTimesOutAndRecovers) {
    CDriverChannel channel = MakeChannel();
    ASSERT_TRUE(channel.Open("COM1"));
    unit->SetFault(PtyUnit::Fault::UnplugOnRequest);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    EXPECT_EQ(TypeQuery(channel, reply), LINK_TIMEOUT);
    EXPECT_FALSE(unit->Plugged());

    // While the device is away: the vanished bit, no started bit, and requests time out.
    const uint32_t away = channel.ReadLinkStatus();
    EXPECT_NE(away & (1u << 2), 0u) << ReadText(logPath);
    EXPECT_EQ(away & 1u, 0u);
    EXPECT_EQ(TypeQuery(channel, reply), LINK_TIMEOUT);

    // Plugged in again: the driver reopens the line by itself and the next query works.
    unit->SetFault(PtyUnit::Fault::None);
    ASSERT_TRUE(unit->Plug());
    EXPECT_TRUE(Eventually([&] { return (channel.ReadLinkStatus() & 1u) != 0; }));
    ASSERT_EQ(TypeQuery(channel, reply), LINK_OK);
    EXPECT_EQ(reply.Data(2), kEcuType);
    channel.Close(false, true);

    EXPECT_NE(ReadText(tracePath).find("--  timeout"), std::string::npos);
}

TEST_F(DaemonFixture, SilentUnitTimesOutAndTheDriverStopsCleanly) {
    CDriverChannel channel = MakeChannel();
    ASSERT_TRUE(channel.Open("COM1"));
    unit->SetFault(PtyUnit::Fault::Silent);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    EXPECT_EQ(TypeQuery(channel, reply), LINK_TIMEOUT);
    EXPECT_EQ(unit->TypeQueries(), 1);
    ASSERT_TRUE(channel.SetOrvelMode(true));
    ASSERT_TRUE(Eventually([&] { return unit->OrvelMode(); }));

    // SIGTERM with a client still attached: orvel mode is left and the socket removed.
    EXPECT_TRUE(StopDaemon());
    EXPECT_TRUE(Eventually([&] { return !unit->OrvelMode(); }));
    EXPECT_NE(::access(socketPath.c_str(), F_OK), 0);
    channel.Close(false, true);
}

}  // namespace
}  // namespace orvel

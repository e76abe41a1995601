// lorvand as its own process on a private socket, a unit on a pseudo-terminal, and the
// program's link classes on top: the whole way from CSerialDataDoc to the wire and back.

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>

#include "BusRig.h"
#include "DriverChannel.h"
#include "PtyUnit.h"
#include "SerialDataDoc.h"
#include "Settings.h"
#include "SocketPortDevice.h"

namespace orvel {
namespace {

using testing::PtyUnit;
using namespace std::chrono_literals;

constexpr uint8_t kEcuType = 5;
const uint8_t kTypeQuery[] = {0x3C, 0x13};

struct DaemonFixture : ::testing::Test {
    testing::TempFolder folder{"lorvand-e2e"};
    std::string linkPath;
    std::string tracePath;
    testing::DriverProcess daemon;
    std::unique_ptr<PtyUnit> unit;
    ScriptedMessages messages;

    // The unit on the other end of COM1: by default the small unit of these tests, which
    // can be told to misbehave.
    virtual void StartUnit() {
        unit = std::make_unique<PtyUnit>(linkPath, kEcuType);
        ASSERT_TRUE(unit->Plug());
    }

    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        linkPath = folder.Path() + "/unit";
        tracePath = folder.Path() + "/trace.txt";
        ASSERT_NO_FATAL_FAILURE(StartUnit());
        // Only COM1 leads anywhere; the other names point into the private folder.
        ASSERT_TRUE(daemon.Start(folder.Path(), linkPath, {"--trace", tracePath})) << daemon.Log();
    }

    // Ends the daemon as systemd would; true when it left cleanly.
    bool StopDaemon() { return daemon.Stop(); }

    void TearDown() override {
        EXPECT_TRUE(StopDaemon()) << daemon.Log();
        unit.reset();
    }

    PortMap Ports() {
        Settings settings;
        settings.ReadFile(daemon.ConfigPath());
        PortMap map = PortMap::FromSettings(settings);
        map.Set("COM1", linkPath);
        return map;
    }

    CDriverChannel MakeChannel() {
        return CDriverChannel(SocketDeviceOpener(daemon.Socket()), PathPortProbe(Ports()),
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
    testing::SimulatorProcess simulator;
    static constexpr int kSimulatedType = 5;

    void StartUnit() override {
        ASSERT_TRUE(
            simulator.Start(folder.Path(), linkPath, {"--system", std::to_string(kSimulatedType)}))
            << simulator.Log();
    }

    void TearDown() override {
        DaemonFixture::TearDown();
        simulator.Stop();
    }

    // Polls the capture until it delivers a frame (true) or the limit passes.
    static bool CapturesTraffic(CDriverChannel& channel, std::chrono::milliseconds limit) {
        return testing::WaitFor(
            [&] {
                CLinkPacket frame = CLinkPacket::ReceiveBuffer();
                return channel.ReadCapturedFrame(frame) == LINK_OK;
            },
            limit);
    }
};

TEST_F(SimulatorFixture, ScanFindsTheSimulatedUnitAndIdentifiesIt) {
    LinkAppState app;
    CSerialDataDoc::Environment environment;
    environment.opener = SocketDeviceOpener(daemon.Socket());
    environment.probe = PathPortProbe(Ports());
    environment.clock = &SystemClockInstance();
    environment.messages = &messages;
    environment.lockFolder = folder.Path();
    CSerialDataDoc doc(environment, app);
    ASSERT_TRUE(doc.ScanPorts()) << "COM1: " << doc.DialogState().portText[0] << "\nlorvand:\n"
                                 << daemon.Log() << "orvel-sim:\n"
                                 << simulator.Log() << "trace:\n"
                                 << testing::ReadFile(tracePath);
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

    const std::string trace = testing::ReadFile(tracePath);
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
    EXPECT_NE(away & (1u << 2), 0u) << daemon.Log();
    EXPECT_EQ(away & 1u, 0u);
    EXPECT_EQ(TypeQuery(channel, reply), LINK_TIMEOUT);

    // Plugged in again: the driver reopens the line by itself and the next query works.
    unit->SetFault(PtyUnit::Fault::None);
    ASSERT_TRUE(unit->Plug());
    EXPECT_TRUE(testing::WaitFor([&] { return (channel.ReadLinkStatus() & 1u) != 0; }, 5s));
    ASSERT_EQ(TypeQuery(channel, reply), LINK_OK);
    EXPECT_EQ(reply.Data(2), kEcuType);
    channel.Close(false, true);

    EXPECT_NE(testing::ReadFile(tracePath).find("--  timeout"), std::string::npos);
}

TEST_F(DaemonFixture, SilentUnitTimesOutAndTheDriverStopsCleanly) {
    CDriverChannel channel = MakeChannel();
    ASSERT_TRUE(channel.Open("COM1"));
    unit->SetFault(PtyUnit::Fault::Silent);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    EXPECT_EQ(TypeQuery(channel, reply), LINK_TIMEOUT);
    EXPECT_EQ(unit->TypeQueries(), 1);
    ASSERT_TRUE(channel.SetOrvelMode(true));
    ASSERT_TRUE(testing::WaitFor([&] { return unit->OrvelMode(); }, 5s));

    // SIGTERM with a client still attached: orvel mode is left and the socket removed.
    EXPECT_TRUE(StopDaemon());
    EXPECT_TRUE(testing::WaitFor([&] { return !unit->OrvelMode(); }, 5s));
    EXPECT_NE(::access(daemon.Socket().c_str(), F_OK), 0);
    channel.Close(false, true);
}

}  // namespace
}  // namespace orvel

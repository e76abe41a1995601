// The simulated bus as its own process on a pseudo-terminal, lorvand on a private socket, and
// the program's driver channel and memory classes on top: uploads, writes and faults go over
// real bytes on the line.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <thread>

#include "Archive.h"
#include "BusRig.h"
#include "DriverChannel.h"
#include "EEPROMClass.h"
#include "SocketPortDevice.h"
#include "SystemTable.h"

namespace orvel {
namespace {

using namespace std::chrono_literals;
using testing::BusRig;

// The program's command path over the driver channel.
class ChannelLink final : public UnitLink {
public:
    // Drives the program's channel and memory classes against a simulator process and compares
    // what they see with the simulator's own view, asked for over its control connection. The
    // fixture starts the bus, opens a channel on COM1 and takes both down in reverse order. The
    // link adapter passes the memory class's commands on to that channel, so an upload or a write
    // crosses the line. Other tests use the channel directly for broadcasts, a vanished line and
    // module addresses, and the last one checks only the simulator's command line.
    explicit ChannelLink(CDriverChannel& channel) : m_channel(channel) {}
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override {
        return m_channel.Transact(request, reply, timeoutMs);
    }
    bool WaitTicks(uint32_t count) override { return m_channel.WaitTicks(count); }

private:
    // Not owned: the channel must outlive the link. In the upload test the link is a local, gone
    // before TearDown resets the channel.
    CDriverChannel& m_channel;
};

// Declares the bus and the messages before the channel, so that the channel is also destroyed
// first if the members go by themselves.
struct SimProcess : ::testing::Test {
    std::unique_ptr<BusRig> bus;
    ScriptedMessages messages;
    std::unique_ptr<CDriverChannel> channel;

    void Start(const std::string& system, const std::string& modules = "") {
        bus = std::make_unique<BusRig>(
            system, modules, std::vector<std::string>{"--defaults", FACTORY_DEFAULTS_DIR});
        ASSERT_TRUE(bus->Ready()) << bus->Diagnostics();
        channel = std::make_unique<CDriverChannel>(
            SocketDeviceOpener(bus->Socket()), [](const std::string&) { return true; },
            SystemClockInstance(), messages);
        ASSERT_TRUE(channel->Open("COM1")) << bus->Diagnostics();
    }

    void TearDown() override {
        // Null when Start failed before it made the channel; TearDown runs in that case too.
        if (channel)
            channel->Close(false, true);
        // The channel goes before the bus, so that the driver is still there while its client lets
        // go.
        channel.reset();
        bus.reset();
    }
};

struct Family {
    const char* key;
    int ecuType;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Family's namespace;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const Family& family, std::ostream* out) {
    *out << family.key << " (ECU type " << family.ecuType << ")";
}

// WithParamInterface rather than TestWithParam, because SimProcess already derives from Test and a
// second Test base would be ambiguous.
class Upload : public SimProcess, public ::testing::WithParamInterface<Family> {};

TEST_P(Upload, WholeImageThroughTheDriverMatchesTheUnit) {
    Start(GetParam().key);
    const CSystemEntry* entry = SystemTable().Lookup(GetParam().key);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(channel->SetOrvelMode(true));

    ChannelLink link(*channel);
    // Holds plain pointers to the link and the messages. The memory object is declared after them
    // and is therefore destroyed before the link.
    MemoryServices services;
    services.link = &link;
    services.messages = &messages;
    auto memory = CreateEEPROMClass(GetParam().ecuType, services);
    ASSERT_TRUE(memory);
    ASSERT_TRUE(memory->Upload());
    const uint16_t* words = memory->GetWordPtr(0, false);
    // Copies the 128 words out of the memory object's buffer, so that they can be compared as a
    // vector with the archive.
    const std::vector<uint16_t> uploaded(words, words + 128);

    // The unit started from its factory-defaults archive, and the upload read all of it.
    ArchiveContents archive;
    std::string reason;
    ASSERT_TRUE(ReadArchiveFile(std::string(FACTORY_DEFAULTS_DIR) + "/" + entry->defaultsFile,
                                archive, reason))
        << reason;
    // Checked before the upload's result, to tell a unit that started with the wrong contents from
    // an upload that read them wrongly.
    EXPECT_EQ(bus->Dump(), archive.words);
    EXPECT_EQ(uploaded, archive.words);
    EXPECT_EQ(memory->GetAlphaCode(), GetParam().key);

    // A page write, then the page read back from the unit.
    ASSERT_TRUE(memory->SetWord(40, 0xBEEF));
    // Asks the simulator and not the memory object, whose own copy would not prove that the write
    // reached the unit.
    EXPECT_EQ(bus->Dump()[40], 0xBEEF);
    *memory->GetWordPtr(40, false) = 0;
    // The local copy was just set to zero, so 0xBEEF can only come from a fresh read, which the
    // true argument asks for.
    EXPECT_EQ(*memory->GetWordPtr(40, true), 0xBEEF);
}

// The key becomes part of the test's name, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Families, Upload,
                         ::testing::Values(Family{"KMQ", 1}, Family{"KHQ", 2}, Family{"SHQ", 5},
                                           Family{"SNQ", 6}, Family{"KBQ", 3}, Family{"R7M", 9},
                                           Family{"NKQ", 118}, Family{"MBQ", 24}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(SimProcess, StatusBroadcastsReachTheCaptureBufferAndStopInOrvelMode) {
    Start("KHQ");
    ASSERT_EQ(bus->Control("state armed"), "ok\n");
    std::this_thread::sleep_for(600ms);
    int broadcasts = 0;
    // Outside the 0 to 15 that the mask below can give, so a failure with 255 means that no
    // broadcast was seen.
    uint8_t state = 0xFF;
    // Reads until the capture buffer has nothing more to give. The last broadcast decides the
    // state, so an earlier one from before the unit was armed does no harm.
    for (;;) {
        CLinkPacket packet = CLinkPacket::ReceiveBuffer();
        if (channel->ReadCapturedFrame(packet) != LINK_OK)
            break;
        if (packet.GetDestination() == 0xF1) {
            ++broadcasts;
            // The state is the low four bits: a byte of 0x42 would give 2, the value expected for
            // "armed".
            state = packet.GetFrame()[5] & 0x0F;
        }
    }
    EXPECT_GE(broadcasts, 4);
    EXPECT_EQ(state, 2);

    ASSERT_TRUE(channel->SetOrvelMode(true));
    std::this_thread::sleep_for(100ms);
    // Throws away what was captured before the mode changed, after 100 ms for frames still on
    // their way. Otherwise an old broadcast would fail the check that follows the 500 ms of
    // silence.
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
    // Builds a new request and reply for each call, since the polling at the end repeats it.
    auto ask = [&] {
        CLinkPacket request(0xC0, 0xC1, query, 2, 1);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        return channel->Transact(request, reply, 500);
    };
    // Shows that the query works on a sound line, so that the later time-out can be put down to
    // the fault.
    ASSERT_EQ(ask(), LINK_OK);
    // Longer than the program's 3 s send limit, so the request cannot wait it out.
    ASSERT_EQ(bus->Control("fault vanish 4000"), "ok\n");
    // The 3 s limit runs out about 1 s before the line returns at 4 s; the polling below then has
    // 8 s to see an answer.
    EXPECT_EQ(ask(), LINK_TIMEOUT);
    // The driver reopens the same path once the simulator's new line is there.
    EXPECT_TRUE(testing::WaitFor([&] { return ask() == LINK_OK; }, 8s)) << bus->Diagnostics();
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
    // Differs from the accepted query above only in its last byte, 4 instead of 3, which shows
    // that the node does not answer just anything.
    EXPECT_FALSE(answers(0xA1, {0x3C, 0x13, 4}));
    EXPECT_TRUE(answers(0xD1, {0x3B, 0x10, 0x00}));
    EXPECT_TRUE(answers(0xE1, {0x3C, 0x13}));
}

// What the simulator refuses to start with: a capture file that does not read, and a speed
// out of range or without a recording. It says why and ends with status 2.
TEST(SimCommandLine, ReplayRefusesBadInput) {
    testing::TempFolder folder("orvel-sim-args");
    const std::string bad = folder.Path() + "/bad.cap";
    {
        // The inner scope closes the file, so its text is on disk before the simulator reads it.
        std::ofstream file(bad);
        file << "# orvel capture 1\n0.1 RX 44 F1 C0 3F 10 02 00 47 ok\n";
    }
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The last two cases also name the bad capture, yet expect only the complaint about the speed:
    // that is checked before the file is read.
    const Case cases[] = {
        {{"--replay", bad},
         "orvel-sim: " + bad + ": line 2: the checksum flag says ok but the checksum is wrong\n"},
        {{"--replay", folder.Path() + "/none.cap"},
         "orvel-sim: cannot read " + folder.Path() + "/none.cap: No such file or directory\n"},
        {{"--speed", "2"}, "orvel-sim: --speed goes with --replay FILE\n"},
        {{"--replay", bad, "--speed", "0"}, "orvel-sim: --speed takes a number from 0.01 to 100\n"},
        {{"--replay", bad, "--speed", "fast"},
         "orvel-sim: --speed takes a number from 0.01 to 100\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {ORVEL_SIM_PATH, "--system", "KHQ", "--link",
                                         folder.Path() + "/unit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string err = folder.Path() + "/err";
        const pid_t pid = testing::Spawn(args, {.out = folder.Path() + "/out", .err = err});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(testing::WaitExit(pid), 2) << c.message;
        // Compares the whole text, so an additional line would fail too. The wait above ensures
        // that the simulator has finished writing.
        EXPECT_EQ(testing::ReadFile(err), c.message);
    }
}

}  // namespace
}  // namespace orvel

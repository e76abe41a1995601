/*
 * Drives a CDriverChannel against a scripted port device and checks which driver calls it makes,
 * what it returns and how long it takes. A test sets the configure hook, opens the channel, which
 * gets a new device prepared by that hook, and then looks at the calls the device recorded.
 * Channel and device share a virtual clock, so pauses and timeouts can be stated to the
 * millisecond. Keep-alive calls come from a worker thread, and the test for them has to
 * synchronise with it before moving the clock.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "DriverChannel.h"
#include "ScriptedPortDevice.h"

namespace orvel {
namespace {

using testing::MakeFrame;
using testing::ScriptedPortDevice;

// A channel whose opener hands out one scripted device per Open.
struct ChannelFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the clock, the messages and the devices stand
    // before the channel that uses them and outlive it.
    VirtualClock clock;
    ScriptedMessages messages;
    // Shared with the ForwardingDevice that the channel owns, so the recorded calls can still be
    // read after the channel has closed.
    std::vector<std::shared_ptr<ScriptedPortDevice>> devices;
    // Runs on each new device before the channel gets it. Set it before Open; a later change
    // reaches the next device only.
    std::function<void(ScriptedPortDevice&)> configure = [](ScriptedPortDevice&) {};
    int opens = 0;
    std::error_code openError;
    CDriverChannel channel{[this](std::error_code& error) -> std::unique_ptr<PortDevice> {
                               ++opens;
                               // With openError set, no device is made and configure does not run,
                               // but the attempt still counts in opens.
                               if (openError) {
                                   error = openError;
                                   return nullptr;
                               }
                               auto device = std::make_shared<ScriptedPortDevice>(clock);
                               configure(*device);
                               devices.push_back(device);
                               return std::make_unique<testing::ForwardingDevice>(device);
                           },
                           [](const std::string&) { return true; }, clock, messages};

    // The device of the latest opening. It needs an earlier Open that got past openError, as
    // back() on an empty vector is undefined.
    ScriptedPortDevice& Device() { return *devices.back(); }
    // This body runs before any member is destroyed, so the channel closes while its clock and
    // device still exist.
    ~ChannelFixture() override { channel.Close(false, true); }
};

const uint8_t kTypeQuery[] = {0x3C, 0x13};

TEST_F(ChannelFixture, OpenSelectsConfiguresStartsAndKeepsAlive) {
    ASSERT_TRUE(channel.Open("COM1"));
    EXPECT_TRUE(channel.IsOpen());
    const auto calls = Device().Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], DRV_SELECT_PORT);
    EXPECT_EQ(calls[1], DRV_CONFIGURE);
    EXPECT_EQ(calls[2], DRV_START);
    EXPECT_EQ(Device().SelectedPort(), "COM1");
    // The worker calls keep-alive once per 500 ms of (virtual) time.
    auto waitForCalls = [&](size_t n) {
        // The worker runs in real time, so this polls for up to about two seconds. It returns the
        // count, so that one call too many fails the comparison just as one too few does.
        for (int i = 0; i < 2000 && Device().CountCalls(DRV_KEEP_ALIVE) < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Device().CountCalls(DRV_KEEP_ALIVE);
    };
    for (size_t n = 1; n <= 3; ++n) {
        // The clock may move only once the worker waits on it; otherwise the 500 ms could pass
        // before the wait begins and no call would follow. The first call needs no advance, so
        // three rounds end at four calls.
        ASSERT_TRUE(clock.WaitForWaiters(1));
        ASSERT_EQ(waitForCalls(n), n);
        clock.Advance(500);
        // The worker has left its wait once it called keep-alive again.
        ASSERT_EQ(waitForCalls(n + 1), n + 1);
    }
    EXPECT_EQ(waitForCalls(4), 4u);
}

TEST_F(ChannelFixture, RefusedPortsShowTheirMessage) {
    configure = [](ScriptedPortDevice& d) { d.SetSelectReply(9); };
    EXPECT_FALSE(channel.Open("COM2"));
    configure = [](ScriptedPortDevice& d) { d.SetSelectReply(8); };
    EXPECT_FALSE(channel.Open("COM3"));
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"COM2 : port already open", "COM3 : incorrect port name"}));
    EXPECT_FALSE(channel.IsOpen());
    // The driver call itself worked and its answer was a refusal, so there is a message but no
    // system error.
    EXPECT_EQ(channel.LastSystemError(), 0u);
}

TEST_F(ChannelFixture, MissingDriverKeepsItsSystemError) {
    openError = std::error_code(ENOENT, std::generic_category());
    EXPECT_FALSE(channel.Open("COM1"));
    EXPECT_EQ(channel.LastSystemError(), static_cast<uint32_t>(ENOENT));
    // Without this the second Open would fail in the opener again and never reach the port
    // selection that is set to fail.
    openError.clear();
    configure = [](ScriptedPortDevice& d) { d.FailCode(DRV_SELECT_PORT, EIO); };
    EXPECT_FALSE(channel.Open("COM1"));
    EXPECT_EQ(channel.LastSystemError(), static_cast<uint32_t>(EIO));
}

TEST_F(ChannelFixture, CloseOfAClosedChannelDoesNothing) {
    EXPECT_FALSE(channel.Close(true, true));
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST_F(ChannelFixture, CloseLeavesOrvelModeAndPausesAsRequired) {
    ASSERT_TRUE(channel.Open("COM1"));
    ScriptedPortDevice& device = Device();
    const uint64_t before = clock.SleptMs();
    EXPECT_TRUE(channel.Close(true, true));
    // The two pauses add up to exactly 1700 ms, spent on the virtual clock.
    EXPECT_EQ(clock.SleptMs() - before, 1100u + 600u);
    EXPECT_EQ(device.CountCalls(DRV_ORVEL_MODE_OFF), 1u);
    EXPECT_EQ(device.CountCalls(DRV_CLOSE_PORT), 1u);
    EXPECT_FALSE(channel.IsOpen());
}

TEST_F(ChannelFixture, RequestNeverTakenTimesOutAfterSendLimitPlusTimeout) {
    configure = [](ScriptedPortDevice& d) { d.SetNeverAccept(true); };
    ASSERT_TRUE(channel.Open("COM1"));
    CLinkPacket request(0xC0, 0xC1, kTypeQuery, 2, 1);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(channel.Transact(request, reply, 500), LINK_TIMEOUT);
    const uint64_t elapsed = clock.NowMs() - start;
    // Sending may take 3000 ms and the reply 500 ms, so at least 3500 ms pass. The upper bound
    // allows two polls of 21 ms on top, 3542 ms in all.
    EXPECT_GE(elapsed, 3000u + 500u);
    EXPECT_LE(elapsed, 3000u + 500u + 2 * 21u);
    EXPECT_EQ(request.GetStatus(), LINK_TIMEOUT);
    EXPECT_EQ(Device().CountCalls(DRV_ABANDON), 1u);
    EXPECT_GE(Device().CountCalls(DRV_READ_REPLY), 1u);  // the reply phase still ran
}

struct ReplyCase {
    const char* name;
    std::vector<uint8_t> reply;
    uint32_t status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReplyCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second Test base
// beside the fixture's.
class ReplyRuleTest : public ChannelFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyRuleTest, OnlyAMatchingReplyIsAccepted) {
    const ReplyCase c = GetParam();
    configure = [&](ScriptedPortDevice& d) {
        d.SetResponder([&](const CLinkPacket&) { return c.reply; });
    };
    ASSERT_TRUE(channel.Open("COM1"));
    CLinkPacket request(0xC0, 0xC1, kTypeQuery, 2, 1);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    EXPECT_EQ(channel.Transact(request, reply, 500), c.status) << c.name;
    EXPECT_EQ(request.GetStatus(), c.status);
    // A wrong reply ends the exchange too, but the device did take the request, so nothing is
    // abandoned.
    EXPECT_EQ(Device().CountCalls(DRV_ABANDON), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyRuleTest,
    ::testing::Values(
        ReplyCase{"match", MakeFrame(0xC1, 0xC0, {0x3F, 0x13, 0x18, 1, 2}), LINK_OK},
        ReplyCase{"not 3F", MakeFrame(0xC1, 0xC0, {0x3E, 0x13, 0x18}), LINK_BAD_REPLY},
        ReplyCase{"other node", MakeFrame(0xC1, 0xB1, {0x3F, 0x13, 0x18}), LINK_BAD_REPLY},
        ReplyCase{"other destination", MakeFrame(0xC0, 0xC0, {0x3F, 0x13}), LINK_BAD_REPLY}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "not 3F" becomes "not_3F".
        std::string name = info.param.name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(ChannelFixture, AReplyFoundInThePollThatPassedTheDeadlineIsATimeout) {
    // Polls come every 21 ms (one read plus a 20-tick wait): at 0, 21, ... 84, 105.
    for (auto [delay, expected] : {std::pair<uint64_t, uint32_t>{80, LINK_OK},
                                   std::pair<uint64_t, uint32_t>{103, LINK_TIMEOUT}}) {
        // The copy in the capture list is needed because C++17 does not let a lambda capture a
        // structured binding by name.
        configure = [&, delay = delay](ScriptedPortDevice& d) {
            d.SetReplyDelayMs(delay);
            d.SetResponder([](const CLinkPacket&) {
                return MakeFrame(0xC1, 0xC0, {0x3F, 0x13, 0x03, 0, 0});
            });
        };
        ASSERT_TRUE(channel.Open("COM1"));
        CLinkPacket request(0xC0, 0xC1, kTypeQuery, 2, 1);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        // A reply due at 80 is found by the poll at 84, within the limit of 100. One due at 103 is
        // found at 105, past the limit, so the result is a timeout although a frame was read.
        EXPECT_EQ(channel.Transact(request, reply, 100), expected) << delay;
        if (expected == LINK_TIMEOUT) {
            EXPECT_EQ(reply.GetStatus(), LINK_OK);  // it did arrive, too late
        }
        // configure acts on new devices only, so the next round has to open the channel again.
        channel.Close(false, true);
    }
}

TEST_F(ChannelFixture, WaitTicksCountsDriverTicksAndEndsAtWrapAround) {
    ASSERT_TRUE(channel.Open("COM1"));
    const size_t before = Device().CountCalls(DRV_READ_TICKS);
    const uint64_t start = clock.NowMs();
    EXPECT_TRUE(channel.WaitTicks(200));
    EXPECT_EQ(clock.NowMs() - start, 201u);
    // The 201 reads are the one that gives the starting value and 200 more, and each takes a
    // millisecond of virtual time.
    EXPECT_EQ(Device().CountCalls(DRV_READ_TICKS) - before, 201u);

    // Counter a few ticks below 2^32: target wraps below t0 and the wait ends at once.
    Device().SetTickOffset(static_cast<uint32_t>(0u - static_cast<uint32_t>(clock.NowMs()) - 5u));
    const size_t wrapBefore = Device().CountCalls(DRV_READ_TICKS);
    EXPECT_TRUE(channel.WaitTicks(20));
    EXPECT_EQ(Device().CountCalls(DRV_READ_TICKS) - wrapBefore, 1u);

    Device().FailCode(DRV_READ_TICKS, EIO);
    EXPECT_FALSE(channel.WaitTicks(20));
}

TEST_F(ChannelFixture, CapturedFramesAndOrvelModeAndLinkStatus) {
    ASSERT_TRUE(channel.Open("COM1"));
    CLinkPacket nothing = CLinkPacket::ReceiveBuffer();
    // With nothing captured the read must fail and leave the whole buffer zero, so no stale bytes
    // can pass for a frame.
    EXPECT_NE(channel.ReadCapturedFrame(nothing), LINK_OK);
    for (size_t i = 0; i < CLinkPacket::kFrameBufferSize; ++i)
        EXPECT_EQ(nothing.GetFrame()[i], 0);

    Device().Capture(MakeFrame(0xF1, 0xC0, {0x3F, 0x10, 0x02, 0x00}));
    CLinkPacket frame = CLinkPacket::ReceiveBuffer();
    EXPECT_EQ(channel.ReadCapturedFrame(frame), LINK_OK);
    EXPECT_TRUE(frame.IsValidFrame());
    EXPECT_EQ(frame.GetDestination(), 0xF1);

    EXPECT_TRUE(channel.SetOrvelMode(true));
    EXPECT_TRUE(channel.SetOrvelMode(false));
    EXPECT_EQ(Device().CountCalls(DRV_ORVEL_MODE_ON), 1u);
    EXPECT_EQ(channel.ReadLinkStatus(), 1u);
    Device().FailCode(DRV_AFTER_LINK_STATUS, EIO);
    // A failed driver call is reported as status 0, so a caller cannot tell it from a status that
    // really is 0.
    EXPECT_EQ(channel.ReadLinkStatus(), 0u);
}

}  // namespace
}  // namespace orvel

/*
 * Puts one fault at a time on a simulated bus and checks what the program's driver channel returns
 * for requests sent during and after it. A test sets the fault through Inject, then makes
 * exchanges with TypeQuery or the fixture's Send and Ask. Faults given as a count are used up by
 * the replies they hit, so those tests end with a request that succeeds. Time is virtual, so long
 * delays cost no real waiting.
 */
#include <gtest/gtest.h>

#include "SimFixture.h"

namespace orvel::sim {
namespace {

using testing::BusFixture;

struct FaultFixture : ::testing::Test {
    FaultFixture() : f(Config()) {
        // EXPECT is used because gtest's ASSERT macros return from the function and do not compile
        // in a constructor.
        EXPECT_TRUE(f.channel.Open("COM1"));
        EXPECT_TRUE(f.channel.SetOrvelMode(true));
    }
    static SimConfig Config() {
        SimConfig config;
        config.ecuType = 2;
        config.image.assign(128, 0x1111);
        config.starter = true;
        return config;
    }
    uint32_t TypeQuery(uint8_t node = 0xC0, uint32_t timeoutMs = 500) {
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        return f.Send(node, {0x3C, 0x13}, reply, timeoutMs);
    }
    template <class F>
    void Inject(F change) {
        f.bus.With([&](SimBus& b) { change(b, f.NowUs()); });
    }
    BusFixture f;
};

TEST_F(FaultFixture, SilentNodeAnswersNothingOthersGoOn) {
    Inject([](SimBus& b, uint64_t) { b.GetFaults().silentNodes.insert(0xB1); });
    EXPECT_EQ(TypeQuery(0xB1), LINK_TIMEOUT);
    EXPECT_EQ(TypeQuery(0xC0), LINK_OK);
    Inject([](SimBus& b, uint64_t) { b.GetFaults().silentNodes.clear(); });
    EXPECT_EQ(TypeQuery(0xB1), LINK_OK);
}

TEST_F(FaultFixture, CorruptChecksumLosesThatReplyOnly) {
    Inject([](SimBus& b, uint64_t) { b.GetFaults().corruptFrames = 2; });
    EXPECT_EQ(TypeQuery(), LINK_TIMEOUT);
    EXPECT_EQ(TypeQuery(), LINK_TIMEOUT);
    EXPECT_EQ(TypeQuery(), LINK_OK);
    // The driver saw bad frames on the line.
    EXPECT_NE(f.channel.ReadLinkStatus() & 0x08, 0u);
}

TEST_F(FaultFixture, DroppedReply) {
    Inject([](SimBus& b, uint64_t) { b.GetFaults().dropReplies = 1; });
    EXPECT_EQ(TypeQuery(), LINK_TIMEOUT);
    EXPECT_EQ(TypeQuery(), LINK_OK);
}

TEST_F(FaultFixture, LateReplyMissesAShortTimeoutButNotALongOne) {
    Inject([](SimBus& b, uint64_t) {
        b.GetFaults().lateReplyUs = 600000;
        b.GetFaults().lateReplies = 2;
    });
    // The reply is 600 ms late, beyond the 500 ms allowed. The second late one fits into 1000 ms,
    // and with both used up 100 ms is enough.
    EXPECT_EQ(TypeQuery(0xC0, 500), LINK_TIMEOUT);
    f.clock.Advance(1000);  // the late reply goes by
    EXPECT_EQ(TypeQuery(0xC0, 1000), LINK_OK);
    EXPECT_EQ(TypeQuery(0xC0, 100), LINK_OK);
}

TEST_F(FaultFixture, GarbageOnTheLineIsSkipped) {
    Inject([](SimBus& b, uint64_t now) { b.SendGarbage(7, now); });
    EXPECT_EQ(TypeQuery(), LINK_OK);
    EXPECT_NE(f.channel.ReadLinkStatus() & 0x08, 0u);
}

TEST_F(FaultFixture, UnpluggedCableIsSilentForItsTime) {
    Inject([](SimBus& b, uint64_t now) { b.Unplug(2000000, now); });
    EXPECT_EQ(TypeQuery(), LINK_TIMEOUT);
    // Broadcasts run only while orvel mode is off, so it must be off for an empty capture to show
    // that the line is dead.
    ASSERT_TRUE(f.channel.SetOrvelMode(false));
    f.clock.Advance(500);
    CLinkPacket captured = CLinkPacket::ReceiveBuffer();
    EXPECT_NE(f.channel.ReadCapturedFrame(captured), LINK_OK);
    f.clock.Advance(2000);
    EXPECT_EQ(TypeQuery(), LINK_OK);
}

TEST_F(FaultFixture, FailingPageReadsAsFFFF) {
    Inject([](SimBus& b, uint64_t) { b.MemoryOf(0xC0)->SetFailingPage(5); });
    // Address 23 is the last word of page 5 (4 * 5 + 3). A read moves the pointer down, so the
    // second read gets page 4, which holds 0x1111.
    EXPECT_EQ(f.Send(0xC0, {0x3B, 0x40, 23}), LINK_OK);
    EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x12}),
              (std::vector<uint8_t>{0x3F, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x12}),
              (std::vector<uint8_t>{0x3F, 0x12, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
}

TEST_F(FaultFixture, ALateReplyIsNeverTakenForTheNextRequest) {
    // Every word holds its page number, so a page read tells which page answered.
    Inject([](SimBus& b, uint64_t) {
        for (size_t i = 0; i < 128; ++i)
            b.MemoryOf(0xC0)->SetWord(i, static_cast<uint16_t>(i / 4));
    });
    ASSERT_EQ(f.Send(0xC0, {0x3B, 0x40, 23}), LINK_OK);  // page 5
    Inject([](SimBus& b, uint64_t) {
        b.GetFaults().lateReplyUs = 700000;
        b.GetFaults().lateReplies = 1;
    });
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    ASSERT_EQ(f.Send(0xC0, {0x3C, 0x12}, reply), LINK_TIMEOUT);
    // The next reply is late too, so the late page 5 comes while page 4 is being asked for.
    Inject([](SimBus& b, uint64_t) {
        b.GetFaults().lateReplyUs = 300000;
        b.GetFaults().lateReplies = 1;
    });
    // The page 5 reply has about 200 ms left to run (700 - 500) and this one takes 300 ms, so the
    // stale reply arrives first. The pointer moved on although page 5 came too late, hence page 4.
    const std::vector<uint8_t> page = f.Ask(0xC0, {0x3C, 0x12});
    EXPECT_EQ(page, (std::vector<uint8_t>{0x3F, 0x12, 0, 4, 0, 4, 0, 4, 0, 4}));
}

}  // namespace
}  // namespace orvel::sim

/*
 * Feeds hand-built bus frames to a MonitorDecoder and checks the lamps, texts and programming
 * flags that result. Three helpers build the broadcast, starter module and pager frames, and the
 * fixture passes them to Tick one at a time, or passes an empty buffer for a silent poll. The
 * decoder keeps state between ticks, such as the lit lamps, a held flash code and the count of
 * silent polls, so the order of frames within a test matters. The last test switches Tick to
 * demonstration mode, where the tick count alone moves the lamps.
 */
#include <gtest/gtest.h>

#include "MonitorDecoder.h"
#include "ScriptedPortDevice.h"
#include "TestSupport.h"

namespace orvel {
namespace {

using monitortest::FlagRecorder;
using testing::DeliveredFrame;
using testing::MakeFrame;

// In s2 the low four bits are the state code and bits 4 and 5 the three-way group, while the top
// two bits and s3 carry the function lamps. For example, 0x25 is state 5, lamp 1704 + 5 = 1709,
// with group value 2, lamp 1716.
CLinkPacket Broadcast(uint8_t s2, uint8_t s3 = 0) {
    return DeliveredFrame(MakeFrame(NODE_BROADCAST, NODE_CONTROL_UNIT, {0x3F, 0x10, s2, s3}));
}
CLinkPacket ModuleReport(uint8_t b) {
    return DeliveredFrame(MakeFrame(NODE_CONTROL_UNIT, NODE_STARTER, {0x3F, 0x10, b}));
}
CLinkPacket PagerReport(uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5) {
    return DeliveredFrame(MakeFrame(NODE_CONTROL_UNIT, NODE_PAGER, {0x3F, 0x10, p2, p3, p4, p5}));
}

struct MonitorFixture : ::testing::Test {
    FormRecorder form;
    FlagRecorder flags;
    MonitorDecoder decoder{form, flags};
    const CLinkPacket nothing = CLinkPacket::ReceiveBuffer();

    MonitorFixture() { decoder.Start(); }
    void Feed(const CLinkPacket& frame) { decoder.Tick(false, LINK_OK, frame); }
    void Empty() { decoder.Tick(false, LINK_NOT_ACCEPTED, nothing); }
};

TEST_F(MonitorFixture, ArmedBroadcastLightsStateAndGroupLampsAndLocksProgramming) {
    Feed(Broadcast(0x25));
    EXPECT_TRUE(form.LampOn(1709));  // state 5
    for (int id : MonitorDecoder::kStateLamps) {
        EXPECT_EQ(form.LampOn(id), id == 1709) << id;
    }
    EXPECT_TRUE(form.LampOn(1716));
    EXPECT_FALSE(form.LampOn(1715));
    EXPECT_EQ(flags.armedLock, true);
    EXPECT_FALSE(flags.programmingAllowed.has_value());
    EXPECT_EQ(form.Text(1722), "Brakelight Off");
    EXPECT_FALSE(form.LampOn(1722));
    EXPECT_EQ(form.Text(1760), "Hood Closed");
    EXPECT_FALSE(form.LampOn(1760));
}

TEST_F(MonitorFixture, StateCodesSetTheProgrammingFlags) {
    struct Case {
        uint8_t s2;
        std::optional<bool> armed;
        std::optional<bool> allowed;
    };
    const Case cases[] = {
        {0x00, false, true},
        {0x01, false, true},
        {0x08, true, std::nullopt},
        {0x09, std::nullopt, false},
        {0x0A, std::nullopt, false},
        {0x0B, std::nullopt, std::nullopt},
        {0x0F, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Emptied before each case so that nullopt means this broadcast set no flag, not that an
        // earlier one did. Assigning into the same object keeps the recorder the decoder was built
        // with.
        flags = FlagRecorder{};
        Feed(Broadcast(c.s2));
        EXPECT_EQ(flags.armedLock, c.armed) << int(c.s2);
        EXPECT_EQ(flags.programmingAllowed, c.allowed) << int(c.s2);
    }
}

TEST_F(MonitorFixture, StateCode12ChangesNothing) {
    Feed(Broadcast(0x01));
    flags = FlagRecorder{};
    Feed(Broadcast(0x0C));
    EXPECT_EQ(decoder.LitStateLamp(), 1);
    EXPECT_TRUE(form.LampOn(1705));
    EXPECT_FALSE(flags.armedLock.has_value());
    EXPECT_FALSE(flags.programmingAllowed.has_value());
}

TEST_F(MonitorFixture, StateLampMovesAndThreeWayGroupGoesDark) {
    Feed(Broadcast(0x12));
    EXPECT_TRUE(form.LampOn(1706));
    EXPECT_TRUE(form.LampOn(1715));  // group value 1 on the very first broadcast
    Feed(Broadcast(0x30));
    EXPECT_FALSE(form.LampOn(1706));
    EXPECT_TRUE(form.LampOn(1704));
    EXPECT_FALSE(form.LampOn(1715));
    EXPECT_TRUE(form.LampOn(1717));
    Feed(Broadcast(0x00));
    EXPECT_FALSE(form.LampOn(1717));
    EXPECT_EQ(decoder.LitThreeWayLamp(), -1);
}

TEST_F(MonitorFixture, FunctionLampsFollowTheirBits) {
    Feed(Broadcast(0xC0, 0x1F));
    const std::pair<int, const char*> on[] = {{1722, "Brakelight On"},      {1760, "Hood Open"},
                                              {1723, "Door Open"},          {1718, "Aux 1 Active"},
                                              {1719, "Aux 2 Active"},       {1720, "Aux 3 Active"},
                                              {1721, "Internal Starter On"}};
    for (const auto& [id, text] : on) {
        EXPECT_EQ(form.Text(id), text);
        EXPECT_TRUE(form.LampOn(id)) << id;
    }
    Feed(Broadcast(0x00, 0x08));
    EXPECT_EQ(form.Text(1721), "Internal Starter Off");
    EXPECT_FALSE(form.LampOn(1718));
    EXPECT_TRUE(form.LampOn(1723));
}

TEST_F(MonitorFixture, ShortBroadcastReadsMissingBytesAsZero) {
    // Lights all five lamps first, so that staying dark cannot pass for being cleared. The
    // checksum 0xD4 has bits 0x10 and 0x04 set among the low five, so reading it as s3 would leave
    // two lamps lit.
    Feed(Broadcast(0x00, 0x1F));
    // Three data bytes: s3 is missing (its place holds the checksum 0xD4).
    Feed(DeliveredFrame(MakeFrame(NODE_BROADCAST, NODE_CONTROL_UNIT, {0x3F, 0x10, 0x00})));
    for (int id : {1723, 1718, 1719, 1720, 1721})
        EXPECT_FALSE(form.LampOn(id)) << id;
}

TEST_F(MonitorFixture, FlashCodeIsHeldForTenReports) {
    // The code sits above the two lowest bits, so 3 is sent as 0x0C. This is report 1; zeros in
    // reports 2 to 10 are held off, and the eleventh report clears the text.
    Feed(ModuleReport(3 << 2));
    for (int report = 2; report <= 10; ++report) {
        Feed(ModuleReport(0));
        EXPECT_EQ(form.Text(1636), "Flash Code : 3") << report;
        EXPECT_TRUE(form.LampOn(1636)) << report;
    }
    Feed(ModuleReport(0));
    EXPECT_EQ(form.Text(1636), "Flash Code : 0");
    EXPECT_FALSE(form.LampOn(1636));
}

TEST_F(MonitorFixture, SecondFlashCodeWhileLatchedIsNotShown) {
    Feed(ModuleReport(3 << 2));
    // These bring the total to 13 reports, past the hold of ten, and code 3 still stands. Only a
    // report with code 0 releases it, after which the next code can be shown.
    for (int i = 0; i < 12; ++i)
        Feed(ModuleReport(5 << 2));
    EXPECT_EQ(form.Text(1636), "Flash Code : 3");
    Feed(ModuleReport(0));
    Feed(ModuleReport(5 << 2));
    EXPECT_EQ(form.Text(1636), "Flash Code : 5");
}

TEST_F(MonitorFixture, ModuleReportLamps) {
    // Bits 0x20 and 0x40 together read as above idle here; below, 0x20 without 0x40 reads as below
    // idle and 0x40 without 0x20 as engine off.
    Feed(ModuleReport(0xE3));
    EXPECT_TRUE(form.Enabled(1762));
    EXPECT_EQ(form.Text(1634), "IgnaraStart 4 Active");
    EXPECT_EQ(form.Text(1635), "Engine Above Idle");
    EXPECT_TRUE(form.LampOn(1635));
    EXPECT_EQ(form.Text(1631), "Hood Open");
    EXPECT_EQ(form.Text(1632), "Brakelight On");
    Feed(ModuleReport(0x20));
    EXPECT_EQ(form.Text(1634), "IgnaraStart 4 Inactive");
    EXPECT_EQ(form.Text(1635), "Engine Below Idle");
    Feed(ModuleReport(0x40));
    EXPECT_EQ(form.Text(1635), "Engine Off");
    EXPECT_FALSE(form.LampOn(1635));
    EXPECT_EQ(form.Text(1631), "Hood Closed");
}

TEST_F(MonitorFixture, PagerReport) {
    // The ID prints each half byte of the last two bytes as a decimal number: 1, 2, 3 and 15 run
    // together as 12315. In the first byte, 0x41 has bits 0 and 6 set, which enables buttons 1728
    // and 1734.
    Feed(PagerReport(0x41, 0x0E, 0x12, 0x3F));
    EXPECT_EQ(form.Text(1761), "Pager ID: 12315");
    EXPECT_TRUE(form.Enabled(1761));
    EXPECT_TRUE(form.Enabled(1763));
    EXPECT_TRUE(form.Enabled(1728));
    EXPECT_TRUE(form.Enabled(1734));
    EXPECT_FALSE(form.Enabled(1729));
    EXPECT_FALSE(form.Enabled(1737));
    EXPECT_TRUE(form.Enabled(1738));
    EXPECT_FALSE(form.Enabled(1740));
    EXPECT_FALSE(form.Enabled(1741));
    EXPECT_TRUE(form.Enabled(1739));
    EXPECT_EQ(form.Text(1739), "Disable Sensor 1");

    Feed(PagerReport(0, 0x0C, 0, 0));  // bits 2 and 3: the higher one names the button
    EXPECT_EQ(form.Text(1739), "Disable Sensor 1");
    // 0x50 has bits 4 and 6 set, and bit 6 wins as "Enable Sensor 3"; bit 7 gives the disable text
    // for the same sensor. Bits 0 and 1 alone leave the button disabled.
    Feed(PagerReport(0, 0x50, 0, 0));
    EXPECT_EQ(form.Text(1739), "Enable Sensor 3");
    Feed(PagerReport(0, 0x80, 0, 0));
    EXPECT_TRUE(form.Enabled(1739));
    EXPECT_EQ(form.Text(1739), "Disable Sensor 3");
    Feed(PagerReport(0, 0x03, 0, 0));
    EXPECT_FALSE(form.Enabled(1739));
}

TEST_F(MonitorFixture, BusActivityIndicatorHidesOnTheFourthEmptyPoll) {
    EXPECT_FALSE(decoder.BusActivityShown());
    Feed(Broadcast(0));  // the first frame of monitor mode shows the indicator
    EXPECT_TRUE(form.Get(1358).visible.value_or(false));
    for (int i = 0; i < 3; ++i)
        Empty();
    EXPECT_TRUE(form.Visible(1358));
    Empty();
    EXPECT_FALSE(form.Visible(1358));
    const int repaints = form.Repaints();
    for (int i = 0; i < 10; ++i)
        Empty();
    EXPECT_EQ(form.Repaints(), repaints);
    Feed(Broadcast(0));
    EXPECT_TRUE(form.Visible(1358));
}

TEST_F(MonitorFixture, BadFramesAndOtherTrafficChangeNothing) {
    Feed(Broadcast(0x01));
    // This silent poll and the three at the end would make four, enough to hide the indicator. It
    // stays visible because the valid frames in between restart the count.
    Empty();
    const int writes = form.Writes();
    std::vector<uint8_t> bad = MakeFrame(NODE_BROADCAST, NODE_CONTROL_UNIT, {0x3F, 0x10, 0x06, 0});
    bad.back() ^= 0x55;
    Feed(DeliveredFrame(bad));
    Feed(DeliveredFrame({0x14, 0xF1, 0xC0, 0x3F, 0xE4}));  // five bytes: too short
    Feed(DeliveredFrame(MakeFrame(NODE_CONTROL_UNIT, NODE_VOICE, {0x3F, 0x10, 0xFF})));
    // Its state code 6 would move the lamp from 1 if the frame were taken for a broadcast, but it
    // is addressed to the program.
    Feed(DeliveredFrame(MakeFrame(NODE_PROGRAM, NODE_CONTROL_UNIT, {0x3F, 0x10, 0x06, 0})));
    EXPECT_EQ(form.Writes(), writes);
    EXPECT_EQ(decoder.LitStateLamp(), 1);
    // The two valid frames restarted the silence count, the bad ones did not.
    for (int i = 0; i < 3; ++i)
        Empty();
    EXPECT_TRUE(form.Visible(1358));
}

TEST_F(MonitorFixture, DemonstrationCycle) {
    const CLinkPacket none = CLinkPacket::ReceiveBuffer();
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i)
            decoder.Tick(true, LINK_BAD_DESTINATION, none);
    };
    ticks(9);
    EXPECT_FALSE(form.LampOn(1722));
    EXPECT_EQ(decoder.LitThreeWayLamp(), -1);

    // Every 21 ticks, at tick 10 of the cycle, the group and the function lamp move on; the
    // group's fourth value is a pause that keeps the last lamp lit; function 0 is a pause.
    struct Step {
        int threeWay;
        int functionLamp;  // 0: all dark
    };
    const Step steps[] = {{0, 1722}, {1, 1760}, {2, 1723}, {2, 1718}, {0, 1719},
                          {1, 1720}, {2, 1721}, {2, 0},    {0, 1722}};
    const int functionLamps[] = {1722, 1760, 1723, 1718, 1719, 1720, 1721};
    for (size_t n = 0; n < std::size(steps); ++n) {
        // Nine ticks have passed, so one more reaches tick 10 and the first step; each later step
        // is a full cycle of 21. The group repeats after four steps and the function lamp after
        // eight, so the ninth row matches the first.
        ticks(n == 0 ? 1 : MonitorDecoder::kDemoTicks);
        EXPECT_EQ(decoder.LitThreeWayLamp(), steps[n].threeWay) << n;
        EXPECT_TRUE(form.LampOn(MonitorDecoder::kThreeWayLamps[steps[n].threeWay])) << n;
        for (int id : functionLamps)
            EXPECT_EQ(form.LampOn(id), id == steps[n].functionLamp) << n;
    }

    // The state lamp moves when the tick counter wraps: one step per 21 ticks, 10 back to 0.
    // 9 + 1 + 8 * 21 = 178 ticks so far: the counter wrapped 8 times.
    EXPECT_EQ(decoder.LitStateLamp(), 8);
    // 178 + 63 = 241 ticks make 11 wraps. The eleven state lamps have indexes 0 to 10, so the
    // eleventh wrap returns to index 0 and lamp 1714 goes dark.
    ticks(3 * MonitorDecoder::kDemoTicks);
    EXPECT_EQ(decoder.LitStateLamp(), 0);
    EXPECT_TRUE(form.LampOn(1704));
    EXPECT_FALSE(form.LampOn(1714));
    EXPECT_FALSE(flags.armedLock.has_value());
    EXPECT_FALSE(flags.programmingAllowed.has_value());
}

}  // namespace
}  // namespace orvel

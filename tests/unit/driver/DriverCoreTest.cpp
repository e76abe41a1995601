/*
 * Drives DriverCore through numbered calls, with a scripted serial line and a clock that moves
 * only when a test advances it, so that no device and no real waiting is needed. A client
 * connects, selects a port, configures it and starts it; after that, frames go out by send calls
 * and come in by queueing bytes and telling the core that the line is readable. Received frames
 * end up either in the reply slot or in the capture, and much of the testing is about which one
 * and when. Timed behaviour is tested by advancing the clock and calling OnTimer, as an event loop
 * would at NextTimerMs.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>

#include "DriverCore.h"
#include "DriverSocketProtocol.h"
#include "FakeSerialLine.h"
#include "LinkPacket.h"
#include "ScriptedPortDevice.h"

namespace orvel {
namespace {

using Bytes = std::vector<uint8_t>;
using driverproto::GetU32;
using testing::FakeSerialLine;

using testing::MakeFrame;

// The last byte is the low byte of the sum of the bytes before it: 24 + C0 + C1 + 3C + 13 = 1F4,
// hence F4. Whoever edits a literal frame here has to work that byte out again.
const Bytes kTypeQuery = {0x24, 0xC0, 0xC1, 0x3C, 0x13, 0xF4};
const Bytes kReply = MakeFrame(0xC1, 0xC0, {0x3F, 0x13, 0x05, 0x01, 0x02});
const Bytes kBroadcast = MakeFrame(0xF1, 0xC0, {0x3F, 0x10, 0x00, 0x08});
const Bytes kOrvelOn = {0x34, 0xC0, 0xC1, 0x3B, 0x7A, 0x01, 0x6B};
const Bytes kOrvelOff = {0x34, 0xC0, 0xC1, 0x3B, 0x7A, 0x00, 0x6A};

struct CoreFixture : ::testing::Test {
    VirtualClock clock{5000};
    FakeSerialLine line;
    PortMap ports;
    // Built from line and clock, which must stay declared above it: members are constructed in
    // declaration order and destroyed in reverse, so both exist for the whole life of the core.
    DriverCore core{line, clock, MakePorts()};

    PortMap MakePorts() {
        PortMap map;
        map.Set("COM1", "/dev/bus-one");
        map.Set("COM3", "/dev/bus-three");
        return map;
    }

    // Codes used in these tests: 1 send, 2 select port, 3 configure, 4 close, 5 start, 6 read
    // capture, 7 and 8 orvel mode on and off, 9 read reply, 10 tick, 11 keep alive, 13 abandon, 14
    // link status, 15 clear link status. The final false tells the core that the caller will not
    // wait, so an unanswered outcome is a failure here; tests of waiting call Handle directly with
    // true.
    DriverReply Call(uint32_t code, const Bytes& input = {}, size_t outputLength = 64) {
        const DriverOutcome outcome =
            core.Handle(code, input.data(), input.size(), outputLength, false);
        EXPECT_TRUE(outcome.answered);
        return outcome.reply;
    }
    uint32_t CallWord(uint32_t code) {
        const DriverReply reply = Call(code);
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.outputLength, 4u);
        return GetU32(reply.output.data());
    }
    // What CDriverChannel::Open does.
    void OpenPort(const char* name = "COM1") {
        // The order matters: configuring needs a selected port, and frames are refused until the
        // start call. Exactly four characters of the name are sent, so a name passed in must have
        // at least four.
        core.OnClientConnected();
        ASSERT_EQ(Call(2, Bytes(name, name + 4)).output[0], 0);
        ASSERT_TRUE(Call(3, {3}).ok);
        ASSERT_TRUE(Call(5).ok);
    }
    // A send-frame call with the request's link record; returns the status word written back.
    uint32_t Send(const Bytes& frame) {
        // Cuts the frame into what the packet wants: bytes 1 and 2, then the data from byte 3
        // without the closing byte. The six bytes of kTypeQuery leave 6 - 4 = 2 data bytes.
        CLinkPacket packet(frame[1], frame[2], frame.data() + 3, frame.size() - 4, 0);
        const auto& record = packet.GetRecord();
        const DriverReply reply = Call(1, Bytes(record.begin(), record.end()));
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.outputLength, CLinkPacket::kRecordSize);
        return GetU32(reply.output.data() + CLinkPacket::kStatusOffset);
    }
    // A record-reading call (6 or 9) as the program sees it.
    CLinkPacket Read(uint32_t code) {
        CLinkPacket packet = CLinkPacket::ReceiveBuffer();
        // The call succeeds even when there is no frame to hand over. Whether one came is told by
        // the status inside the record, which is why callers look at GetStatus.
        const DriverReply reply = Call(code);
        EXPECT_TRUE(reply.ok);
        std::memcpy(packet.GetRecord().data(), reply.output.data(), reply.outputLength);
        return packet;
    }
    void Arrive(const Bytes& bytes) {
        // Queued bytes stay in the fake line until the core is told to read, so a test can also
        // queue without calling this helper and choose the moment of reading itself.
        line.Queue(bytes);
        core.OnLineReadable();
    }
    static Bytes FrameOf(const CLinkPacket& packet) {
        return Bytes(packet.GetFrame(), packet.GetFrame() + packet.GetFrameLength());
    }
};

TEST_F(CoreFixture, SelectPortAnswersTheBytesTheProgramTests) {
    struct Row {
        const char* name;
        uint8_t answer;
    };
    // 8: not a port of the map; 9: this client holds a port already.
    for (const Row& row :
         {Row{"COM5", 8}, Row{"LPT1", 8}, Row{"", 8}, Row{"com1", 0}, Row{"COM3", 9}}) {
        SCOPED_TRACE(row.name);
        const DriverReply reply = Call(2, Bytes(row.name, row.name + std::strlen(row.name)));
        EXPECT_TRUE(reply.ok);
        ASSERT_EQ(reply.outputLength, 1u);
        EXPECT_EQ(reply.output[0], row.answer);
    }
    // One open in total: neither the unknown names nor the attempt at a second port touched the
    // line.
    EXPECT_EQ(line.openPath, "/dev/bus-one");
    EXPECT_EQ(line.opens, 1);
}

TEST_F(CoreFixture, SelectPortHeldElsewhereOrFailingToOpen) {
    // A busy device is an ordinary answer, the same byte 9 as for a port already held. Other open
    // errors, such as EACCES below, fail the call and carry the system error instead.
    line.SetOpenError("/dev/bus-one", EBUSY);
    EXPECT_EQ(Call(2, {'C', 'O', 'M', '1'}).output[0], 9);
    EXPECT_FALSE(core.PortSelected());

    line.SetOpenError("/dev/bus-one", EACCES);
    const DriverReply refused = Call(2, {'C', 'O', 'M', '1'});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.systemError, static_cast<uint32_t>(EACCES));
    EXPECT_FALSE(core.PortSelected());
}

TEST_F(CoreFixture, ConfigureNeedsAPortAndReportsTheLineError) {
    EXPECT_EQ(Call(3, {3}).systemError, static_cast<uint32_t>(EBADF));
    Call(2, {'C', 'O', 'M', '1'});
    line.SetConfigureError(EIO);
    const DriverReply failed = Call(3, {3});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.systemError, static_cast<uint32_t>(EIO));
    // The failed configure left the port selected, so the call can simply be repeated without
    // selecting again.
    line.SetConfigureError(0);
    const DriverReply done = Call(3, {3});
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.outputLength, 1u);
    EXPECT_EQ(done.output[0], 0);
    EXPECT_TRUE(line.configured);
}

TEST_F(CoreFixture, SendFrameTakesOneFrameAtATime) {
    // Being too early is reported in the record's status, not as a failed call; Send itself
    // expects the call to succeed.
    EXPECT_EQ(Send(kTypeQuery), LINK_NOT_ACCEPTED);  // no port
    Call(2, {'C', 'O', 'M', '1'});
    Call(3, {3});
    EXPECT_EQ(Send(kTypeQuery), LINK_NOT_ACCEPTED);  // not started
    Call(5);
    EXPECT_EQ(CallWord(14) & DriverCore::STATUS_STARTED, DriverCore::STATUS_STARTED);

    EXPECT_EQ(Send(kTypeQuery), LINK_OK);
    EXPECT_EQ(line.written, kTypeQuery);
    EXPECT_TRUE(core.RequestPending());

    // The line takes only part of the next frame: until the rest is out, nothing new.
    line.written.clear();
    // Two of the six bytes fit. The other four stay with the core, and WantsWrite asks the loop to
    // report when the line is writable.
    line.SetWriteRoom(2);
    EXPECT_EQ(Send(kTypeQuery), LINK_OK);
    EXPECT_TRUE(core.WantsWrite());
    EXPECT_EQ(Send(kTypeQuery), LINK_NOT_ACCEPTED);
    // A sender that may wait is held for a tick rather than answered "not yet" at once.
    const Bytes record = [] {
        CLinkPacket packet(0xC0, 0xC1, kTypeQuery.data() + 3, 2, 0);
        return Bytes(packet.GetRecord().begin(), packet.GetRecord().end());
    }();
    const DriverOutcome held = core.Handle(1, record.data(), record.size(), 52, true);
    EXPECT_FALSE(held.answered);
    EXPECT_EQ(held.retryAtMs, clock.NowMs() + 1);
    line.SetWriteRoom(SIZE_MAX);
    core.OnLineWritable();
    EXPECT_FALSE(core.WantsWrite());
    // The whole frame appears once: the two early bytes are not repeated, and the frames refused
    // or held in between left nothing behind.
    EXPECT_EQ(line.written, kTypeQuery);
    EXPECT_EQ(Send(kTypeQuery), LINK_OK);
}

TEST_F(CoreFixture, SendFrameRefusesWhatIsNotARecordWithAFrame) {
    OpenPort();
    // Twenty bytes are not a full record, so the call itself fails, unlike a well-formed record
    // that merely comes at a bad time.
    EXPECT_EQ(Call(1, Bytes(20, 0x24)).systemError, static_cast<uint32_t>(EINVAL));
    Bytes record(CLinkPacket::kRecordSize, 0);  // a zero frame: header 0 is no frame
    EXPECT_EQ(Call(1, record).systemError, static_cast<uint32_t>(EINVAL));
    EXPECT_TRUE(line.written.empty());
}

TEST_F(CoreFixture, ReplyGoesToTheReplySlotAndEverythingElseToTheCapture) {
    OpenPort();
    // Nothing pending: a frame to the program is captured like any other.
    Arrive(kReply);
    ASSERT_EQ(Send(kTypeQuery), LINK_OK);
    Arrive(kBroadcast);
    Arrive(kReply);
    // The broadcast did not end the wait; the reply that followed it did.
    EXPECT_FALSE(core.RequestPending());

    CLinkPacket reply = Read(9);
    EXPECT_EQ(reply.GetStatus(), LINK_OK);
    EXPECT_EQ(FrameOf(reply), kReply);
    EXPECT_EQ(Read(9).GetStatus(), LINK_NOT_ACCEPTED);  // read once

    // The capture hands frames out in order of arrival. It holds the reply that came before the
    // request, then the broadcast; the second reply went to the reply slot and is not repeated
    // here.
    CLinkPacket first = Read(6);
    EXPECT_EQ(first.GetStatus(), LINK_OK);
    EXPECT_EQ(FrameOf(first), kReply);
    EXPECT_EQ(FrameOf(Read(6)), kBroadcast);
    CLinkPacket none = Read(6);
    EXPECT_EQ(none.GetStatus(), LINK_NOT_ACCEPTED);
    EXPECT_FALSE(none.IsValidFrame());
    EXPECT_EQ(none.GetFrame()[0], 0);
    // Frames received, in the high half of the link status.
    EXPECT_EQ(CallWord(14) >> 16, 3u);
}

TEST_F(CoreFixture, ReplyReadWaitsOneTickOnlyWhileARequestIsPending) {
    OpenPort();
    DriverOutcome idle = core.Handle(9, nullptr, 0, 52, true);
    EXPECT_TRUE(idle.answered);  // nothing pending: no reason to wait

    // With a request pending, the same read depends on the caller: one that may wait is asked to
    // return after a tick, one that may not gets an empty record at once.
    ASSERT_EQ(Send(kTypeQuery), LINK_OK);
    DriverOutcome waiting = core.Handle(9, nullptr, 0, 52, true);
    EXPECT_FALSE(waiting.answered);
    EXPECT_EQ(waiting.retryAtMs, clock.NowMs() + 1);
    DriverOutcome late = core.Handle(9, nullptr, 0, 52, false);
    ASSERT_TRUE(late.answered);
    EXPECT_EQ(GetU32(late.reply.output.data() + 4), LINK_NOT_ACCEPTED);
}

TEST_F(CoreFixture, AbandonForgetsThePendingRequestAndItsReply) {
    OpenPort();
    ASSERT_EQ(Send(kTypeQuery), LINK_OK);
    Call(13);
    EXPECT_FALSE(core.RequestPending());
    Arrive(kReply);  // too late: captured, not taken for a reply
    EXPECT_EQ(Read(9).GetStatus(), LINK_NOT_ACCEPTED);
    // The arrival also settles what the node still owed, so the next request to it is accepted
    // without moving the clock.
    EXPECT_EQ(FrameOf(Read(6)), kReply);

    // A reply nobody read is gone once the next request is queued.
    ASSERT_EQ(Send(kTypeQuery), LINK_OK);
    Arrive(kReply);
    // The previous reply has arrived, so nothing is owed and this send is accepted; it also
    // empties the slot that still held that reply.
    ASSERT_EQ(Send(kTypeQuery), LINK_OK);
    EXPECT_EQ(Read(9).GetStatus(), LINK_NOT_ACCEPTED);
}

TEST_F(CoreFixture, ALateReplyNeverAnswersTheNextRequest) {
    OpenPort();
    const Bytes pageRead = MakeFrame(0xC0, 0xC1, {0x3C, 0x12});
    const Bytes lateReply = MakeFrame(0xC1, 0xC0, {0x3F, 0x12, 1, 2, 3, 4, 5, 6, 7, 8});
    // Same addresses and same leading data as lateReply, with other values behind them, so
    // comparing frames shows which of the two was taken as the answer.
    const Bytes ownReply = MakeFrame(0xC1, 0xC0, {0x3F, 0x12, 8, 7, 6, 5, 4, 3, 2, 1});
    // Goes to B1 instead of C0. The guard works per node, so this request may leave while C0 still
    // owes a reply.
    const Bytes starterQuery = MakeFrame(0xB1, 0xC1, {0x3C, 0x13});
    const Bytes starterReply = MakeFrame(0xC1, 0xB1, {0x3F, 0x13, 0x80});
    const Bytes record = [&] {
        CLinkPacket packet(0xC0, 0xC1, pageRead.data() + 3, 2, 1);
        return Bytes(packet.GetRecord().begin(), packet.GetRecord().end());
    }();

    ASSERT_EQ(Send(pageRead), LINK_OK);
    clock.Advance(520);
    Call(13);  // the program gave up on it
    // The unit owes that reply: a new request to it waits for it (or for the guard to end) ...
    const DriverOutcome held = core.Handle(1, record.data(), record.size(), 52, true);
    EXPECT_FALSE(held.answered);
    // The guard runs from the abandon, not from the send 520 ms earlier: the clock has not moved
    // since call 13.
    EXPECT_EQ(held.retryAtMs, clock.NowMs() + ReplyRouter::kLateReplyGuardMs);
    EXPECT_EQ(Send(pageRead), LINK_NOT_ACCEPTED);
    // ... while a request to another node goes out, and the unit's late reply does not answer it.
    ASSERT_EQ(Send(starterQuery), LINK_OK);
    clock.Advance(180);
    Arrive(lateReply);
    // The pending request went to B1 and this frame comes from C0, so it lands in the capture and
    // the request stays pending for starterReply.
    EXPECT_EQ(Read(9).GetStatus(), LINK_NOT_ACCEPTED);
    Arrive(starterReply);
    EXPECT_EQ(FrameOf(Read(9)), starterReply);
    EXPECT_EQ(FrameOf(Read(6)), lateReply);
    EXPECT_EQ(core.Router().LateReplies(), 1u);
    // The late reply came: the unit takes requests again and its next reply is this one's.
    ASSERT_EQ(Send(pageRead), LINK_OK);
    Arrive(ownReply);
    EXPECT_EQ(FrameOf(Read(9)), ownReply);

    // A late reply that never comes holds the unit back for the guard's time only.
    ASSERT_EQ(Send(pageRead), LINK_OK);
    Call(13);
    // Both sides of the limit: one millisecond before the guard ends the send is still refused,
    // and at the exact end it is taken.
    clock.Advance(ReplyRouter::kLateReplyGuardMs - 1);
    EXPECT_EQ(Send(pageRead), LINK_NOT_ACCEPTED);
    clock.Advance(1);
    ASSERT_EQ(Send(pageRead), LINK_OK);
    Arrive(ownReply);
    EXPECT_EQ(FrameOf(Read(9)), ownReply);

    // Nothing is owed when the reply had come before the abandon (read or not).
    ASSERT_EQ(Send(pageRead), LINK_OK);
    Arrive(ownReply);
    Call(13);
    // Accepted with the clock standing still, which it would not be if the abandon had left a
    // reply owing.
    EXPECT_EQ(Send(pageRead), LINK_OK);
}

TEST_F(CoreFixture, TickReadWaitsForTheNextTick) {
    core.OnClientConnected();
    const uint32_t first = CallWord(10);
    // The clock has not moved since the first read, so a caller that may wait is told to come back
    // one millisecond later.
    DriverOutcome again = core.Handle(10, nullptr, 0, 4, true);
    EXPECT_FALSE(again.answered);
    EXPECT_EQ(again.retryAtMs, clock.NowMs() + 1);
    clock.Advance(1);
    again = core.Handle(10, nullptr, 0, 4, true);
    ASSERT_TRUE(again.answered);
    EXPECT_EQ(GetU32(again.reply.output.data()), first + 1);
    clock.Advance(250);
    // Ticks follow the clock and not the number of reads: 1 ms and then 250 ms make 251.
    EXPECT_EQ(CallWord(10), first + 251);
    // A new client's first read does not wait for the previous client's tick.
    core.OnClientDisconnected();
    core.OnClientConnected();
    EXPECT_TRUE(core.Handle(10, nullptr, 0, 4, true).answered);
}

TEST_F(CoreFixture, OrvelModeFramesAndTheKeepAliveWatchdog) {
    OpenPort();
    ASSERT_TRUE(Call(7).ok);
    EXPECT_EQ(line.written, kOrvelOn);
    EXPECT_TRUE(core.OrvelMode());
    line.written.clear();

    // The limit is 3000 ms without a keep alive. The first check comes at 2999; call 11 then
    // restarts the count, so at 5998 ms after switching on the mode still holds, and one
    // millisecond later it ends.
    clock.Advance(2999);
    core.OnTimer();
    EXPECT_TRUE(line.written.empty());
    CallWord(11);  // keep alive
    clock.Advance(2999);
    core.OnTimer();
    EXPECT_TRUE(core.OrvelMode());
    // The loop sleeps until this time, so it has to name the exact moment the watchdog is due.
    EXPECT_EQ(core.NextTimerMs(), clock.NowMs() + 1);
    clock.Advance(1);
    core.OnTimer();
    EXPECT_FALSE(core.OrvelMode());
    EXPECT_EQ(line.written, kOrvelOff);

    line.written.clear();
    ASSERT_TRUE(Call(7).ok);
    ASSERT_TRUE(Call(8).ok);
    Bytes both = kOrvelOn;
    both.insert(both.end(), kOrvelOff.begin(), kOrvelOff.end());
    EXPECT_EQ(line.written, both);
}

TEST_F(CoreFixture, KeepAliveCountsCapturedFrames) {
    OpenPort();
    EXPECT_EQ(CallWord(11), 0u);
    Arrive(kBroadcast);
    Arrive(kBroadcast);
    EXPECT_EQ(CallWord(11), 2u);
}

TEST_F(CoreFixture, ClientLeavingTurnsOrvelModeOffAndReleasesThePort) {
    OpenPort();
    Call(7);
    line.written.clear();
    core.OnClientDisconnected();
    EXPECT_EQ(line.written, kOrvelOff);
    EXPECT_FALSE(line.open);
    // The line was given time to drain before closing; without it the off frame just written could
    // be lost with the port.
    EXPECT_GT(line.lastDrainMs, 0u);
    EXPECT_FALSE(core.PortSelected());
    EXPECT_FALSE(core.OrvelMode());
    // The next client may select the port again.
    OpenPort("COM3");
    EXPECT_EQ(line.openPath, "/dev/bus-three");
}

TEST_F(CoreFixture, ClosePortLeavesOrvelModeAndClearsBuffers) {
    OpenPort();
    Arrive(kBroadcast);
    Call(7);
    line.written.clear();
    EXPECT_TRUE(Call(4).ok);
    EXPECT_EQ(line.written, kOrvelOff);
    EXPECT_FALSE(line.open);
    // The broadcast captured before the close is gone, so a later session does not read frames of
    // an earlier one.
    EXPECT_EQ(Read(6).GetStatus(), LINK_NOT_ACCEPTED);
    EXPECT_EQ(CallWord(14) & DriverCore::STATUS_STARTED, 0u);
    // Closing a port that is not open is harmless; orvel mode needs a port.
    EXPECT_TRUE(Call(4).ok);
    EXPECT_EQ(Call(7).systemError, static_cast<uint32_t>(EBADF));
}

TEST_F(CoreFixture, LinkStatusBitsLatchUntilAfterLinkStatus) {
    OpenPort();
    // Compared as a whole word, which also shows that no other status bit is set and that the
    // frame count in the high half is zero.
    EXPECT_EQ(CallWord(14), DriverCore::STATUS_STARTED);
    Arrive({0x00, 0x11});  // garbage
    uint32_t status = CallWord(14);
    EXPECT_EQ(status & DriverCore::STATUS_ACTIVITY, DriverCore::STATUS_ACTIVITY);
    EXPECT_EQ(status & DriverCore::STATUS_BAD_INPUT, DriverCore::STATUS_BAD_INPUT);
    for (int i = 0; i < 70; ++i)
        Arrive(kBroadcast);
    // The capture holds 64 frames: of 70 that arrived, 6 were dropped, as call 15 reports below.
    // The received count still includes the dropped ones.
    status = CallWord(14);
    EXPECT_EQ(status & DriverCore::STATUS_OVERFLOW, DriverCore::STATUS_OVERFLOW);
    EXPECT_EQ(status >> 16, 70u);

    EXPECT_EQ(CallWord(15), 6u);  // frames dropped so far
    clock.Advance(1000);
    EXPECT_EQ(CallWord(14), DriverCore::STATUS_STARTED);  // latches and count cleared, idle
    // More than the 65535 that fit the high half of the word. A count that wrapped would show
    // 70000 - 65536 = 4464.
    for (int i = 0; i < 70000; ++i) {
        line.Queue(kBroadcast);
    }
    for (int i = 0; i < 70000 / 10; ++i)
        core.OnLineReadable();
    EXPECT_EQ(CallWord(14) >> 16, 0xFFFFu);  // saturates
}

TEST_F(CoreFixture, VanishedLineIsReportedAndReopened) {
    OpenPort();
    Call(7);
    line.HangUp();
    // The argument reports a hang-up along with readability, which makes the core close the line
    // and begin its attempts to reopen it.
    core.OnLineReadable(true);
    EXPECT_FALSE(line.open);
    uint32_t status = CallWord(14);
    EXPECT_EQ(status & DriverCore::STATUS_VANISHED, DriverCore::STATUS_VANISHED);
    EXPECT_EQ(status & DriverCore::STATUS_STARTED, 0u);
    EXPECT_EQ(Send(kTypeQuery), LINK_NOT_ACCEPTED);

    // Gone for a while: tried again every 500 ms.
    line.SetOpenError("/dev/bus-one", ENOENT);
    // Taken after the loss, so that the comparisons below count reopening attempts alone.
    const int opensBefore = line.opens;
    EXPECT_EQ(core.NextTimerMs(), clock.NowMs() + 500);
    clock.Advance(499);
    core.OnTimer();
    EXPECT_EQ(line.opens, opensBefore);
    clock.Advance(1);
    core.OnTimer();
    EXPECT_EQ(line.opens, opensBefore + 1);
    EXPECT_FALSE(line.open);

    // Back: configured as before, orvel mode asserted again, sending works.
    line.SetOpenError("/dev/bus-one", 0);
    line.written.clear();
    // The next attempt is due 500 ms after the failed one, so the clock moves by a full interval
    // again.
    clock.Advance(500);
    core.OnTimer();
    EXPECT_TRUE(line.open);
    EXPECT_TRUE(line.configured);
    // The client made no new call: the core kept the port, its settings, the started state and
    // orvel mode through the loss and restored them itself.
    EXPECT_EQ(line.written, kOrvelOn);
    EXPECT_EQ(CallWord(14) & DriverCore::STATUS_STARTED, DriverCore::STATUS_STARTED);
    EXPECT_EQ(Send(kTypeQuery), LINK_OK);
}

TEST_F(CoreFixture, WriteErrorCountsAsVanishedAndTheFrameAsNotTaken) {
    OpenPort();
    line.FailWrites(EIO);
    // The record reports a frame that was not taken, while the call still succeeds; the loss
    // itself shows up in the link status.
    EXPECT_EQ(Send(kTypeQuery), LINK_NOT_ACCEPTED);
    EXPECT_FALSE(line.open);
    EXPECT_EQ(CallWord(14) & DriverCore::STATUS_VANISHED, DriverCore::STATUS_VANISHED);
}

TEST_F(CoreFixture, BytesBeforeStartAreNotTraffic) {
    core.OnClientConnected();
    Call(2, {'C', 'O', 'M', '1'});
    Call(3, {3});
    // The port is open and configured but not started, so these bytes must leave no trace: no
    // captured frame, no activity bit and no count.
    Arrive(kBroadcast);
    Call(5);
    EXPECT_EQ(Read(6).GetStatus(), LINK_NOT_ACCEPTED);
    EXPECT_EQ(CallWord(14), DriverCore::STATUS_STARTED);
}

TEST_F(CoreFixture, FrameBehindAFalseHeaderArrivesOnTheTimer) {
    OpenPort();
    ASSERT_EQ(Send(kTypeQuery), LINK_OK);
    // The stray byte is taken for the start of a frame at first, so the receiver keeps waiting for
    // the rest of it. Once the line has been quiet for long enough, it looks again behind that
    // byte and finds the reply.
    Bytes noisy = {0xF4};
    noisy.insert(noisy.end(), kReply.begin(), kReply.end());
    Arrive(noisy);
    EXPECT_EQ(Read(9).GetStatus(), LINK_NOT_ACCEPTED);
    const uint64_t due = core.NextTimerMs();
    // The extra millisecond is there because the gap must be exceeded, not just reached.
    EXPECT_EQ(due, clock.NowMs() + FrameReceiver::kInterByteGapMs + 1);
    clock.Advance(due - clock.NowMs());
    core.OnTimer();
    EXPECT_EQ(FrameOf(Read(9)), kReply);
}

TEST_F(CoreFixture, LateReadDoesNotCutAFrameButASilentLineDoes) {
    OpenPort();
    // The loop was held up for 30 ms: the rest of the frame waited in the line's buffer.
    Arrive(Bytes(kBroadcast.begin(), kBroadcast.begin() + 3));
    clock.Advance(30);
    // The rest is read before OnTimer runs, so the frame is whole by the time silence is judged.
    // Calling the timer first would cut it, as in the second half.
    Arrive(Bytes(kBroadcast.begin() + 3, kBroadcast.end()));
    core.OnTimer();
    EXPECT_EQ(FrameOf(Read(6)), kBroadcast);

    // Here the line really was silent when the timer looked.
    Arrive(Bytes(kBroadcast.begin(), kBroadcast.begin() + 3));
    clock.Advance(21);
    core.OnTimer();
    // The first three bytes were given up, so these can no longer complete a frame and count as
    // bad input. The full broadcast after them must still be found, and just once.
    Arrive(Bytes(kBroadcast.begin() + 3, kBroadcast.end()));
    Arrive(kBroadcast);
    EXPECT_EQ(FrameOf(Read(6)), kBroadcast);
    EXPECT_EQ(Read(6).GetStatus(), LINK_NOT_ACCEPTED);
    EXPECT_EQ(CallWord(14) & DriverCore::STATUS_BAD_INPUT, DriverCore::STATUS_BAD_INPUT);
}

TEST(ByteTraceTest, TracesBytesInAndOutAndTimeouts) {
    char folder[] = "/tmp/lorvand-trace-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/trace.txt";
    {
        // Lives in its own block so that the trace is closed before the file is read back. It is
        // declared ahead of the core, which keeps a pointer to it.
        ByteTrace trace;
        std::error_code error;
        ASSERT_TRUE(trace.Open(path, error)) << error.message();
        VirtualClock clock;
        FakeSerialLine line;
        // Nothing is set here, so COM1 must be known to a fresh PortMap; otherwise the request
        // would not go out and the TX line would be missing.
        PortMap ports;
        DriverCore core(line, clock, ports, &trace);
        core.OnClientConnected();
        core.Handle(2, reinterpret_cast<const uint8_t*>("COM1"), 4, 1, false);
        core.Handle(5, nullptr, 0, 0, false);
        CLinkPacket request(0xC0, 0xC1, kTypeQuery.data() + 3, 2, 0);
        core.Handle(1, request.GetRecord().data(), 52, 52, false);
        line.Queue({0x00, 0x44});
        core.OnLineReadable();
        // Abandoning the pending request is what writes the timeout line.
        core.Handle(13, nullptr, 0, 0, false);
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    const std::string stamp = R"(\d\d:\d\d:\d\d\.\d\d\d  )";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + "TX  24 C0 C1 3C 13 F4")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + "RX  00 44"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + "--  timeout"))) << lines[2];

    // A link where the trace should go is not followed.
    const std::string link = std::string(folder) + "/link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ByteTrace redirected;
    std::error_code error;
    EXPECT_FALSE(redirected.Open(link, error));
    // ELOOP is what the system reports when a path opened without following links ends in one.
    EXPECT_EQ(error.value(), ELOOP);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

TEST_F(CoreFixture, UnknownCodesFailAndOutputIsCutToTheRequestedSize) {
    // 12 lies inside the range of codes in use and is still unassigned, so a plain range check
    // would not be enough.
    for (uint32_t code : {0u, 12u, 16u, 0xFFFFFFFFu}) {
        const DriverReply reply = Call(code);
        EXPECT_FALSE(reply.ok) << code;
        EXPECT_EQ(reply.systemError, static_cast<uint32_t>(EINVAL)) << code;
    }
    core.OnClientConnected();
    // Two bytes of room for a four-byte tick: the call succeeds with the output cut, instead of
    // failing or writing past the caller's buffer.
    const DriverReply shortRead = Call(10, {}, 2);
    EXPECT_TRUE(shortRead.ok);
    EXPECT_EQ(shortRead.outputLength, 2u);
}

}  // namespace
}  // namespace orvel

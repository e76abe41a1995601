// The diagnostics sequence on a fake control unit in virtual time: reading the data file, the
// input tests' hold and change rules, the verdicts and their pauses, the output and siren
// commands, moving between tests, the end of the sequence and the order file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DiagnosticSequence.h"
#include "EEPROMDoc.h"
#include "Processes.h"
#include "ScriptedPortDevice.h"

namespace orvel {
namespace {

using Bytes = std::vector<uint8_t>;
using Seq = CDiagnosticSequence;

// A control unit that answers the status query with `status` (data bytes 2..8, frame bytes
// 5..11) and records every request: destination, driver flag, then the data bytes.
class FakeUnit final : public CommandSender {
public:
    // Records the request before looking at `answers`, so a request that times out still shows up
    // in `sent`. A status query gets the seven `status` bytes after the two reply bytes; other
    // requests get just the two.
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t) override {
        const uint8_t* frame = request.GetFrame();
        Bytes record{request.GetDestination(), request.GetDriverFlag()};
        // The high half of frame byte 0 is the number of data bytes, and the data starts at frame
        // byte 3. In a record the data follows destination and driver flag, so the first data byte
        // is `r[2]` and the second `r[3]`.
        for (size_t i = 0; i < static_cast<size_t>(frame[0] >> 4); ++i)
            record.push_back(frame[3 + i]);
        sent.push_back(record);
        // The reply packet is left untouched here, so the sequence has to go by the returned code.
        if (!answers)
            return LINK_TIMEOUT;
        // These two bytes take frame bytes 3 and 4, which is why `status[0]` lands in frame byte
        // 5, the numbering the data file uses.
        Bytes data{OP_REPLY, frame[4]};
        if (frame[3] == OP_QUERY && frame[4] == 0x10) {
            for (uint8_t b : status)
                data.push_back(b);
        }
        const Bytes bytes = testing::MakeFrame(NODE_PROGRAM, request.GetDestination(), data);
        reply = CLinkPacket::Delivered(bytes.data(), bytes.size());
        return LINK_OK;
    }
    // The requests since the last call, without the status queries.
    std::vector<Bytes> Commands() {
        // Reads `r[3]` of every record, so each request must carry at least two data bytes. The
        // skipped status queries are cleared along with the rest, so whatever is in `sent`
        // afterwards was sent after this call.
        std::vector<Bytes> commands;
        for (const Bytes& r : sent) {
            if (!(r[2] == OP_QUERY && r[3] == 0x10))
                commands.push_back(r);
        }
        sent.clear();
        return commands;
    }

    // Index 0 is frame byte 5 and index 6 is frame byte 11; every input starts clear.
    Bytes status = Bytes(7, 0);
    bool answers = true;
    std::vector<Bytes> sent;
};

// Builds one line of the data file. `Line("in", 7, 2, 0, "", "Door", 0)` gives
// `0|in|7|2|0||Door|Door clear|clear two|Door set|set two||0` and a line end. The texts derive
// from the name, so a test can tell from the labels which test is shown and in which state.
std::string Line(const std::string& direction, int byte, int bit, int hold, const std::string& code,
                 const std::string& name, int change) {
    return "0|" + direction + "|" + std::to_string(byte) + "|" + std::to_string(bit) + "|" +
           std::to_string(hold) + "|" + code + "|" + name + "|" + name + " clear|clear two|" +
           name + " set|set two||" + std::to_string(change) + "\r\n";
}

// Runs the sequence against recorders and a virtual clock. No timer fires by itself: a test calls
// `Tick` and advances the clock, so the pauses are exact and cost no real time.
struct SequenceFixture : ::testing::Test {
    SequenceFixture() : sequence(form, unit, clock, messages) {}

    void Open(const std::string& data) {
        // Binary mode keeps the line ends exactly as written. The temporary stream closes at the
        // end of this statement, so the file is complete before the sequence reads it.
        std::ofstream(DataFile(), std::ios::binary) << data;
        sequence.Open(DataFile(), folders, kOrderName);
    }
    std::string DataFile() const { return folder.Path() + "/TestData.txt"; }
    // Where the user's order file is saved.
    std::string OrderFile() const { return folder.Path() + "/user/" + kOrderName; }
    // Ticks every 300 ms until the current test changes or `limit` ticks have run.
    int TicksUntilNext(int limit = 20) {
        // Returns the number of ticks used, or -1 when the limit ran out. The end of the sequence
        // is checked as well as the index, so finishing the last test also counts as moving on.
        const int32_t start = sequence.Current();
        for (int i = 1; i <= limit; ++i) {
            clock.Advance(Seq::kTickMs);
            sequence.Tick();
            if (sequence.Current() != start || !sequence.Running())
                return i;
        }
        return -1;
    }
    void SetBit(int frameByte, int bit, bool on) {
        // Takes the frame numbering of the data file, so only bytes 5 to 11 are valid. `SetBit(7,
        // 2, true)` sets 0x04 in `status[2]`.
        uint8_t& b = unit.status[static_cast<size_t>(frameByte - 5)];
        b = on ? static_cast<uint8_t>(b | (1 << bit)) : static_cast<uint8_t>(b & ~(1 << bit));
    }

    static constexpr const char* kOrderName = "Test Inputs/TestOrder.dat";
    // Must stay above `folders`, whose initialiser asks it for the path.
    testing::TempFolder folder{"orvel-diagnostics"};
    DataFolders folders{folder.Path() + "/data", folder.Path() + "/user"};
    FormRecorder form;
    FakeUnit unit;
    VirtualClock clock;
    ScriptedMessages messages;
    // Declared last because it is built over the form, unit, clock and messages above: they exist
    // before it is constructed and outlive it.
    Seq sequence;
};

TEST_F(SequenceFixture, OpeningReportsAMissingOrBadFileAndOffersStartOtherwise) {
    // Calls the sequence directly, since the fixture's `Open` would create the file that has to be
    // missing here.
    sequence.Open(DataFile(), folders, kOrderName);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{Seq::kCannotOpen});
    EXPECT_TRUE(sequence.Tests().empty());
    EXPECT_FALSE(form.Enabled(Seq::kStartButton));

    // Drops the message about the missing file, so the single message expected below can only be
    // the format error.
    messages.TakeShown();
    Open("1|in|7|2|0||Door|C|-|O|-||0");  // no line end
    const auto shown = messages.TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Test format incorrect. Error: 1");
    EXPECT_EQ(shown[0].icon, MbIcon::Exclamation);
    EXPECT_TRUE(sequence.Tests().empty());

    Open(Line("in", 7, 2, 0, "", "Door", 0));
    EXPECT_TRUE(messages.TakeShown().empty());
    EXPECT_EQ(form.Text(Seq::kTextLabel1), Seq::kPressStart);
    EXPECT_EQ(form.Text(Seq::kStartButton), Seq::kStart);
    EXPECT_TRUE(form.Enabled(Seq::kStartButton));
    for (int id : {Seq::kNextButton, Seq::kPreviousButton, Seq::kFailButton, Seq::kOutputButton,
                   Seq::kPassButton}) {
        EXPECT_FALSE(form.Enabled(id)) << id;
    }
}

TEST_F(SequenceFixture, InputTestsAdvanceOnTheirBitAndTheLastOneEndsTheSequence) {
    Open(Line("in", 7, 2, 0, "", "Door", 0) + Line("in", 10, 5, 0, "", "Hood", 0));
    sequence.PressStartStop();
    EXPECT_TRUE(sequence.TimerRunning());
    EXPECT_EQ(form.Text(Seq::kStartButton), Seq::kStop);
    EXPECT_FALSE(form.Enabled(Seq::kOrderButton));
    EXPECT_TRUE(form.Enabled(Seq::kFailButton));
    EXPECT_TRUE(form.Enabled(Seq::kNextButton));
    EXPECT_FALSE(form.Enabled(Seq::kPassButton));

    // The bit is still clear, so this tick shows the clear texts and stays on the test. Once the
    // bit is set, the very next tick moves on.
    sequence.Tick();
    EXPECT_EQ(form.Text(Seq::kNameLabel), "Door");
    EXPECT_EQ(form.Text(Seq::kTextLabel1), "Door clear");
    EXPECT_EQ(form.Text(Seq::kTextLabel2), "clear two");
    SetBit(7, 2, true);
    EXPECT_EQ(TicksUntilNext(), 1);
    EXPECT_EQ(sequence.Current(), 1);
    EXPECT_TRUE(form.Enabled(Seq::kPreviousButton));

    SetBit(10, 5, true);
    EXPECT_EQ(TicksUntilNext(), 1);
    EXPECT_FALSE(sequence.Running());
    EXPECT_FALSE(sequence.TimerRunning());
    EXPECT_EQ(form.Text(Seq::kTextLabel1), Seq::kComplete);
    EXPECT_EQ(form.Text(Seq::kNameLabel), "");
    EXPECT_EQ(form.Text(Seq::kTextLabel2), "");
    EXPECT_EQ(form.Text(Seq::kStartButton), Seq::kStart);
    EXPECT_TRUE(form.Enabled(Seq::kOrderButton));
    for (int id : {Seq::kOutputButton, Seq::kPassButton, Seq::kPreviousButton, Seq::kFailButton,
                   Seq::kNextButton}) {
        EXPECT_FALSE(form.Enabled(id)) << id;
    }
}

TEST_F(SequenceFixture, HoldKeepsTheBitSetForFiveClearPolls) {
    // An output test is used because it does not move on when its bit reads set, so the held state
    // can be watched over many polls.
    Open(Line("out", 5, 3, 1, "30", "Lock", 0));
    sequence.PressStartStop();
    // Set at the first polls even though the bit is clear; clear at the sixth.
    for (int poll = 1; poll <= 6; ++poll) {
        sequence.Tick();
        EXPECT_EQ(sequence.BitSet(), poll <= 5) << poll;
    }
    EXPECT_EQ(form.Text(Seq::kTextLabel1), "Lock clear");
    // One poll that finds the bit set renews the hold in full: the next five clear polls still
    // show the set text and the sixth shows the clear one.
    SetBit(5, 3, true);
    sequence.Tick();
    SetBit(5, 3, false);
    for (int poll = 1; poll <= 5; ++poll) {
        sequence.Tick();
        EXPECT_EQ(form.Text(Seq::kTextLabel1), "Lock set") << poll;
    }
    sequence.Tick();
    EXPECT_EQ(form.Text(Seq::kTextLabel1), "Lock clear");
    EXPECT_EQ(sequence.Current(), 0);  // output tests never advance on their own
}

TEST_F(SequenceFixture, HoldWithAndWithoutTheChangeFlag) {
    // Without the change flag a held input test advances at its first tick; with it, it passes
    // once six clear polls turned the state to clear.
    Open(Line("in", 6, 1, 1, "", "Held", 0) + Line("in", 6, 1, 1, "", "Held change", 1) +
         Line("in", 6, 0, 0, "", "Last", 0));
    sequence.PressStartStop();
    EXPECT_EQ(TicksUntilNext(), 1);
    EXPECT_EQ(sequence.Current(), 1);
    // Tick 1 keeps "set", ticks 2..5 stay set, tick 6 finds it clear, tick 7 shows the pass.
    int ticks = 0;
    // Counts ticks to the pass text rather than to the next test, because the pause after a pass
    // lies between the two. The bound of 20 ends the loop if the pass never comes.
    while (form.Text(Seq::kTextLabel1) != Seq::kPassed && ticks < 20) {
        clock.Advance(Seq::kTickMs);
        sequence.Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 7);
    EXPECT_TRUE(sequence.Paused());
}

TEST_F(SequenceFixture, ChangeFlagPassesAfterAChangeAndMovesOnAfterTheConfirmation) {
    Open(Line("in", 9, 0, 0, "", "Ignition", 1) + Line("in", 10, 5, 0, "", "Door", 0));
    SetBit(9, 0, true);  // already set: the test waits for it to change
    sequence.PressStartStop();
    for (int i = 0; i < 3; ++i) {
        clock.Advance(Seq::kTickMs);
        sequence.Tick();
    }
    EXPECT_EQ(sequence.Current(), 0);
    EXPECT_EQ(form.Text(Seq::kTextLabel1), "Ignition set");
    SetBit(9, 0, false);
    clock.Advance(Seq::kTickMs);
    sequence.Tick();  // the change is seen
    EXPECT_EQ(form.Text(Seq::kTextLabel1), "Ignition clear");
    clock.Advance(Seq::kTickMs);
    sequence.Tick();  // and confirmed
    EXPECT_EQ(form.Text(Seq::kTextLabel1), Seq::kPassed);
    const uint64_t passed = clock.NowMs();
    // Rules out -1, the result when the test never moves on. With a tick every 300 ms and a pause
    // of one second, the move is due at the fourth tick, 1200 ms after the pass.
    EXPECT_GT(TicksUntilNext(), 0);
    EXPECT_EQ(sequence.Current(), 1);
    // The first tick more than a second after the pass.
    EXPECT_GT(clock.NowMs() - passed, Seq::kPauseMs);
    EXPECT_LE(clock.NowMs() - passed, Seq::kPauseMs + Seq::kTickMs);
}

TEST_F(SequenceFixture, PassOnAnOutputTestMovesOnAboutTwoSecondsLater) {
    Open(Line("out", 5, 2, 0, "32", "Interior", 0) + Line("in", 10, 5, 0, "", "Door", 0));
    sequence.PressStartStop();
    EXPECT_TRUE(form.Enabled(Seq::kPassButton));
    EXPECT_TRUE(form.Enabled(Seq::kOutputButton));
    sequence.Tick();
    const uint64_t start = clock.NowMs();
    // Taken after the tick, so the one extra repaint expected below belongs to `PressPass` alone.
    const int repaints = form.Repaints();
    sequence.PressPass();
    EXPECT_EQ(form.Text(Seq::kTextLabel1), Seq::kPassed);
    EXPECT_EQ(form.Repaints(), repaints + 1);                // shown before the screen waits
    EXPECT_EQ(clock.NowMs() - start, Seq::kVerdictShownMs);  // the wait itself
    EXPECT_GT(TicksUntilNext(), 0);
    EXPECT_EQ(sequence.Current(), 1);
    // Counts from the press and so includes the wait inside `PressPass`, which advances the same
    // clock. The upper bound allows one tick, as the end of the pause is noticed only when a tick
    // runs: the move falls after 2000 ms and by 2300 ms.
    EXPECT_GT(clock.NowMs() - start, 2000u);
    EXPECT_LE(clock.NowMs() - start, 2000u + Seq::kTickMs);
    EXPECT_FALSE(form.Enabled(Seq::kPassButton));  // an input test now
}

TEST_F(SequenceFixture, FailShowsItsVerdictAndMovesOnToo) {
    Open(Line("in", 10, 5, 0, "", "Door", 0) + Line("in", 10, 4, 0, "", "Hood", 0));
    sequence.PressStartStop();
    // The door bit stays clear throughout, so the move to the next test can come only from the
    // verdict.
    sequence.PressFail();
    EXPECT_EQ(form.Text(Seq::kTextLabel1), Seq::kFailed);
    EXPECT_GT(TicksUntilNext(), 0);
    EXPECT_EQ(sequence.Current(), 1);
}

TEST_F(SequenceFixture, OutputCommandsAndTheSirenWithTheUnitsTones) {
    Open(Line("out", 6, 0, 0, "135", "Siren", 0) + Line("out", 5, 4, 0, "3b", "Aux 1", 0));
    sequence.SetSirenTones({1, 2, 3, 4, 5, 6});
    sequence.PressStartStop();
    // Throws away what starting the sequence may have sent, leaving only the two presses to
    // compare.
    unit.Commands();
    sequence.PressOutput();
    sequence.PressOutput();
    // Each press sends the siren its own command first, then the control unit code 0x35. Tones are
    // packed two to a byte with the earlier one in the low half: 1 and 2 give 0x21, 3 and 4 give
    // 0x43, 5 and 6 give 0x65. The second press turns the siren off and carries no tones.
    const std::vector<Bytes> expected = {
        {NODE_SIREN, 0, OP_SET, 0x10, 0x01, 0x21, 0x43, 0x65},
        {NODE_CONTROL_UNIT, 1, OP_SET, 0x35},
        {NODE_SIREN, 0, OP_SET, 0x10, 0x00},
        {NODE_CONTROL_UNIT, 1, OP_SET, 0x35},
    };
    EXPECT_EQ(unit.Commands(), expected);
    EXPECT_FALSE(sequence.SirenOn());
    sequence.PressNext();
    sequence.PressOutput();
    // The code in the file is hexadecimal text, so `3b` goes out as 0x3B, and an output without
    // the siren sends just this one command.
    EXPECT_EQ(unit.Commands(), (std::vector<Bytes>{{NODE_CONTROL_UNIT, 1, OP_SET, 0x3B}}));
    // The status query goes out with driver flag 1.
    sequence.Tick();
    // `Commands` emptied the list above, so the last entry comes from this tick. The assertion
    // stops the test before `back()` is called on an empty vector.
    ASSERT_FALSE(unit.sent.empty());
    EXPECT_EQ(unit.sent.back(), (Bytes{NODE_CONTROL_UNIT, 1, OP_QUERY, 0x10}));
}

TEST_F(SequenceFixture, PreviousAndNextButtons) {
    Open(Line("in", 10, 5, 0, "", "A", 0) + Line("out", 5, 2, 0, "32", "B", 0) +
         Line("in", 10, 4, 0, "", "C", 1));
    sequence.PressStartStop();
    EXPECT_FALSE(form.Enabled(Seq::kPreviousButton));
    sequence.PressNext();
    EXPECT_EQ(sequence.Current(), 1);
    EXPECT_TRUE(form.Enabled(Seq::kPreviousButton));
    EXPECT_TRUE(form.Enabled(Seq::kPassButton));
    sequence.PressNext();
    EXPECT_EQ(sequence.Current(), 2);
    EXPECT_FALSE(form.Enabled(Seq::kPassButton));
    sequence.PressPrevious();
    EXPECT_EQ(sequence.Current(), 1);
    EXPECT_TRUE(form.Enabled(Seq::kPreviousButton));
    sequence.PressPrevious();
    EXPECT_EQ(sequence.Current(), 0);
    EXPECT_FALSE(form.Enabled(Seq::kPreviousButton));
    sequence.PressPrevious();  // nothing before the first
    EXPECT_EQ(sequence.Current(), 0);
    // Three presses from the first test: to index 1, to index 2, then past the end, which finishes
    // the sequence just as passing the last test does.
    sequence.PressNext();
    sequence.PressNext();
    sequence.PressNext();  // past the last: the end
    EXPECT_FALSE(sequence.Running());
    EXPECT_EQ(form.Text(Seq::kTextLabel1), Seq::kComplete);
}

TEST_F(SequenceFixture, StoppingInAPauseDoesNotSkipTheFirstTestNextTime) {
    Open(Line("in", 10, 5, 0, "", "A", 0) + Line("in", 10, 4, 0, "", "B", 0));
    sequence.PressStartStop();
    sequence.PressFail();
    sequence.PressStartStop();  // Stop during the pause
    EXPECT_FALSE(sequence.Running());
    // Long enough for the pause to have run out. Were it still pending after the restart, the
    // first tick would move straight on to B.
    clock.Advance(5000);
    sequence.PressStartStop();
    clock.Advance(Seq::kTickMs);
    sequence.Tick();
    EXPECT_EQ(sequence.Current(), 0);
    EXPECT_EQ(form.Text(Seq::kNameLabel), "A");
}

TEST_F(SequenceFixture, NoReplyOrAByteBeyondTheReplyReadsClear) {
    Open(Line("in", 7, 2, 0, "", "Door", 0) + Line("in", 40, 0, 0, "", "Far", 0) +
         Line("in", -3, 0, 0, "", "Before", 0));
    // Every bit the unit reports is set, so a test that stays put must have read clear for another
    // reason: no reply, or a byte outside the reply.
    unit.status = Bytes(7, 0xFF);
    unit.answers = false;
    sequence.PressStartStop();
    EXPECT_EQ(TicksUntilNext(3), -1);  // no reply: clear
    unit.answers = true;
    EXPECT_EQ(TicksUntilNext(3), 1);
    EXPECT_EQ(TicksUntilNext(3), -1);  // frame byte 40 is not in the reply
    // The test on byte 40 cannot pass by itself, so it is skipped by hand to reach the one with
    // the negative byte, which has to read clear too.
    sequence.PressNext();
    EXPECT_EQ(TicksUntilNext(3), -1);
}

TEST_F(SequenceFixture, AChosenOrderRunsAndIsKeptForTheNextOpening) {
    const std::string data = Line("in", 10, 5, 0, "", "A", 0) + Line("in", 10, 4, 0, "", "B", 0) +
                             Line("in", 10, 1, 0, "", "C", 0);
    Open(data);
    // The numbers are positions in the data file, listed in running order. `Current` reports the
    // same numbers, so the run starts at 2 (C) and goes on to 0 (A).
    EXPECT_TRUE(sequence.ApplyOrder({2, 0, 1}));
    EXPECT_TRUE(std::filesystem::exists(OrderFile()));  // the user's, not in the data folder
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/data"));
    sequence.PressStartStop();
    EXPECT_EQ(sequence.Current(), 2);
    sequence.PressNext();
    EXPECT_EQ(sequence.Current(), 0);
    sequence.PressStartStop();

    // A second sequence shares nothing with the first but the files, so the order it runs in must
    // have come from the saved order file.
    CDiagnosticSequence reopened(form, unit, clock, messages);
    reopened.Open(DataFile(), folders, kOrderName);
    EXPECT_TRUE(messages.TakeShown().empty());
    reopened.PressStartStop();
    EXPECT_EQ(reopened.Current(), 2);
    EXPECT_EQ(OrderOfChain(reopened.Tests()), (TestOrder{2, 0, 1}));

    // A data file with other tests: the order is not used, and the user is told.
    CDiagnosticSequence changed(form, unit, clock, messages);
    // Rewrites the data file with a fourth test while the saved order still names three. The
    // sequence then falls back to the order of the file, 0 to 3.
    std::ofstream(DataFile(), std::ios::binary) << data << Line("in", 9, 0, 0, "", "D", 0);
    changed.Open(DataFile(), folders, kOrderName);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{Seq::kOrderDoesNotFit});
    EXPECT_EQ(OrderOfChain(changed.Tests()), (TestOrder{0, 1, 2, 3}));
}

TEST_F(SequenceFixture, AnOrderFileThatCannotBeWrittenIsReported) {
    // An ordinary file stands where the user's folder should be, so no order file can be created
    // beneath it.
    std::ofstream(folder.Path() + "/blocked") << "a file, not a folder";
    // Has to come before `Open`, which hands the folders to the sequence.
    folders = DataFolders(folder.Path() + "/data", folder.Path() + "/blocked");
    Open(Line("in", 10, 5, 0, "", "A", 0) + Line("in", 10, 4, 0, "", "B", 0));
    const std::string orderFile = folder.Path() + "/blocked/" + kOrderName;
    EXPECT_FALSE(sequence.ApplyOrder({1, 0}));
    const auto shown = messages.TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, std::string(FileExceptionText(3)) + "\n" + orderFile);
    // The order holds for this session all the same.
    EXPECT_EQ(OrderOfChain(sequence.Tests()), (TestOrder{1, 0}));
}

}  // namespace
}  // namespace orvel

/*
 * Tests the text commands that steer the simulated vehicle, the scenario parser and the factory
 * memory images. Most tests use both sides of one bus: Run gives a command line to the simulator,
 * while Send, Ask and Query talk to the modules over the link as the program would, on a clock
 * that the tests move by hand. What a command changed is then seen in the modules' replies. The
 * last two tests need no bus: one parses timed lines, the other builds an image for each row of
 * the system table.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Control.h"
#include "EEPROMClass.h"
#include "FactoryImage.h"
#include "SimFixture.h"
#include "SystemTable.h"

namespace orvel::sim {
namespace {

using testing::BusFixture;

// The leading :: is needed because plain testing, inside orvel::sim, is the project's own
// namespace. The set-up uses EXPECT because ASSERT returns from its function and cannot be used in
// a constructor.
struct ControlFixture : ::testing::Test {
    ControlFixture() : f(Config()) {
        EXPECT_TRUE(f.channel.Open("COM1"));
        EXPECT_TRUE(f.channel.SetOrvelMode(true));
    }
    // Static, since it runs while f is still being built. The two windows given here are why later
    // tests find channel 3 and switch 3 missing.
    static SimConfig Config() {
        SimConfig config;
        std::string error;
        EXPECT_TRUE(ResolveSystem("KHQ", "", config, error)) << error;
        EXPECT_TRUE(ParseModules("starter,windows=2,siren", config, error)) << error;
        return config;
    }
    // Each line gets a new interpreter, so whatever lasts from one command to the next, such as a
    // fault or a learned remote, is kept in the bus. An answer ends in "ok" or starts with "error:
    // ".
    std::string Run(const std::string& line) {
        return f.bus.With([&](SimBus& b) {
            ControlInterpreter control(b, "");
            return control.Execute(line, f.NowUs());
        });
    }
    // Gives only the outcome and drops the reply. The tests address the main unit as 0xC0, the
    // starter as 0xB1, the windows as 0xA1 and the siren as 0xD1. The default wait of 500 ms is
    // shorter than the 700 ms of the late faults.
    uint32_t Query(uint8_t node, uint32_t timeoutMs = 500) {
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        return f.Send(node, {0x3C, 0x13}, reply, timeoutMs);
    }
    BusFixture f;
};

// A learned remote's button code runs the first channel assigned to it on the remote's bank,
// and the answer names it.
TEST_F(ControlFixture, RemotePressAnswersTheChannelItsCodeRuns) {
    // After these three lines slot 1 holds a remote and slot 2 does not, which the last check
    // relies on.
    EXPECT_EQ(Run("remote learn"), "ok\n");
    EXPECT_EQ(Run("remote new 2"), "ok\n");
    EXPECT_EQ(Run("remote new 2"), "ok\n");
    f.bus.With([](SimBus& b) {
        // Channel assignments run downwards from word 127, so channel n is at word 127 - n.
        // Pressing code 8 matches word 123 and answers channel 4.
        b.Unit().Memory().SetWord(127, 0x0000);      // arm: code 0 on bank 0
        b.Unit().Memory().SetWord(127 - 4, 0x0008);  // remote start: code 8
    });
    EXPECT_EQ(Run("remote press 1 8"), "channel 4\nok\n");
    EXPECT_EQ(Run("remote press 1 0"), "channel 0\nok\n");
    EXPECT_EQ(Run("remote press 1 9"), "no channel\nok\n");
    EXPECT_EQ(Run("remote press 1"), "ok\n");
    // With a start position of 0, rfind can match only at the front, so a result of 0 means
    // "starts with".
    EXPECT_EQ(Run("remote press 2 8").rfind("error: no remote learned in slot 2", 0), 0u);
}

// Each fault command, and what the program then meets on the line.
TEST_F(ControlFixture, EveryFaultCommandHasItsEffect) {
    // The effects are lambdas without captures, so they get the fixture as an argument.
    struct Case {
        const char* command;
        std::function<void(ControlFixture&)> effect;
    };
    const Case cases[] = {
        {"fault silent starter",
         [](ControlFixture& t) {
             // Only the named module falls silent; the main unit still answers.
             EXPECT_EQ(t.Query(0xB1), LINK_TIMEOUT);
             EXPECT_EQ(t.Query(0xC0), LINK_OK);
         }},
        {"fault checksum 1",
         [](ControlFixture& t) {
             // The program sees a reply with a wrong checksum as no reply. The count of 1 is used
             // up by it, so the next query works.
             EXPECT_EQ(t.Query(0xC0), LINK_TIMEOUT);
             EXPECT_EQ(t.Query(0xC0), LINK_OK);
         }},
        {"fault drop 1",
         [](ControlFixture& t) {
             EXPECT_EQ(t.Query(0xC0), LINK_TIMEOUT);
             EXPECT_EQ(t.Query(0xC0), LINK_OK);
         }},
        {"fault late 700",
         [](ControlFixture& t) {
             // A reply after 700 ms misses a wait of 500. Moving the clock by 1000 puts that reply
             // in the past, so it cannot be taken for the answer to the next query, whose wait of
             // 1500 is long enough.
             EXPECT_EQ(t.Query(0xC0, 500), LINK_TIMEOUT);
             t.f.clock.Advance(1000);
             EXPECT_EQ(t.Query(0xC0, 1500), LINK_OK);
         }},
        {"fault garbage 9",
         [](ControlFixture& t) {
             // The stray bytes do not spoil the reply; they show only as a bit in the link status.
             EXPECT_EQ(t.Query(0xC0), LINK_OK);
             EXPECT_NE(t.f.channel.ReadLinkStatus() & 0x08, 0u);
         }},
        {"fault unplug 1500",
         [](ControlFixture& t) {
             // The fault ends by itself once its 1500 ms have passed, without a clear.
             EXPECT_EQ(t.Query(0xC0), LINK_TIMEOUT);
             t.f.clock.Advance(1500);
             EXPECT_EQ(t.Query(0xC0), LINK_OK);
         }},
        {"fault onread unit 5 late 700 1",
         [](ControlFixture& t) {
             // Only the read of page 5 is late.
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x40, 27}), LINK_OK);  // page 6 first
             // A page is four words and is addressed by its last word: 27 is 6 * 4 + 3, page 6.
             // Each read moves down a page, so the second read is of page 5 and meets the fault.
             // The final 1 limits it to one strike, and the third read works.
             EXPECT_EQ(t.f.Send(0xC0, {0x3C, 0x12}), LINK_OK);
             EXPECT_EQ(t.f.Send(0xC0, {0x3C, 0x12}), LINK_TIMEOUT);
             EXPECT_EQ(t.f.Send(0xC0, {0x3C, 0x12}), LINK_OK);
         }},
        {"fault onread unit 5 unplug 300",
         [](ControlFixture& t) {
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x40, 15}), LINK_OK);  // page 3: nothing strikes
             EXPECT_EQ(t.f.Send(0xC0, {0x3C, 0x12}), LINK_OK);
             // 23 is 5 * 4 + 3, so this read starts on page 5 at once and pulls the plug.
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x40, 23}), LINK_OK);
             EXPECT_EQ(t.f.Send(0xC0, {0x3C, 0x12}), LINK_TIMEOUT);
             t.f.clock.Advance(300);
             EXPECT_EQ(t.Query(0xC0), LINK_OK);
         }},
        {"fault badpage starter 2",
         [](ControlFixture& t) {
             EXPECT_EQ(t.f.Send(0xB1, {0x3B, 0x40, 11}), LINK_OK);
             // The read is still answered, but the data, which starts at byte 2 of the reply,
             // comes back as 0xFF.
             EXPECT_EQ(t.f.Ask(0xB1, {0x3C, 0x12})[2], 0xFF);
         }},
        {"fault ignorewrites unit 6",
         [](ControlFixture& t) {
             // Acknowledged, and page 6 reads as before; page 5 takes its write.
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x40, 27}), LINK_OK);
             const auto before = t.f.Ask(0xC0, {0x3C, 0x12});
             // Reading moved the address down, so it is set to page 6 again before the writes.
             // These move down as well: the first goes to page 6 and the second to page 5.
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x40, 27}), LINK_OK);
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x41, 1, 2, 3, 4, 5, 6, 7, 8}), LINK_OK);
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x41, 1, 2, 3, 4, 5, 6, 7, 8}), LINK_OK);
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x40, 27}), LINK_OK);
             EXPECT_EQ(t.f.Ask(0xC0, {0x3C, 0x12}), before);
             const auto page5 = t.f.Ask(0xC0, {0x3C, 0x12});
             ASSERT_GE(page5.size(), 10u);
             // A write sends word 0 first, low byte first, and a read returns the page in reverse.
             // The 1 sent first is therefore the last of the eight data bytes, at index 2 + 7 = 9.
             EXPECT_EQ(page5[9], 1);  // word 0 low, last on the wire
         }},
        {"fault onwrite unit 5 unplug 300",
         [](ControlFixture& t) {
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x40, 27}), LINK_OK);  // page 6: nothing strikes
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x41, 1, 2, 3, 4, 5, 6, 7, 8}), LINK_OK);
             // The second write is the one for page 5. It goes unanswered, and the line is back
             // 300 ms later.
             EXPECT_EQ(t.f.Send(0xC0, {0x3B, 0x41, 1, 2, 3, 4, 5, 6, 7, 8}), LINK_TIMEOUT);
             t.f.clock.Advance(300);
             EXPECT_EQ(t.Query(0xC0), LINK_OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Run(c.command), "ok\n");
        c.effect(*this);
        // Faults outlast the command that set them, so each case has to clear its own. The two
        // queries prove that nothing is carried into the next case.
        EXPECT_EQ(Run("fault clear"), "ok\n");
        EXPECT_EQ(Query(0xC0), LINK_OK);
        EXPECT_EQ(Query(0xB1), LINK_OK);
    }
}

TEST_F(ControlFixture, ReadTriggersTakeOnlyFaultsOfAMoment) {
    // The unit's 128 words make 32 pages, numbered 0 to 31, so page 32 is refused. The others name
    // a lasting fault, leave out the time or give it as 0, or name a module that is not fitted.
    for (const char* wrong : {"fault onread unit 32 late 700", "fault onread unit 2 badpage unit 3",
                              "fault onread unit 2 late", "fault onread unit 2 unplug 0",
                              "fault onread pager 2 drop 1", "fault onwrite unit 2 late",
                              "fault ignorewrites unit 32"}) {
        EXPECT_EQ(Run(wrong).rfind("error: ", 0), 0u) << wrong;
    }
}

TEST_F(ControlFixture, VehicleCommandsShowInTheStatusReply) {
    EXPECT_EQ(Run("input door on"), "ok\n");
    EXPECT_EQ(Run("input ignition on"), "ok\n");
    EXPECT_EQ(Run("command 3B"), "ok\n");  // aux 1
    // The checks mask single bits, so the rest of each status byte may hold anything.
    const auto status = f.Ask(0xC0, {0x3C, 0x10});
    EXPECT_EQ(status[7] & 0x20, 0x20);
    EXPECT_EQ(status[6] & 0x01, 0x01);
    EXPECT_EQ(status[2] & 0x10, 0x10);
    EXPECT_EQ(Run("state valet"), "ok\n");
    // The state can be given by name; valet is stored as code 10.
    EXPECT_EQ(f.bus.With([](SimBus& b) { return b.GetVehicle().stateCode; }), 10);
}

TEST_F(ControlFixture, WindowSwitchProgrammingAnswersOnlyAfterAPress) {
    EXPECT_EQ(f.Send(0xA1, {0x3B, 0x10, 0x01, 0x00}), LINK_OK);
    CLinkPacket poll = CLinkPacket::ReceiveBuffer();
    // Without a press the poll is left unanswered rather than answered with 0, so the program has
    // to take a timeout here as "not yet".
    EXPECT_EQ(f.Send(0xA1, {0x3B, 0x10, 0x08, 0x00}, poll, 300), LINK_TIMEOUT);
    EXPECT_EQ(Run("window switch 2"), "ok\n");
    // The upper four bits of the byte hold the number of the pressed switch.
    EXPECT_EQ(f.Ask(0xA1, {0x3B, 0x10, 0x08, 0x00})[2] >> 4, 2);
    // Channel 3 is not fitted: its queries go unanswered.
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    EXPECT_EQ(f.Send(0xA1, {0x3C, 0x13, 3}, reply), LINK_TIMEOUT);
    EXPECT_EQ(f.Ask(0xA1, {0x3C, 0x13, 2})[3], 2);
}

TEST_F(ControlFixture, SirenAndStarterCommands) {
    // Tones are packed two to a byte, the lower four bits first: 0x21 is tones 1 and 2, 0x43 is 3
    // and 4, 0x65 is 5 and 6.
    EXPECT_EQ(f.Send(0xD1, {0x3B, 0x10, 0x01, 0x21, 0x43, 0x65}), LINK_OK);
    const std::string show = Run("show");
    EXPECT_NE(show.find("siren: playing mode 1 tones 1 2 3 4 5 6"), std::string::npos) << show;
    EXPECT_EQ(f.Send(0xB1, {0x3B, 0x38}), LINK_OK);  // start the engine
    // The clock stands still unless moved, so the engine needs these two seconds to be seen
    // running.
    f.clock.Advance(2000);
    const auto status = f.Ask(0xB1, {0x3C, 0x10});
    ASSERT_EQ(status.size(), 9u);       // a 13-byte frame
    EXPECT_EQ(status[2] & 0x04, 0x04);  // engine running
    EXPECT_EQ(status[3] & 0x01, 0x01);  // SRS active
    // The count is 16 bits, low byte first; the shift binds tighter than the |.
    EXPECT_NE(status[4] | status[5] << 8, StarterModule::kEngineOffCount);
}

TEST_F(ControlFixture, BadCommandsAreRefusedWithAReason) {
    // Several of these are well formed but do not fit this set-up: there are two windows, the unit
    // has no page 40, and no remote was learned in this test.
    for (const char* line : {"fluff", "input door maybe", "input nothing on", "state 16",
                             "fault late", "fault badpage unit 40", "window switch 3",
                             "remote press 1", "modules windows=99", "system XYZ"}) {
        const std::string answer = Run(line);
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << line << " -> " << answer;
    }
    // A comment gives an empty answer, without even an "ok".
    EXPECT_EQ(Run("# a comment"), "");
}

TEST_F(ControlFixture, DumpPrintsTheWordsThatWereProgrammed) {
    // 51 is 12 * 4 + 3, the last word of page 12, which holds words 48 to 51. The bytes 0x34, 0x12
    // put 0x1234 in word 48.
    EXPECT_EQ(f.Send(0xC0, {0x3B, 0x40, 51}), LINK_OK);
    EXPECT_EQ(f.Send(0xC0, {0x3B, 0x41, 0x34, 0x12, 0, 0, 0, 0, 0, 0}), LINK_OK);
    const std::string dump = Run("dump");
    // 16 lines of 8 words, then ok; word 48 starts line 7.
    size_t lines = 0;
    for (char c : dump)
        lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, 17u);
    // A word takes four digits and one separator, so a line of eight is 40 characters and word 48
    // begins after six lines.
    EXPECT_EQ(dump.substr(6 * 40, 4), "1234");
    EXPECT_EQ(Run("dump starter").substr(0, 4), "0006");
}

TEST_F(ControlFixture, HeardListsTheProgramsRequestsInOrder) {
    // Empties the list, so that only the three requests below are in it.
    EXPECT_EQ(Run("heard clear"), "ok\n");
    EXPECT_EQ(f.Send(0xC0, {0x3B, 0x42}), LINK_OK);
    EXPECT_EQ(f.Send(0xD1, {0x3B, 0x10, 0x00}), LINK_OK);
    EXPECT_EQ(f.Send(0xC0, {0x3B, 0x11}), LINK_OK);
    EXPECT_EQ(Run("heard"), "C0 3B 42\nD1 3B 10 00\nC0 3B 11\nok\n");
    // A number asks for that many of the latest requests, and 0 is refused.
    EXPECT_EQ(Run("heard 1"), "C0 3B 11\nok\n");
    EXPECT_EQ(Run("heard 0").rfind("error: ", 0), 0u);
}

TEST(Scenario, TimedLines) {
    std::vector<ScenarioStep> steps;
    std::string error;
    ASSERT_TRUE(
        ParseScenario("# demo\n0 input door on\n+500 input door off\n2000 alarm 4\n", steps, error))
        << error;
    // The comment line makes no step. "+500" after a step at 0 falls at 500, while the plain 2000
    // is not added to it.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].atMs, 500u);
    EXPECT_EQ(steps[1].command, "input door off");
    EXPECT_EQ(steps[2].atMs, 2000u);
    // Times may not run backwards, and a line must start with a time.
    EXPECT_FALSE(ParseScenario("500 a\n100 b\n", steps, error));
    EXPECT_FALSE(ParseScenario("soon door on\n", steps, error));
}

// Every row of the identification table: the factory image belongs to that system and the
// program's own memory class reads it as such.
TEST(FactoryImages, EverySystemGetsAPlausibleImage) {
    const auto& entries = SystemTable().Entries();
    ASSERT_EQ(entries.size(), 52u);
    for (size_t row = 0; row < entries.size(); ++row) {
        const CSystemEntry& entry = entries[row];
        SCOPED_TRACE(entry.key);
        // The row goes into both the image and the serial number, so both calls must be given the
        // same one.
        const std::vector<uint16_t> image = BuildFactoryImage(entry, row);
        ASSERT_EQ(image.size(), 128u);
        EXPECT_TRUE(IsValidSerialNumber(SystemTable(), FactorySerial(entry, row)));

        OfflineUnitLink offline;
        MemoryServices services;
        // The memory object works through this link, so both are declared before it and outlive
        // it.
        services.link = &offline;
        auto memory = CreateEEPROMClass(entry.ecuType, services);
        ASSERT_TRUE(memory);
        // From here on the getters read the built image through the layout for this entry's
        // ecuType, so a value put in the wrong place shows up as a wrong answer.
        std::copy(image.begin(), image.end(), memory->GetWordPtr(0, false));
        EXPECT_EQ(memory->GetAlphaCode(), entry.key);
        EXPECT_EQ(memory->GetSirenTones(), (SirenTones{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(memory->GetValetCode(), 0);
        const CLayoutRecord& layout = memory->Layout();
        // Not every layout has a variant flag, so it is checked only where one is defined.
        if (layout.Variant.defined) {
            EXPECT_EQ(memory->IsSet(layout.Variant), entry.variant != 0);
        }
        // Recomputing the checksums over an image whose checksum bytes are cleared gives the
        // image back: every block holds the complement of its other bytes.
        uint16_t* words = memory->GetWordPtr(0, false);
        // Only the low byte is cleared; the high byte stays, and the comparison at the end covers
        // it too. Where no such word is defined, the update must leave the image as it was.
        if (layout.ChecksumWord.defined)
            words[layout.ChecksumWord.word] &= 0xFF00;
        memory->UpdateChecksums();
        EXPECT_EQ(std::vector<uint16_t>(words, words + 128), image);
    }
}

}  // namespace
}  // namespace orvel::sim

// orvelctl against the simulated bus inside the test process (virtual time, the real driver
// channel and link document, no pseudo-terminal).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Archive.h"
#include "CaptureFile.h"
#include "FactoryImage.h"
#include "InProcessPort.h"
#include "MonitorCapture.h"
#include "Orvelctl.h"
#include "SystemTable.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;

// Drives RunOrvelctl in the test process against a simulated unit and checks its output, its files
// and the unit's memory. ConfigFor turns a key of the system table into a unit with its factory
// image, and Rig joins that unit to a virtual clock, scripted messages and a temporary folder.
// Each Run hands these to the command anew, so unit memory, time and messages carry over between
// runs of one Rig, while the output is cleared. The frame test needs no unit and calls RunOrvelctl
// directly.
sim::SimConfig ConfigFor(const std::string& key) {
    const CSystemEntry* entry = SystemTable().Lookup(key);
    sim::SimConfig config;
    config.ecuType = entry->ecuType;
    config.image = sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry));
    config.version = {0x05, 0x86};
    return config;
}

struct Rig {
    explicit Rig(const sim::SimConfig& config) : bus(config, clock) {
        std::string pattern = ::testing::TempDir() + "orvelctl-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer, and
        // creates the folder under the resulting unique name.
        folder = ::mkdtemp(pattern.data());
        // A settings file of its own keeps the run independent of the machine's settings, and
        // the unit's backups in the run's folder.
        std::ofstream(folder + "/own.conf") << "[program]\nbackup_folder = " << folder
                                            << "/backups\n";
        // The variable belongs to the whole process: when a test builds a second Rig, the settings
        // file of the newer one applies to runs of both.
        setenv("ORVEL_CONFIG", (folder + "/own.conf").c_str(), 1);
    }
    ~Rig() { fs::remove_all(folder); }

    // Clears both streams first, so out, err and Lines() describe the latest run alone. The
    // scripted messages are not cleared, which is why a test looks at the last one.
    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        CtlEnvironment env;
        env.opener = bus.Opener();
        env.probe = sim::InProcessBus::Probe();
        env.clock = &clock;
        env.messages = &messages;
        env.lockFolder = folder;
        return RunOrvelctl(args, out, err, env);
    }
    // Reads the simulator's memory directly, without orvelctl, so a test can check what a command
    // reported or wrote against an independent source.
    uint16_t UnitWord(size_t i) {
        return bus.With([&](sim::SimBus& b) { return b.MemoryOf(NODE_CONTROL_UNIT)->Word(i); });
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The clock must stay declared before the bus: members are built in declaration order, and the
    // bus takes the clock in its constructor.
    VirtualClock clock;
    ScriptedMessages messages;
    sim::InProcessBus bus;
    std::string folder;
    std::ostringstream out;
    std::ostringstream err;
};

TEST(OrvelctlFrame, PrintsTheFrameOrItsStatus) {
    std::ostringstream out, err;
    EXPECT_EQ(RunOrvelctl({"frame", "C0", "C1", "3C", "13"}, out, err), 0);
    // The last byte is the low byte of the sum of the five before it: 24 + C0 + C1 + 3C + 13 = 1F4
    // in hex, which leaves F4.
    EXPECT_EQ(out.str(), "24 C0 C1 3C 13 F4 \n");
    out.str("");
    EXPECT_EQ(RunOrvelctl({"frame", "00", "C1", "3C"}, out, err), 1);
    EXPECT_EQ(out.str(), "status 4\n");
    out.str("");
    // After the two addresses come sixteen data bytes, 1 to 10 in hex. A frame that cannot be
    // built prints its status and exits with 1; the malformed command lines below exit with 2.
    EXPECT_EQ(RunOrvelctl({"frame", "C0", "C1", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A",
                           "B", "C", "D", "E", "F", "10"},
                          out, err),
              1);
    EXPECT_EQ(out.str(), "status 6\n");
    EXPECT_EQ(RunOrvelctl({"frame", "C0", "xyz"}, out, err), 2);
    EXPECT_EQ(RunOrvelctl({"launch"}, out, err), 2);
    EXPECT_EQ(RunOrvelctl({"dump", "--count"}, out, err), 2);
}

TEST(OrvelctlUnit, IdentifyReportsTheUnitAndItsModules) {
    sim::SimConfig config = ConfigFor("MBQ");
    config.starter = true;
    config.windowChannels = 3;
    Rig rig(config);
    ASSERT_EQ(rig.Run({"identify"}), 0) << rig.err.str();
    const CSystemEntry* entry = SystemTable().Lookup("MBQ");
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{
                               "port: COM1", "ecu-type: 24", "alpha-code: MBQ", "system: Model 05",
                               "serial: " + sim::FactorySerial(*entry, sim::RowIndexOf(*entry)),
                               "version: 05 86", "modules: starter windows=4"}));
}

TEST(OrvelctlUnit, DumpOfAVarroUnitShowsItsWords) {
    Rig rig(ConfigFor("KMQ"));
    ASSERT_EQ(rig.Run({"dump", "--port", "COM1"}), 0) << rig.err.str();
    const auto lines = rig.Lines();
    ASSERT_EQ(lines.size(), 16u);
    for (size_t row = 0; row < 16; ++row) {
        std::string expected;
        for (size_t k = 0; k < 8; ++k) {
            char word[8];
            // Row and column give the word as 8 * row + k, so the seventh value of row 7 is word
            // 62. All 128 words are compared with the simulator's.
            std::snprintf(word, sizeof word, "%04X", rig.UnitWord(8 * row + k));
            expected += (k ? " " : "") + std::string(word);
        }
        EXPECT_EQ(lines[row], expected) << row;
    }
}

TEST(OrvelctlUnit, ANewerUnitWithAWrongCodeGetsItsOwn) {
    sim::SimConfig config = ConfigFor("MBQ");
    config.serial = "KBQ12345A0AA";
    Rig rig(config);
    ASSERT_EQ(rig.Run({"dump"}), 0) << rig.err.str();
    // A plain dump already repairs the code, two letters to a word with the first in the high
    // byte: M and B make 4D42, and Q with an empty low byte makes 5100.
    EXPECT_EQ(rig.UnitWord(8), ('M' << 8) | 'B');
    EXPECT_EQ(rig.UnitWord(9), 'Q' << 8);
    ASSERT_EQ(rig.Run({"identify"}), 0);
    EXPECT_EQ(rig.Lines()[2], "alpha-code: MBQ");
}

TEST(OrvelctlArchives, SaveShowOpenAndProgram) {
    Rig rig(ConfigFor("SHQ"));
    const std::string file = rig.folder + "/unit.orx";
    ASSERT_EQ(rig.Run({"save", file}), 0) << rig.err.str();
    ASSERT_EQ(rig.Run({"show", file}), 0) << rig.err.str();
    const auto lines = rig.Lines();
    ASSERT_EQ(lines.size(), 3u + 16u);
    EXPECT_EQ(lines[0], "header: Lorvan Orvel PRO");
    EXPECT_EQ(lines[1], "alpha-code: SHQ");
    EXPECT_EQ(lines[2], "system: Model 34");

    // Change a feature word and the valet code in the file: the feature reaches the unit,
    // the unit keeps its own valet code (type 5: word 58).
    ArchiveContents contents;
    std::string reason;
    ASSERT_TRUE(ReadArchiveFile(file, contents, reason)) << reason;
    // Adding one makes the file's valet code differ from the unit's whatever its value (FFFF wraps
    // to 0), and the XOR does the same for word 50. Without a difference the checks at the end
    // would prove nothing.
    const uint16_t valet = rig.UnitWord(58);
    contents.words[50] ^= 0x0101;
    contents.words[58] = static_cast<uint16_t>(valet + 1);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        WriteArchiveSection(out, contents.header, contents.code, contents.words.data(), 128);
    }
    ASSERT_EQ(rig.Run({"program-alarm", file}), 0) << rig.err.str();
    EXPECT_EQ(rig.out.str(), "programmed unit.orx\n");
    EXPECT_EQ(rig.UnitWord(50), contents.words[50]);
    EXPECT_EQ(rig.UnitWord(58), valet);
}

TEST(OrvelctlArchives, RefusedArchivesFailAndWriteNothing) {
    Rig rig(ConfigFor("SHQ"));
    const std::string file = rig.folder + "/other.orx";
    std::vector<uint16_t> words(128, 0x1111);
    {
        std::ofstream out(file, std::ios::binary);
        WriteArchiveSection(out, "Lorvan Orvel PRO", "KHQ", words.data(), 128);
    }
    const uint16_t before = rig.UnitWord(50);
    EXPECT_EQ(rig.Run({"open", file}), 1);
    EXPECT_NE(rig.err.str().find("archive refused"), std::string::npos) << rig.err.str();
    EXPECT_EQ(rig.messages.Texts().back(),
              "INVALID FILE\n-----------\nIncorrect control unit or file type.");
    EXPECT_EQ(rig.UnitWord(50), before);

    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // The code now matches the unit, so only the missing 28 words can be the ground for
        // refusal.
        WriteArchiveSection(out, "Lorvan Orvel PRO", "SHQ", words.data(), 100);  // truncated
    }
    EXPECT_EQ(rig.Run({"open", file}), 1);
    EXPECT_EQ(rig.UnitWord(50), before);
    EXPECT_EQ(rig.Run({"show", file}), 1);
    EXPECT_NE(rig.err.str().find("truncated"), std::string::npos) << rig.err.str();
    EXPECT_EQ(rig.Run({"open", rig.folder + "/absent.orx"}), 1);
}

TEST(OrvelctlUnit, MonitorShowsTheUnitsOwnFrames) {
    Rig rig(ConfigFor("KHQ"));
    ASSERT_EQ(rig.Run({"monitor", "--count", "3"}), 0) << rig.err.str();
    const auto lines = rig.Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("unit -> broadcast reply 10  ["), std::string::npos) << line;
    }
}

TEST(OrvelctlUnit, MonitorRecordsTheFramesInACaptureFile) {
    Rig rig(ConfigFor("KHQ"));
    rig.bus.With([](sim::SimBus& bus) {
        // This value is expected back in the low four bits of byte 5 of every captured frame.
        bus.GetVehicle().stateCode = 2;
        return 0;
    });
    const std::string file = rig.folder + "/bus.cap";
    ASSERT_EQ(rig.Run({"monitor", "--count", "4", "--log", file}), 0) << rig.err.str();
    EXPECT_EQ(rig.Lines().size(), 4u);
    std::vector<CaptureFrame> frames;
    std::string reason;
    ASSERT_TRUE(ReadCaptureFile(file, frames, reason)) << reason;
    ASSERT_EQ(frames.size(), 4u);
    for (size_t i = 0; i < frames.size(); ++i) {
        const CaptureFrame& frame = frames[i];
        EXPECT_EQ(frame.direction, CaptureDirection::Received);
        EXPECT_TRUE(frame.checksumOk);
        ASSERT_EQ(frame.bytes.size(), 8u);
        EXPECT_EQ(frame.bytes[1], NODE_BROADCAST);
        EXPECT_EQ(frame.bytes[5] & 0x0F, 2);  // armed
        // The unit broadcasts every 100 ms; the times are as close as the monitor's polls.
        if (i > 0) {
            EXPECT_NEAR(static_cast<double>(frame.timeUs - frames[i - 1].timeUs), 100000.0,
                        MonitorCapture::kPollMs * 1000.0)
                << i;
        }
    }
    // 200000 microseconds are two broadcast periods, so the times must count from the start of
    // this run.
    EXPECT_LE(frames[0].timeUs, 200000u);  // from the start of the monitor

    // A file that cannot be written is refused before anything goes to the bus.
    rig.bus.With([](sim::SimBus& bus) {
        // Drops what the first monitor run may have sent, so the count at the end belongs to the
        // refused run alone.
        bus.ForgetHeardRequests();
        return 0;
    });
    EXPECT_EQ(rig.Run({"monitor", "--count", "1", "--log", rig.folder + "/no/bus.cap"}), 1);
    EXPECT_EQ(rig.err.str(),
              "orvelctl: cannot write " + rig.folder + "/no/bus.cap: No such file or directory\n");
    EXPECT_EQ(rig.bus.With([](sim::SimBus& bus) { return bus.HeardRequests().size(); }), 0u);
}

TEST(OrvelctlUnit, NoUnitAndTheTrace) {
    Rig rig(ConfigFor("KHQ"));
    rig.bus.With([](sim::SimBus& bus) {
        bus.GetFaults().silentNodes = {NODE_CONTROL_UNIT};
        return 0;
    });
    const std::string trace = rig.folder + "/trace.txt";
    // The option stands before the command here and after it in the second run; both orders must
    // be accepted.
    EXPECT_EQ(rig.Run({"--trace", trace, "identify"}), 1);
    EXPECT_NE(rig.err.str().find("no control unit found"), std::string::npos) << rig.err.str();

    Rig live(ConfigFor("KHQ"));
    const std::string liveTrace = live.folder + "/trace.txt";
    ASSERT_EQ(live.Run({"identify", "--trace", liveTrace}), 0) << live.err.str();
    std::ifstream in(liveTrace);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("  TX  24 C0 C1 3C 13 F4 "), std::string::npos);
    // The reply ends in the two version bytes that ConfigFor gave the unit.
    EXPECT_NE(text.find("  RX  54 C1 C0 3F 13 02 05 86"), std::string::npos);
    EXPECT_NE(text.find("  --  timeout"), std::string::npos);  // the voice module is absent
}

}  // namespace
}  // namespace orvel

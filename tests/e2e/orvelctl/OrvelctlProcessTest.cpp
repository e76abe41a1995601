// orvelctl as a process, through the real port driver (lorvand on a private socket) to the
// simulated bus (orvel-sim on a pseudo-terminal), all in a temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "BusRig.h"
#include "CtlRun.h"

namespace {

using namespace std::chrono_literals;
using orvel::testing::BusRig;
using orvel::testing::Field;
using orvel::testing::Orvelctl;
using orvel::testing::ReadFile;
using orvel::testing::Result;
using orvel::testing::Spawn;
using orvel::testing::UnitComesThrough;
using orvel::testing::WaitExit;

// Runs orvelctl as a child process against a simulated unit and judges it by exit status, printed
// fields and what the unit itself reports. The tests that use a bus first wait until the unit
// comes through the driver, since a command sent earlier could fail for reasons of start-up alone.
// They then run one or more commands and compare the output with the rig's settings. The last test
// has no bus and points the configuration at a socket that does not exist.
struct Unit {
    const char* key;
    const char* modules;
    const char* type;
    const char* system;
    const char* modulesLine;
};

TEST(OrvelctlEndToEnd, IdentifyAndDumpSeveralUnits) {
    // The last column is what identify prints, which need not repeat the rig's argument:
    // "windows=2" is reported as "windows=3".
    const Unit units[] = {
        {"KMQ", "starter", "1", "Model 12", "starter"},  // Varro: reversed page byte order
        {"MBQ", "windows=2", "24", "Model 05", "windows=3"},
        {"SHQ", "voice", "5", "Model 34", "voice"},
        {"KBQ", "none", "3", "Model 01", "none"},
    };
    for (const Unit& unit : units) {
        // The version is given in decimal and expected in hexadecimal bytes: 5.134 becomes "05
        // 86", since 134 is 0x86.
        BusRig bus(unit.key, unit.modules, {"--version", "5.134"});
        ASSERT_TRUE(UnitComesThrough(bus)) << unit.key << "\n" << bus.Diagnostics();

        const Result identify = Orvelctl(bus, {"identify"});  // the scan of COM1..COM4
        ASSERT_EQ(identify.status, 0) << unit.key << ": " << identify.err;
        EXPECT_EQ(Field(identify, "port"), std::vector<std::string>{"COM1"});
        EXPECT_EQ(Field(identify, "ecu-type"), std::vector<std::string>{unit.type});
        EXPECT_EQ(Field(identify, "alpha-code"), std::vector<std::string>{unit.key});
        EXPECT_EQ(Field(identify, "system"), std::vector<std::string>{unit.system});
        EXPECT_EQ(Field(identify, "version"), std::vector<std::string>{"05 86"});
        EXPECT_EQ(Field(identify, "modules"), std::vector<std::string>{unit.modulesLine});
        const std::vector<std::string> serial = Field(identify, "serial");
        // Fatal, because the next line indexes the first element.
        ASSERT_EQ(serial.size(), 1u);
        EXPECT_EQ(serial[0].substr(0, 3), unit.key);

        const Result dump = Orvelctl(bus, {"dump", "--port", "COM1"});
        ASSERT_EQ(dump.status, 0) << unit.key << ": " << dump.err;
        const auto lines = dump.Lines();
        // 16 lines of 8 words make 128 words. A word is four hex digits and a space, less the
        // space at the line's end, so a line has 8 * 5 - 1 = 39 characters.
        ASSERT_EQ(lines.size(), 16u) << dump.out;
        for (const std::string& line : lines)
            EXPECT_EQ(line.size(), 8u * 5u - 1u) << line;
        // Words 8 and 9: the serial number's first three characters, high byte first.
        char expected[16];
        // With eight words to a line, word 8 opens the second line. "KMQ" gives "4B4D 51"; the
        // comparison stops after seven characters because the low byte of word 9 belongs to the
        // next character of the serial number.
        std::snprintf(expected, sizeof expected, "%02X%02X %02X", unit.key[0], unit.key[1],
                      unit.key[2]);
        EXPECT_EQ(lines[1].substr(0, 7), expected) << unit.key;
    }
}

// The unit is an MBQ whose serial number begins with KBQ. The first identify still reports KBQ,
// the dump already shows the corrected code, and a further run finds MBQ in the unit.
TEST(OrvelctlEndToEnd, ANewerUnitWithAWrongCodeIsGivenItsOwn) {
    BusRig bus("MBQ", "", {"--serial", "KBQ12345A0AA"});
    ASSERT_TRUE(UnitComesThrough(bus)) << bus.Diagnostics();
    const Result before = Orvelctl(bus, {"identify", "--port", "COM1"});
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(Field(before, "alpha-code"), std::vector<std::string>{"KBQ"});

    const Result dump = Orvelctl(bus, {"dump", "--port", "COM1"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // Nine characters cover both words. The old serial number's "KBQ1" would read "4B42 5131", so
    // the zero byte also replaces the character after the code.
    EXPECT_EQ(dump.Lines()[1].substr(0, 9), "4D42 5100");  // "MB", "Q" and a zero byte

    const Result after = Orvelctl(bus, {"identify", "--port", "COM1"});
    EXPECT_EQ(Field(after, "alpha-code"), std::vector<std::string>{"MBQ"});
    EXPECT_EQ(Field(after, "system"), std::vector<std::string>{"Model 05"});
}

TEST(OrvelctlEndToEnd, OrvelModeOffReachesTheUnitBeforeTheLineCloses) {
    // orvelctl keeps none of the program's window pauses; the last frame the unit hears from
    // it is still "orvel mode off", and the unit has left orvel mode.
    BusRig bus("KHQ");
    ASSERT_TRUE(UnitComesThrough(bus)) << bus.Diagnostics();
    for (const char* command : {"identify", "features"}) {
        // Empties the record of heard frames, so that the last frame read below can only come from
        // this command and not from the one before it.
        ASSERT_NE(bus.Control("heard clear").find("ok"), std::string::npos);
        const Result result = Orvelctl(bus, {command, "--port", "COM1"});
        ASSERT_EQ(result.status, 0) << command << ": " << result.err;
        EXPECT_EQ(bus.Control("heard 1"), "C0 3B 7A 00\nok\n") << command;
        // The frame above shows what was sent; this shows that the unit acted on it.
        EXPECT_NE(bus.Control("show").find("orvel-mode: off\n"), std::string::npos) << command;
    }
}

TEST(OrvelctlEndToEnd, NoDriverIsAClearFailure) {
    orvel::testing::TempFolder temporary("orvelctl-nodrv");
    const std::string& folder = temporary.Path();
    // An empty path would put the files below in the root directory.
    ASSERT_FALSE(folder.empty());
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before orvelctl starts.
    std::ofstream(folder + "/orvel.conf") << "[driver]\nsocket = " << folder << "/absent.sock\n";
    const pid_t pid = Spawn({ORVELCTL_PATH, "--config", folder + "/orvel.conf", "identify"},
                            {.out = folder + "/out", .err = folder + "/err"});
    EXPECT_EQ(WaitExit(pid), 1);
    const std::string err = ReadFile(folder + "/err");
    // Standard error must carry both the outcome and its cause, the latter recognised by the
    // socket's name.
    EXPECT_NE(err.find("orvelctl: no control unit found"), std::string::npos) << err;
    EXPECT_NE(err.find("absent.sock"), std::string::npos) << err;
}

}  // namespace

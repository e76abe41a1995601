// Every fault the simulated bus can inject, against an upload ("dump") and the opening of an
// archive ("open"), through the real driver to a unit whose type forces its alpha code. Whatever
// the fault, a command either does its whole job (status 0) or fails with one line and leaves
// the unit as it was; the unit's memory as the simulator holds it is compared after each.
//
// With ORVEL_FAULT_MATRIX_REPORT set, each cell appends one line to that file (fault, command,
// outcome, status, milliseconds); scripts/fault-matrix.sh prints them as a table.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "Archive.h"
#include "BusRig.h"
#include "CtlRun.h"

namespace {

using orvel::testing::BusRig;
using orvel::testing::Orvelctl;
using orvel::testing::Result;
using orvel::testing::UnitComesThrough;

// What a fault does to a command. Either: the fault may be ridden out or may end the
// command, as long as the rule above holds.
enum class Expect { Succeeds, Fails, Either };

struct FaultRow {
    const char* name;
    const char* fault;  // a control command of the simulator, "" for none
    Expect dump;
    Expect open;
};

// The word of the archive that differs from the unit (an installer option word), so that a
// successful open shows in the unit's memory.
constexpr size_t kChangedWord = 50;

std::string OutcomeName(bool ok) {
    return ok ? "done" : "failed";
}

void Report(const FaultRow& row, const std::string& command, const Result& run,
            std::chrono::milliseconds took) {
    const char* file = std::getenv("ORVEL_FAULT_MATRIX_REPORT");
    if (file == nullptr || *file == '\0')
        return;
    std::ofstream(file, std::ios::app)
        << row.name << '\t' << (*row.fault ? row.fault : "-") << '\t' << command << '\t'
        << OutcomeName(run.status == 0) << '\t' << run.status << '\t' << took.count() << '\t'
        << (run.status == 0 ? "" : run.err.substr(0, run.err.find('\n'))) << '\n';
}

void CheckExpectation(Expect expect, const Result& run) {
    if (expect == Expect::Succeeds) {
        EXPECT_EQ(run.status, 0) << run.err;
    }
    if (expect == Expect::Fails) {
        EXPECT_EQ(run.status, 1) << run.out;
    }
}

class FaultMatrix : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultMatrix, UploadAndOpenDoTheirWholeJobOrNothing) {
    const FaultRow& row = GetParam();
    BusRig bus("MBQ");
    ASSERT_TRUE(UnitComesThrough(bus)) << bus.Diagnostics();
    const std::vector<uint16_t> before = bus.Dump();
    ASSERT_EQ(before.size(), 128u);

    auto run = [&](const std::string& command, const std::vector<std::string>& args) {
        if (*row.fault) {
            EXPECT_EQ(bus.Control(row.fault), "ok\n");
        }
        const auto started = std::chrono::steady_clock::now();
        Result result = Orvelctl(bus, args);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        EXPECT_EQ(bus.Control("fault clear"), "ok\n");
        Report(row, command, result, took);
        if (result.status != 0) {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.ErrorLines().size(), 1u) << result.err;
            EXPECT_EQ(result.err.rfind("orvelctl: ", 0), 0u) << result.err;
            EXPECT_TRUE(result.out.empty()) << result.out;
        }
        return result;
    };

    // The upload: all 128 words as the unit holds them, or a failure; nothing written either way.
    const Result dump = run("dump", {"dump", "--port", "COM1"});
    CheckExpectation(row.dump, dump);
    if (dump.status == 0) {
        EXPECT_EQ(dump.Lines().size(), 16u) << dump.out;
        char first[32];
        std::snprintf(first, sizeof first, "%04X %04X", before[0], before[1]);
        EXPECT_EQ(dump.out.substr(0, 9), first);
    }
    EXPECT_EQ(bus.Dump(), before) << bus.Diagnostics();

    // The archive of this unit with one option word changed.
    std::vector<uint16_t> words = before;
    words[kChangedWord] ^= 0x0101;
    const std::string archive = bus.Folder() + "/changed.orx";
    {
        std::ofstream out(archive, std::ios::binary);
        orvel::WriteArchiveSection(out, "Lorvan Orvel PRO", "MBQ", words.data(), 128);
    }
    const Result open = run("open", {"open", archive, "--port", "COM1"});
    CheckExpectation(row.open, open);
    const std::vector<uint16_t> after = bus.Dump();
    ASSERT_EQ(after.size(), 128u) << bus.Diagnostics();
    if (open.status == 0) {
        EXPECT_EQ(open.out, "loaded changed.orx\n");
        EXPECT_EQ(after[kChangedWord], words[kChangedWord]);
    } else {
        EXPECT_EQ(after, before) << bus.Diagnostics();
    }
}

// The faults of the simulator: those of a moment strike the next frames of the command (the
// scan and the interrogation), those "onread" strike the reading of the serial-number page.
const FaultRow kFaults[] = {
    {"NoFault", "", Expect::Succeeds, Expect::Succeeds},
    {"SilentUnit", "fault silent unit", Expect::Fails, Expect::Fails},
    {"WrongChecksum", "fault checksum 1", Expect::Succeeds, Expect::Succeeds},
    {"DroppedReply", "fault drop 1", Expect::Succeeds, Expect::Succeeds},
    {"LateReplies", "fault late 700 2", Expect::Succeeds, Expect::Succeeds},
    {"GarbageBytes", "fault garbage 40", Expect::Succeeds, Expect::Succeeds},
    // These two last a time: whether they still last when the command begins depends on how
    // fast the machine starts it.
    {"CableUnplugged", "fault unplug 300", Expect::Either, Expect::Either},
    {"LineVanished", "fault vanish 300", Expect::Either, Expect::Either},
    {"SerialPageReadsFFFF", "fault badpage unit 2", Expect::Fails, Expect::Fails},
    {"SerialPageLate", "fault onread unit 2 late 700 1", Expect::Fails, Expect::Fails},
    {"SerialPageDropped", "fault onread unit 2 drop 1", Expect::Fails, Expect::Fails},
    {"SerialPageChecksum", "fault onread unit 2 checksum 1", Expect::Fails, Expect::Fails},
    {"SerialPageGarbage", "fault onread unit 2 garbage 40", Expect::Succeeds, Expect::Succeeds},
    {"SerialPageUnplugged", "fault onread unit 2 unplug 300", Expect::Fails, Expect::Fails},
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

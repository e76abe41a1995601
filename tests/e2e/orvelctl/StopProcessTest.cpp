// Ctrl+C (SIGINT) or SIGTERM stops orvelctl in the middle of a command at once: orvel mode off,
// the port given back, status 128 + the signal, one line on stderr, and nothing written to the
// unit or to a file.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "BusRig.h"
#include "CtlRun.h"

namespace {

using namespace std::chrono_literals;
using orvel::testing::BusRig;
using orvel::testing::Orvelctl;
using orvel::testing::ReadFile;
using orvel::testing::Spawn;
using orvel::testing::UnitComesThrough;
using orvel::testing::WaitFor;

struct Interruption {
    const char* name;
    std::vector<std::string> command;  // "FILE" stands for a file in the bus's folder
    int signal;
};

class StoppedCommand : public ::testing::TestWithParam<Interruption> {};

TEST_P(StoppedCommand, EndsAtOnceAndLeavesTheUnitAndTheFileAlone) {
    BusRig bus("KMQ");
    ASSERT_TRUE(UnitComesThrough(bus)) << bus.Diagnostics();
    const std::vector<uint16_t> before = bus.Dump();
    ASSERT_EQ(before.size(), 128u);
    const std::string file = bus.Folder() + "/archives/unit.orx";
    std::filesystem::create_directory(bus.Folder() + "/archives");

    std::vector<std::string> args = {ORVELCTL_PATH, "--config", bus.ConfigPath()};
    for (const std::string& arg : GetParam().command)
        args.push_back(arg == "FILE" ? file : arg);
    ASSERT_EQ(bus.Control("heard clear"), "ok\n");
    const std::string out = bus.Folder() + "/stopped.out";
    const std::string err = bus.Folder() + "/stopped.err";
    pid_t pid = Spawn(args, {.out = out, .err = err});
    ASSERT_GT(pid, 0);

    // Stopped while the unit's pages are being read: the upload has begun.
    ASSERT_TRUE(WaitFor(
        [&] { return bus.Control("heard").find("C0 3C 12") != std::string::npos; }, 30s))
        << bus.Diagnostics();
    ASSERT_EQ(::kill(pid, GetParam().signal), 0);
    const auto signalled = std::chrono::steady_clock::now();
    int status = 0;
    const bool ended =
        WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - signalled);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running 10 s after the signal";
    RecordProperty("ms_from_signal_to_exit", static_cast<int>(took.count()));

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam().signal);
    EXPECT_EQ(ReadFile(out), "");
    const std::string name = GetParam().signal == SIGINT ? "SIGINT" : "SIGTERM";
    EXPECT_EQ(ReadFile(err), "orvelctl: stopped by " + name + "\n");
    EXPECT_NE(bus.Control("show").find("orvel-mode: off\n"), std::string::npos);
    EXPECT_EQ(bus.Dump(), before) << bus.Diagnostics();
    // No archive, and no part of one.
    EXPECT_TRUE(std::filesystem::is_empty(bus.Folder() + "/archives"));

    // The port is free again: the next command runs.
    const orvel::testing::Result next = Orvelctl(bus, {"identify", "--port", "COM1"});
    EXPECT_EQ(next.status, 0) << next.err;
}

INSTANTIATE_TEST_SUITE_P(
    DuringTheUpload, StoppedCommand,
    ::testing::Values(Interruption{"DumpByCtrlC", {"dump", "--port", "COM1"}, SIGINT},
                      Interruption{"SaveBySigterm", {"save", "FILE", "--port", "COM1"}, SIGTERM}),
    [](const ::testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

}  // namespace

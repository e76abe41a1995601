// The simulator and the driver that a test starts end with the test process, also when it ends
// without running its destructors: a failed fatal check aborts, a crash, a kill at a time-out.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>

#include "BusRig.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;

enum class Ending { Abort, Killed, Exit };

// A stand-in for a test process: starts a bus, hands back the two pids, and ends as told.
[[noreturn]] void RunTestProcess(int reportFd, Ending ending) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::array<pid_t, 2> pids{-1, -1};
    {
        auto* bus = new BusRig("MBQ");  // never destroyed, like a test's rig when it aborts
        if (bus->Ready())
            pids = {bus->Simulator().Pid(), bus->Driver().Pid()};
    }
    ssize_t ignored = ::write(reportFd, pids.data(), sizeof pids);
    (void)ignored;
    switch (ending) {
        case Ending::Abort:
            std::abort();
        case Ending::Killed:
            ::raise(SIGKILL);
            break;
        case Ending::Exit:
            break;
    }
    std::exit(1);  // static destructors only
}

// How a child (given to this process, the subreaper, when its parent died) ended within the
// limit: true when it ended, with its status.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit, int& status) {
    return WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
}

TEST(BusRig, WhatATestStartsEndsWithTheTestProcessHoweverItEnds) {
    // Orphaned processes come back to this one, so that it can see how they end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const Ending ending : {Ending::Abort, Ending::Killed, Ending::Exit}) {
        SCOPED_TRACE(static_cast<int>(ending));
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t testProcess = ::fork();
        ASSERT_GE(testProcess, 0);
        if (testProcess == 0) {
            ::close(report[0]);
            RunTestProcess(report[1], ending);
        }
        ::close(report[1]);
        std::array<pid_t, 2> pids{-1, -1};
        const ssize_t got = ::read(report[0], pids.data(), sizeof pids);
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(testProcess, &status, 0), testProcess);
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof pids));
        ASSERT_GT(pids[0], 0) << "the bus did not start";
        ASSERT_GT(pids[1], 0);
        for (pid_t child : pids) {
            int childStatus = 0;
            const bool ended = EndsWithin(child, 10s, childStatus);
            if (!ended) {
                ::kill(child, SIGKILL);  // this test leaves nothing behind either
                ::waitpid(child, &childStatus, 0);
            }
            EXPECT_TRUE(ended) << "pid " << child << " outlived its test process";
            EXPECT_TRUE(WIFSIGNALED(childStatus) && WTERMSIG(childStatus) == SIGKILL);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Spawn, AProgramThatCannotStartIsReportedAndStreamsGoWhereAsked) {
    TempFolder folder("orvel-spawn");
    EXPECT_EQ(Spawn({folder.Path() + "/no such program"}), -1);
    EXPECT_EQ(Spawn({"/bin/true"}, {.out = folder.Path() + "/no such folder/out", .err = ""}), -1);
    const pid_t pid = Spawn({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"},
                            {.out = folder.Path() + "/both", .err = folder.Path() + "/both"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitExit(pid), 3);
    EXPECT_EQ(ReadFile(folder.Path() + "/both"), "out\nerr\n");
}

}  // namespace
}  // namespace orvel::testing

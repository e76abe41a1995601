/*
 * Tests the small platform services against real system objects where that matters: settings text
 * and the port names mapped from it, a clock whose time moves when a test says so, a named lock
 * kept as a file, and message boxes answered from a script. Threads and a forked child stand in
 * for the other parties in the clock and lock tests. Those tests first wait until the other party
 * is known to be in place, since otherwise the result would depend on scheduling.
 */
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <thread>

#include "Clock.h"
#include "MessageBox.h"
#include "NamedLock.h"
#include "Settings.h"

namespace orvel {
namespace {

std::string TempFolder() {
    std::string pattern = ::testing::TempDir() + "orvel-lockXXXXXX";
    // The returned pointer serves for the null check alone; the folder name is written into
    // pattern itself.
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern;
}

TEST(SettingsTest, ParsesSectionsAndOverridesLaterValues) {
    Settings settings;
    ASSERT_TRUE(
        settings.ParseText("# comment\n[ports]\nCOM3 = /dev/pts/7\n\n[driver]\n"
                           "socket=/run/x.sock ; not a comment inside a value\n"));
    // The second text is merged into the first: COM3 takes the later value, while the driver
    // section from the first text stays.
    ASSERT_TRUE(settings.ParseText("[ports]\nCOM3 = /tmp/unit\n"));
    EXPECT_EQ(settings.Get("ports", "COM3", ""), "/tmp/unit");
    EXPECT_EQ(settings.Get("driver", "socket", ""), "/run/x.sock ; not a comment inside a value");
    EXPECT_FALSE(settings.Get("ports", "COM4").has_value());
}

TEST(SettingsTest, RefusesMalformedLinesWithTheLineNumber) {
    Settings settings;
    std::string error;
    EXPECT_FALSE(settings.ParseText("[ports]\nCOM1 /dev/ttyS0\n", &error));
    EXPECT_NE(error.find("line 2"), std::string::npos);
    // The section opened by the text of the earlier call does not carry over, so an entry before a
    // header is refused.
    EXPECT_FALSE(settings.ParseText("COM1 = /dev/ttyS0\n", &error));  // no section
    EXPECT_FALSE(settings.ParseText("[ports\n", &error));
}

TEST(PortMapTest, DefaultsSettingsAndCommandLineEntries) {
    PortMap map;
    EXPECT_EQ(map.PathFor("COM1"), "/dev/ttyS0");
    EXPECT_EQ(map.PathFor("COM4"), "/dev/ttyUSB1");
    // Port names are matched without regard to case.
    EXPECT_EQ(map.PathFor("com2"), "/dev/ttyS1");
    EXPECT_FALSE(map.PathFor("COM5").has_value());
    EXPECT_FALSE(map.PathFor("LPT1").has_value());

    Settings settings;
    ASSERT_TRUE(settings.ParseText("[ports]\nCOM2 = /tmp/sim-link\n"));
    PortMap fromSettings = PortMap::FromSettings(settings);
    EXPECT_EQ(fromSettings.PathFor("COM2"), "/tmp/sim-link");
    // An assignment applied after the settings replaces their entry, so the order of the two steps
    // decides which path wins.
    EXPECT_TRUE(fromSettings.SetFromAssignment("COM2=/dev/pts/3"));
    EXPECT_EQ(fromSettings.PathFor("COM2"), "/dev/pts/3");
    // Refused are a port the map does not know, a text without an equals sign and an empty path.
    EXPECT_FALSE(fromSettings.SetFromAssignment("COM9=/dev/pts/3"));
    EXPECT_FALSE(fromSettings.SetFromAssignment("COM1"));
    EXPECT_FALSE(fromSettings.SetFromAssignment("COM1="));
}

TEST(VirtualClockTest, SleepAdvancesAndBackgroundWaitFollowsIt) {
    VirtualClock clock(0);
    std::atomic<bool> woke{false};
    std::atomic<bool> running{true};
    std::thread worker([&] {
        clock.WaitMs(500, running);
        woke = true;
    });
    // Time may move on once the worker is inside its wait. If it moved earlier, the 500 ms would
    // count from a later start and the join below would hang.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.SleepMs(499);
    // At 499 ms of 500 the worker must still be waiting; the next single millisecond releases it.
    EXPECT_EQ(clock.Waiters(), 1u);
    EXPECT_FALSE(woke);
    clock.SleepMs(1);
    worker.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.NowMs(), 500u);
    EXPECT_EQ(clock.SleptMs(), 500u);

    // A stopped worker leaves its wait without anybody moving time on.
    std::thread stopped([&] { clock.WaitMs(10000, running); });
    // The flag has to change before the wake-up, because a waiter woken while it is still true
    // could go back to waiting.
    running = false;
    clock.WakeWaiters();
    stopped.join();
    EXPECT_EQ(clock.NowMs(), 500u);
}

TEST(NamedLockTest, ExcludesASecondHolderInTheSameProcess) {
    const std::string folder = TempFolder();
    NamedLock first("Starter Semaphore", folder);
    NamedLock second("Starter Semaphore", folder);
    std::error_code error;
    ASSERT_TRUE(first.Acquire(error)) << error.message();
    // Two objects in one process must exclude each other, so a lock that belonged to the process
    // as a whole would fail here.
    EXPECT_FALSE(second.TryAcquire(error));
    first.Release();
    EXPECT_TRUE(second.TryAcquire(error));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Starter Semaphore.lock"));
}

TEST(NamedLockTest, IsReleasedWhenItsHolderIsKilled) {
    const std::string folder = TempFolder();
    // The pipe carries one byte from the child, sent after its Acquire has returned, so the
    // parent's read waits until the lock is settled.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives this test, even a failed one
        NamedLock lock("Starter Semaphore", folder);
        std::error_code error;
        const char byte = lock.Acquire(error) ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        // The child must not return into the test framework or run the lock's destructor. pause
        // returns after a handled signal, hence the loop.
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    NamedLock lock("Starter Semaphore", folder);
    std::error_code error;
    EXPECT_FALSE(lock.TryAcquire(error));  // the child holds it

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by signal shows that the child had no chance to release the lock itself, so the
    // Acquire that follows depends on the system having dropped it.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(lock.Acquire(error)) << error.message();
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(NamedLockTest, ReportsAFolderThatCannotHoldTheLock) {
    NamedLock lock("Starter Semaphore", "/nonexistent-folder/for-sure");
    std::error_code error;
    EXPECT_FALSE(lock.Acquire(error));
    EXPECT_EQ(error.value(), ENOENT);
}

TEST(MessageSeamTest, ScriptedAnswersAndRecordedTexts) {
    ScriptedMessages messages;
    messages.Answer(MbAnswer::No);
    EXPECT_EQ(messages.Show("Save?", "", MbButtons::YesNo, MbIcon::Question), MbAnswer::No);
    // With no scripted answer left, the reply depends on the buttons: Ok here, and Retry for the
    // RetryCancel box that follows.
    EXPECT_EQ(messages.Show("Done", MbIcon::Information), MbAnswer::Ok);  // queue empty
    EXPECT_EQ(messages.Show("Again?", "", MbButtons::RetryCancel, MbIcon::None), MbAnswer::Retry);
    const auto shown = messages.TakeShown();
    // A fatal check, because the lines after it index into the list.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Save?");
    EXPECT_EQ(shown[1].icon, MbIcon::Information);
}

}  // namespace
}  // namespace orvel

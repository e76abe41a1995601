// How orvelctl stops: orvel mode off and the port closed on the open device, then the end of the
// process, but never in the middle of a write.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "StopControl.h"

namespace orvel {
namespace {

// Records the control codes it is given.
class RecordingDevice final : public PortDevice {
public:
    IoResult IoControl(uint32_t code, const void*, size_t, void*, size_t) override {
        std::lock_guard lock(m_mutex);
        m_codes.push_back(code);
        return {.ok = true};
    }
    std::vector<uint32_t> Codes() {
        std::lock_guard lock(m_mutex);
        return m_codes;
    }

private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_codes;
};

// A stop control whose end of the process is recorded, and the device it watches.
class StopControlFixture : public ::testing::Test {
protected:
    RecordingDevice& Watch() {
        auto inner = std::make_unique<RecordingDevice>();
        RecordingDevice& device = *inner;
        watched = std::make_unique<StopWatchedDevice>(std::move(inner), control);
        return device;
    }

    std::ostringstream err;
    struct {
        std::atomic<int> status{-1};
    } ended;
    StopControl control{err, [this](int status) { ended.status = status; }};
    std::unique_ptr<StopWatchedDevice> watched;
};

TEST_F(StopControlFixture, LeavesOrvelModeClosesThePortAndEnds) {
    RecordingDevice& device = Watch();

    control.Stop(SIGINT);
    EXPECT_EQ(device.Codes(), (std::vector<uint32_t>{DRV_ORVEL_MODE_OFF, DRV_CLOSE_PORT}));
    EXPECT_EQ(ended.status, 128 + SIGINT);
    EXPECT_EQ(err.str(), "orvelctl: stopped by SIGINT\n");
    EXPECT_TRUE(control.Flag());
}

TEST_F(StopControlFixture, AWriteInProgressEndsFirstAndNoNewWriteBegins) {
    RecordingDevice& device = Watch();

    auto writing = std::make_unique<StopControl::WriteGuard>(&control);
    ASSERT_TRUE(writing->Acquired());
    std::thread stopper([&] { control.Stop(SIGTERM); });
    while (!control.Flag())
        std::this_thread::yield();
    // The stop waits for the write: nothing reaches the device, the process goes on.
    EXPECT_EQ(ended.status, -1);
    EXPECT_TRUE(device.Codes().empty());
    // A write that had not begun does not begin now.
    EXPECT_FALSE(StopControl::WriteGuard(&control).Acquired());

    writing.reset();
    stopper.join();
    EXPECT_EQ(device.Codes(), (std::vector<uint32_t>{DRV_ORVEL_MODE_OFF, DRV_CLOSE_PORT}));
    EXPECT_EQ(ended.status, 128 + SIGTERM);
    EXPECT_EQ(err.str(), "orvelctl: stopped by SIGTERM once the write in progress was done\n");
}

TEST_F(StopControlFixture, GracefulOnlySetsTheFlagAndAClosedDeviceIsLeftAlone) {
    RecordingDevice& device = Watch();
    control.SetGraceful(true);
    control.Stop(SIGINT);
    EXPECT_TRUE(control.Flag());
    EXPECT_EQ(ended.status, -1);
    EXPECT_TRUE(device.Codes().empty());
    EXPECT_TRUE(err.str().empty());
    watched.reset();
    // The device is gone: a stop now only ends the process.
    control.SetGraceful(false);
    control.Stop(SIGINT);
    EXPECT_EQ(ended.status, 128 + SIGINT);
    // A null control (no signal handling) lets every write begin.
    EXPECT_TRUE(StopControl::WriteGuard(nullptr).Acquired());
}

}  // namespace
}  // namespace orvel

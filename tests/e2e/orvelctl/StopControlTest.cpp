// How orvelctl stops: orvel mode off and the port closed on the open device, then the end of the
// process, but never in the middle of a write.

#include <gtest/gtest.h>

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

struct Ended {
    std::atomic<int> status{-1};
};

TEST(StopControl, LeavesOrvelModeClosesThePortAndEnds) {
    std::ostringstream err;
    Ended ended;
    StopControl control(err, [&](int status) { ended.status = status; });
    auto inner = std::make_unique<RecordingDevice>();
    RecordingDevice& device = *inner;
    StopWatchedDevice watched(std::move(inner), control);

    control.Stop(SIGINT);
    EXPECT_EQ(device.Codes(), (std::vector<uint32_t>{DRV_ORVEL_MODE_OFF, DRV_CLOSE_PORT}));
    EXPECT_EQ(ended.status, 128 + SIGINT);
    EXPECT_EQ(err.str(), "orvelctl: stopped by SIGINT\n");
    EXPECT_TRUE(control.Flag());
}

TEST(StopControl, AWriteInProgressEndsFirstAndNoNewWriteBegins) {
    std::ostringstream err;
    Ended ended;
    StopControl control(err, [&](int status) { ended.status = status; });
    auto inner = std::make_unique<RecordingDevice>();
    RecordingDevice& device = *inner;
    StopWatchedDevice watched(std::move(inner), control);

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

TEST(StopControl, GracefulOnlySetsTheFlagAndAClosedDeviceIsLeftAlone) {
    std::ostringstream err;
    Ended ended;
    StopControl control(err, [&](int status) { ended.status = status; });
    RecordingDevice* device = nullptr;
    {
        auto inner = std::make_unique<RecordingDevice>();
        device = inner.get();
        StopWatchedDevice watched(std::move(inner), control);
        control.SetGraceful(true);
        control.Stop(SIGINT);
        EXPECT_TRUE(control.Flag());
        EXPECT_EQ(ended.status, -1);
        EXPECT_TRUE(device->Codes().empty());
        EXPECT_TRUE(err.str().empty());
    }
    // The device is gone: a stop now only ends the process.
    control.SetGraceful(false);
    control.Stop(SIGINT);
    EXPECT_EQ(ended.status, 128 + SIGINT);
    // A null control (no signal handling) lets every write begin.
    EXPECT_TRUE(StopControl::WriteGuard(nullptr).Acquired());
}

}  // namespace
}  // namespace orvel

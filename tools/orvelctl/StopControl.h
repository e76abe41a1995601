#pragma once
// How orvelctl stops on SIGINT and SIGTERM.
//
// A command that talks to the unit runs on the device of the port driver. When a stop is asked
// for, the process does not wait for the command: it leaves orvel mode and closes the port on
// that device at once (control codes 8 and 4) and ends with 128 + the signal's number and one
// line on stderr. The one thing it waits for is a write in progress (a WriteGuard is alive):
// programming the unit, or putting a file in place, finishes first, so neither the unit nor
// the file is ever left with half of it. A write that has not begun when the stop comes is
// refused (WriteGuard::Acquired is false).
//
// A command that ends by a stop as its normal way out (monitor) asks for a graceful stop: the
// signal then only sets the flag that the command polls.
//
// StopControl holds no signal code of its own: the handlers of main() call Post, a watcher
// thread calls Run; tests call Stop directly and give it an exit function of their own.

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "PortDevice.h"

namespace orvel {

class StopControl {
public:
    using ExitFunction = std::function<void(int status)>;

    // err receives the one line; exitProcess ends the process (default: _exit).
    explicit StopControl(std::ostream& err, ExitFunction exitProcess = nullptr);
    ~StopControl();
    StopControl(const StopControl&) = delete;
    StopControl& operator=(const StopControl&) = delete;

    // The device that a stop leaves (orvel mode off, port closed) while it is open; a device
    // that closes calls Unwatch before it goes.
    void Watch(PortDevice* device);
    void Unwatch(PortDevice* device);
    // Graceful: a stop only sets Flag(), the command ends by itself.
    void SetGraceful(bool graceful) { m_graceful = graceful; }
    // Set once a stop was asked for.
    const std::atomic<bool>& Flag() const { return m_stopRequested; }

    // Ends the process now (or after the write in progress) for the signal. Returns only in
    // graceful mode, or when the exit function returns (tests).
    void Stop(int signal);

    // Installs handlers for SIGINT and SIGTERM that hand the signal to a watcher thread, which
    // calls Stop. For main() only; one StopControl per process.
    void InstallSignalHandlers();

    // Held while the unit or a file is being written.
    class WriteGuard {
    public:
        explicit WriteGuard(StopControl* control);
        ~WriteGuard();
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;
        // False when a stop came first: the write must not begin.
        bool Acquired() const { return m_acquired; }

    private:
        StopControl* m_control;
        bool m_acquired = false;
    };

private:
    void WatchSignals();

    std::ostream& m_err;
    ExitFunction m_exit;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_graceful{false};
    std::mutex m_mutex;
    std::condition_variable m_writesDone;
    int m_writes = 0;
    PortDevice* m_device = nullptr;
    std::thread m_watcher;
};

// The port driver's device as orvelctl opens it: watched by a StopControl while it is open.
class StopWatchedDevice final : public PortDevice {
public:
    StopWatchedDevice(std::unique_ptr<PortDevice> inner, StopControl& control);
    ~StopWatchedDevice() override;
    IoResult IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength) override {
        return m_inner->IoControl(code, in, inLength, out, outLength);
    }

private:
    std::unique_ptr<PortDevice> m_inner;
    StopControl& m_control;
};

}  // namespace orvel

/*
 * Ends the process on a signal while letting a write in progress finish. A handler passes the
 * signal's number through a pipe to the watcher thread, which calls Stop. Unless the stop is
 * graceful, Stop waits until no write is counted, releases the watched device's port and exits.
 * WriteGuard tests the stop flag and raises the count under the mutex that Stop waits with, so a
 * write is either waited for or refused.
 */
#include "StopControl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvel {
namespace {

// The handlers hand the signal's number to the watcher thread through this pipe: writing to a
// pipe is all a handler may safely do.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    ssize_t ignored = ::write(g_signalPipe[1], &number, 1);
    (void)ignored;
    errno = saved;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
}

}  // namespace

StopControl::StopControl(std::ostream& err, ExitFunction exitProcess)
    : m_err(err), m_exit(std::move(exitProcess)) {
    if (!m_exit)
        m_exit = [](int status) { ::_exit(status); };
}

StopControl::~StopControl() {
    if (m_watcher.joinable()) {
        // Wakes the watcher with a byte that is no signal.
        const unsigned char quit = 0;
        ssize_t ignored = ::write(g_signalPipe[1], &quit, 1);
        (void)ignored;
        m_watcher.join();
    }
}

void StopControl::Watch(PortDevice* device) {
    std::lock_guard lock(m_mutex);
    m_device = device;
}

void StopControl::Unwatch(PortDevice* device) {
    std::lock_guard lock(m_mutex);
    // Clears only its own entry, so a device that closes late does not drop a newer one.
    if (m_device == device)
        m_device = nullptr;
}

void StopControl::Stop(int signal) {
    // Set before the mutex is taken, so guards that come later are refused and the wait below
    // cannot be prolonged by new writes.
    m_stopRequested = true;
    if (m_graceful)
        return;
    std::unique_lock lock(m_mutex);
    const bool waited = m_writes > 0;
    // Waiting gives up the mutex, which lets ~WriteGuard lower the count and notify.
    m_writesDone.wait(lock, [this] { return m_writes == 0; });
    // The lock stays held: the device cannot close under these calls, and no write begins.
    if (m_device != nullptr) {
        m_device->IoControl(DRV_ORVEL_MODE_OFF, nullptr, 0, nullptr, 0);
        m_device->IoControl(DRV_CLOSE_PORT, nullptr, 0, nullptr, 0);
    }
    m_err << "orvelctl: stopped by " << SignalName(signal)
          << (waited ? " once the write in progress was done" : "") << '\n';
    m_err.flush();
    // SIGINT (2) gives status 130, SIGTERM (15) gives 143.
    m_exit(128 + signal);
}

void StopControl::InstallSignalHandlers() {
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    m_watcher = std::thread(&StopControl::WatchSignals, this);
}

void StopControl::WatchSignals() {
    for (;;) {
        unsigned char number = 0;
        const ssize_t n = ::read(g_signalPipe[0], &number, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the destructor's wake-up byte and ends the thread without a stop.
        if (n <= 0 || number == 0)
            return;
        Stop(number);
    }
}

StopControl::WriteGuard::WriteGuard(StopControl* control) : m_control(control) {
    // Without a control the write may begin, and nothing is counted.
    if (m_control == nullptr) {
        m_acquired = true;
        return;
    }
    std::lock_guard lock(m_control->m_mutex);
    if (!m_control->m_stopRequested) {
        ++m_control->m_writes;
        m_acquired = true;
    }
}

StopControl::WriteGuard::~WriteGuard() {
    // A refused guard never raised the count, so it must not lower it.
    if (m_control == nullptr || !m_acquired)
        return;
    std::lock_guard lock(m_control->m_mutex);
    --m_control->m_writes;
    m_control->m_writesDone.notify_all();
}

StopWatchedDevice::StopWatchedDevice(std::unique_ptr<PortDevice> inner, StopControl& control)
    : m_inner(std::move(inner)), m_control(control) {
    m_control.Watch(this);
}

StopWatchedDevice::~StopWatchedDevice() {
    m_control.Unwatch(this);
}

}  // namespace orvel

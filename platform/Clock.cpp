/*
 * Implements real time on the steady clock and virtual time as a counter that only Advance moves.
 * In both, a worker waits on a condition variable and checks its condition again at each wake-up.
 * Whoever clears the running flag must call WakeWaiters afterwards, or the worker sleeps on.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

namespace orvel {

uint64_t SystemClock::NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemClock::WaitMs(uint32_t ms, const std::atomic<bool>& running) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !running.load(); });
}

// Taking the mutex once holds the notify back until a worker that still saw running as true is
// really asleep; otherwise the wake-up could fall between its check and its sleep and be lost.
void SystemClock::WakeWaiters() {
    { std::lock_guard lock(m_mutex); }
    m_wake.notify_all();
}

uint64_t VirtualClock::NowMs() {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void VirtualClock::Advance(uint64_t ms) {
    {
        std::lock_guard lock(m_mutex);
        m_now += ms;
        m_slept += ms;
    }
    m_changed.notify_all();
}

uint64_t VirtualClock::SleptMs() {
    std::lock_guard lock(m_mutex);
    return m_slept;
}

size_t VirtualClock::Waiters() {
    std::lock_guard lock(m_mutex);
    return m_waiters;
}

bool VirtualClock::WaitForWaiters(size_t n, uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_waiters >= n; });
}

void VirtualClock::WaitMs(uint32_t ms, const std::atomic<bool>& running) {
    std::unique_lock lock(m_mutex);
    // Started at 1000 with ms 50, the wait ends at 1050: Advance(20) wakes it in vain, a further
    // 30 releases it.
    const uint64_t until = m_now + ms;
    ++m_waiters;
    // Wakes WaitForWaiters, which sleeps on the same condition variable.
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_now >= until || !running.load(); });
    --m_waiters;
}

void VirtualClock::WakeWaiters() {
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

Clock& SystemClockInstance() {
    static SystemClock clock;
    return clock;
}

}  // namespace orvel

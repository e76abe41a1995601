#pragma once
// Time seam. Every pause and every time-out of the program goes through a Clock so that
// tests can run the same code in virtual time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvel {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual uint64_t NowMs() = 0;
    // Pause of the calling thread. In virtual time this moves the clock forward.
    virtual void SleepMs(uint32_t ms) = 0;
    // Pause of a background worker, which must not drive time itself: returns after ms (in
    // virtual time: once other threads moved the clock on that far) or as soon as running is
    // false and WakeWaiters was called.
    virtual void WaitMs(uint32_t ms, const std::atomic<bool>& running) = 0;
    // Makes every WaitMs in progress look at its running flag again.
    virtual void WakeWaiters() = 0;
};

class SystemClock final : public Clock {
public:
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    void WaitMs(uint32_t ms, const std::atomic<bool>& running) override;
    void WakeWaiters() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// Virtual time for tests: SleepMs advances time instantly and wakes background waiters.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint64_t startMs = 1000) : m_now(startMs) {}
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override { Advance(ms); }
    void WaitMs(uint32_t ms, const std::atomic<bool>& running) override;
    void WakeWaiters() override;
    void Advance(uint64_t ms);
    // Total time that SleepMs and Advance have added, for tests of mandated pauses.
    uint64_t SleptMs();
    // Number of threads inside WaitMs now, so a test can advance time once a worker waits.
    size_t Waiters();
    // Blocks (in real time, at most timeoutMs) until at least n threads are inside WaitMs.
    bool WaitForWaiters(size_t n, uint32_t timeoutMs = 5000);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_now;
    uint64_t m_slept = 0;
    size_t m_waiters = 0;
};

// The clock the program uses unless a caller injects another one.
Clock& SystemClockInstance();

}  // namespace orvel

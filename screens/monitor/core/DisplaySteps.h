#pragma once
// The small state machines with which the input/output screens decide when a control changes:
// every screen polls the unit four times a second and writes a control only on a transition of
// what it shows. Each step returns the change to show, or nothing.

#include <cstdint>
#include <optional>

namespace orvel {

// One displayed item: true while it is shown active. Starts true, so the first step with the
// item inactive shows the inactive state.
class DisplayFlag {
public:
    // true: show active now; false: show inactive now; nothing: leave the control as it is.
    std::optional<bool> Step(bool active) {
        if (active && !m_bShown) {
            m_bShown = true;
            return true;
        }
        if (!active && m_bShown) {
            m_bShown = false;
            return false;
        }
        return std::nullopt;
    }
    bool Shown() const { return m_bShown; }
    void SetShown(bool shown) { m_bShown = shown; }

private:
    bool m_bShown = true;
};

// Flashing lights (park lights, brake lights): a light that comes on after at least seven dark
// polls shows at once, and a flashing light stays shown until it has been dark for eight polls
// in a row.
class PulseFilter {
public:
    std::optional<bool> Step(bool on) {
        if (on)
            m_bLatch = true;
        m_history = static_cast<uint8_t>((m_history << 1) | (on ? 1 : 0));
        if (m_history == 0 && m_bLatch) {
            m_bLatch = false;
            return false;
        }
        if (m_history == 1)
            return true;
        return std::nullopt;
    }
    // Set while the light counts as on.
    bool Latched() const { return m_bLatch; }

private:
    uint8_t m_history = 0;
    bool m_bLatch = true;
};

// The Tessel siren caption: shown on at once, shown off only after four clear polls in a row.
class SirenHold {
public:
    static constexpr int kMaxCount = 5;
    static constexpr int kOffAfter = 3;  // the counter must be above this

    std::optional<bool> Step(bool on) {
        if (on) {
            m_offCount = 0;
        } else if (m_offCount < kMaxCount) {
            ++m_offCount;
        }
        if (on && !m_bShown) {
            m_bShown = true;
            return true;
        }
        if (!on && m_bShown && m_offCount > kOffAfter) {
            m_bShown = false;
            return false;
        }
        return std::nullopt;
    }
    bool Shown() const { return m_bShown; }

private:
    int m_offCount = kMaxCount;
    bool m_bShown = true;
};

// A door lock output that reports its polarity on two bits (+ and -).
enum class PolarityShow { Plus, Minus, Idle, Error };

class PolarityLock {
public:
    std::optional<PolarityShow> Step(bool plus, bool minus) {
        if (plus && !minus && !m_bShown) {
            m_bShown = true;
            return PolarityShow::Plus;
        }
        if (minus && !plus && !m_bShown) {
            m_bShown = true;
            return PolarityShow::Minus;
        }
        if (!plus && !minus && m_bShown) {
            m_bShown = false;
            return PolarityShow::Idle;
        }
        if (plus && minus && m_bShown) {
            m_bShown = false;
            return PolarityShow::Error;
        }
        return std::nullopt;
    }

private:
    bool m_bShown = true;
};

// An input with an alarm and a warning level (proximity, field and impact sensors). It shows
// the highest level that is active now: alarm over warning, inactive when both are clear, and
// writes only when that level changes.
enum class SensorShow { Alarm, Warning, Inactive };

class TwoLevelSensor {
public:
    std::optional<SensorShow> Step(bool alarm, bool warning) {
        const SensorShow level =
            alarm ? SensorShow::Alarm : (warning ? SensorShow::Warning : SensorShow::Inactive);
        if (m_shown == level)
            return std::nullopt;
        m_shown = level;
        return level;
    }

private:
    std::optional<SensorShow> m_shown;  // nothing shown yet: the first step always writes
};

}  // namespace orvel

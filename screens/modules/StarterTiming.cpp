/*
 * Keeps a shut-down time and a start interval consistent while either one is stepped. StepInterval
 * starts from the shown hours and minutes, not from the interval, so Bound or ShowInterval must
 * have run after the interval was set from outside.
 */
#include "StarterTiming.h"

#include <algorithm>

namespace orvel {

void StarterTiming::Bound() {
    if (interval > kMaxInterval)
        interval = kMaxInterval;
    if (interval < shutdown + kMargin)
        interval = shutdown + kMargin;
    ShowInterval();
}

void StarterTiming::ShowInterval() {
    hours = interval / 60;
    minutes = interval % 60;
}

void StarterTiming::StepShutdown(int step) {
    shutdown = std::clamp(shutdown + step, kShutdownLow, kShutdownHigh);
    if (shutdown + kMargin > interval) {
        interval = shutdown + kMargin;
        ShowInterval();
    }
}

bool StarterTiming::StepInterval(int step, bool hoursFocused) {
    int h = hours;
    int m = minutes;
    if (hoursFocused) {
        h += step;
    } else {
        m += step;
        // A borrow lands on 59: 2:00 stepped by -1 becomes 1:59, or 119 minutes.
        if (m < 0 && h >= 1) {
            h -= 1;
            m = 59;
        }
        if (m >= 60 && h < 8) {
            h += 1;
            m = 0;
        }
    }
    const int candidate = h * 60 + m;
    if (candidate > kMaxInterval || candidate < shutdown + kMargin)
        return false;
    hours = h;
    minutes = m;
    interval = candidate;
    return true;
}

}  // namespace orvel

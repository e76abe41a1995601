#pragma once
// The automatic start interval and the automatic shut-down time of a remote starter, as every
// starter screen edits them: the shut-down runs 5..60 minutes; the interval at most 8 hours and
// always at least five minutes longer than the shut-down. The interval is shown as hours and
// minutes and stepped with one spin that works on the hours while they have the focus and on
// the minutes otherwise.

namespace orvel {

struct StarterTiming {
    static constexpr int kMaxInterval = 480;
    static constexpr int kShutdownLow = 5;
    static constexpr int kShutdownHigh = 60;
    static constexpr int kMargin = 5;  // interval - shut-down, at least

    int shutdown = kShutdownLow;            // minutes
    int interval = kShutdownLow + kMargin;  // minutes
    int hours = 0;                          // the interval as shown
    int minutes = 0;

    // A stored interval brought into range (at most 8 hours, at least shut-down + 5), shown.
    void Bound();
    // Hours and minutes from the interval.
    void ShowInterval();
    // Arrows of the shut-down: stays within 5..60; a shut-down that reaches the interval pushes
    // the interval to shut-down + 5.
    void StepShutdown(int step);
    // Arrows of the interval; a step that would leave the range is refused. True when taken.
    bool StepInterval(int step, bool hoursFocused);
};

}  // namespace orvel

#include <gtest/gtest.h>

#include <string>

#include "DisplaySteps.h"
#include "FormSink.h"

namespace orvel {
namespace {

// Runs a step over a string of polls ('1' on, '0' off) and writes what each poll shows:
// '+' shown on, '-' shown off, '.' no change.
template <typename Step>
std::string Trace(Step& step, const std::string& polls) {
    std::string shown;
    for (char poll : polls) {
        const auto change = step.Step(poll == '1');
        shown += change ? (*change ? '+' : '-') : '.';
    }
    return shown;
}

TEST(DisplayStepsTest, ChangeOnlyFlag) {
    DisplayFlag flag;
    EXPECT_EQ(Trace(flag, "0011101"), "-.+..-+");
    DisplayFlag fresh;
    EXPECT_EQ(Trace(fresh, "1"), ".");  // starts shown active: a first active poll writes nothing
}

TEST(DisplayStepsTest, PulseFilter) {
    struct Case {
        const char* polls;
        const char* shown;
    };
    const Case cases[] = {
        // first poll dark: the inactive state shows once
        {"0", "-"},
        // a light after seven or more dark polls shows at once
        {"000000001", "-.......+"},
        // flashing every other poll stays shown; off on the eighth dark poll after the last flash
        {"01010100000000", "-+...........-"},
        // steady on, then off
        {"0111100000000", "-+..........-"},
        // a light that comes back after fewer than seven dark polls is not written again
        {"01001", "-+..."},
    };
    for (const Case& c : cases) {
        PulseFilter filter;
        EXPECT_EQ(Trace(filter, c.polls), c.shown) << c.polls;
    }
}

TEST(DisplayStepsTest, PulseFilterLatchMeansShownOn) {
    PulseFilter filter;
    filter.Step(false);
    EXPECT_FALSE(filter.Latched());
    filter.Step(true);
    EXPECT_TRUE(filter.Latched());
}

TEST(DisplayStepsTest, SirenHoldShowsOffOnTheFourthClearPoll) {
    SirenHold hold;
    EXPECT_EQ(Trace(hold, "0"), "-");
    EXPECT_EQ(Trace(hold, "1000000"), "+...-..");
    EXPECT_EQ(Trace(hold, "1001000010"), "+......-+.");
}

TEST(DisplayStepsTest, PolarityLock) {
    using P = PolarityShow;
    struct Poll {
        bool plus, minus;
        std::optional<P> shown;
    };
    const Poll polls[] = {
        {false, false, P::Idle}, {true, false, P::Plus},     {true, false, std::nullopt},
        {true, true, P::Error},  {true, true, std::nullopt}, {false, true, P::Minus},
        {false, false, P::Idle}, {true, true, std::nullopt},
    };
    PolarityLock lock;
    int n = 0;
    for (const Poll& poll : polls) {
        EXPECT_EQ(lock.Step(poll.plus, poll.minus), poll.shown) << n++;
    }
}

TEST(DisplayStepsTest, TwoLevelSensorShowsTheHighestActiveLevel) {
    using L = SensorShow;
    struct Poll {
        bool alarm, warning;
        std::optional<L> shown;
    };
    const Poll polls[] = {
        {false, false, L::Inactive},  {true, false, L::Alarm}, {true, true, std::nullopt},
        {false, true, L::Warning},    {true, true, L::Alarm},  {false, false, L::Inactive},
        {false, false, std::nullopt},
    };
    TwoLevelSensor sensor;
    int n = 0;
    for (const Poll& poll : polls) {
        EXPECT_EQ(sensor.Step(poll.alarm, poll.warning), poll.shown) << n++;
    }
}

// The valet switch lamp: written when the switch leaves idle or returns to it, with the side
// that is active at that poll; a move from one side to the other without idle between writes
// nothing.
TEST(DisplayStepsTest, TwoSidedLampWritesOnlyWhenLeavingOrReturningToIdle) {
    struct Poll {
        bool first, second;
        const char* text;  // the lamp's text after the poll
        bool lit;
        int writes;  // the sink's write count after the poll
    };
    const Poll polls[] = {
        {false, false, "idle", false, 2}, {false, true, "B", true, 4},
        {true, false, "B", true, 4},      {false, false, "idle", false, 6},
        {true, true, "A", true, 8},       {true, false, "A", true, 8},
    };
    FormRecorder form;
    DisplayFlag flag;
    int n = 0;
    for (const Poll& poll : polls) {
        StepTwoSidedLamp(form, flag, 7, poll.first, poll.second, "A", "B", "idle");
        EXPECT_EQ(form.Text(7), poll.text) << n;
        EXPECT_EQ(form.LampOn(7), poll.lit) << n;
        EXPECT_EQ(form.Writes(), poll.writes) << n++;
    }
}

}  // namespace
}  // namespace orvel

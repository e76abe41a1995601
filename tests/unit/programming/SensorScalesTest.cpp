#include <gtest/gtest.h>

#include "TemperatureTable.h"
#include "VoltageScale.h"

namespace orvel {
namespace {

TEST(TemperatureTableTest, TemperatureForRawCount) {
    CTemperatureTable table;
    const struct {
        int raw;
        int celsius;
    } cases[] = {{250, -50}, {216, -50}, {215, -50}, {197, -45}, {190, -45}, {41, 0},
                 {40, 0},    {14, 25},   {11, 30},   {9, 30},    {8, 35},    {5, 35}};
    for (const auto& c : cases)
        EXPECT_EQ(table.TemperatureForRaw(c.raw), c.celsius) << c.raw;
}

TEST(TemperatureTableTest, FahrenheitTruncatesTowardZero) {
    CTemperatureTable table;
    table.SetUnits(CTemperatureTable::kFahrenheit);
    const struct {
        int index;
        int fahrenheit;
    } cases[] = {{0, -58}, {1, -49}, {9, 23}, {10, 32}, {11, 41}, {17, 95}};
    for (const auto& c : cases)
        EXPECT_EQ(table.Temperature(c.index), c.fahrenheit) << c.index;
    EXPECT_EQ(table.TemperatureForRaw(215), -58);
    table.SetUnits(CTemperatureTable::kCelsius);
    EXPECT_EQ(table.Temperature(0), -50);
}

TEST(TemperatureTableTest, SliderIndexOfAStoredCount) {
    CTemperatureTable table;
    EXPECT_EQ(table.IndexOfRaw(41), 10);
    EXPECT_EQ(table.IndexOfRaw(9), 17);
    EXPECT_EQ(table.IndexOfRaw(40), 0);  // not a table count
    EXPECT_EQ(table.RawCount(17), 9);
}

TEST(VoltageScaleTest, CountsAndVolts) {
    CVoltageScale scale;
    EXPECT_FLOAT_EQ(scale.VoltsPerCount(), 0.019607844f);
    EXPECT_EQ(scale.CountForVolts(10.0f), 137);
    EXPECT_NEAR(scale.VoltsForCount(137), 9.94, 0.005);
    EXPECT_NEAR(scale.VoltsForCount(177), 12.84, 0.005);
    EXPECT_FLOAT_EQ(scale.VoltsForCount(0), 0.0f);
    // A count converted to volts converts back to itself.
    for (int count = 0; count <= 255; ++count) {
        EXPECT_EQ(scale.CountForVolts(scale.VoltsForCount(count) + 0.001f), count) << count;
    }
}

}  // namespace
}  // namespace orvel

#include <gtest/gtest.h>

#include <optional>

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

// The calibration that makes a reading show the volts the installer measured, and the word the
// unit keeps it in. A reading or a measurement that gives no factor the word can hold changes
// nothing (0 and 0xFFFF in the word mean "not calibrated").
TEST(VoltageScaleTest, CalibrationFromAReading) {
    const struct {
        const char* name;
        float measured;
        int count;
        std::optional<uint16_t> word;
    } cases[] = {
        {"battery lower than the reading", 12.0f, 177, 934},
        {"battery higher than the reading", 13.2f, 150, 1212},
        {"near 10 V", 10.0f, 137, 1006},
        {"largest factor below 0xFFFF", 4.75f, 1, 65472},
        {"factor beyond the word", 4.76f, 1, std::nullopt},
        {"zero reading", 12.0f, 0, std::nullopt},
        {"nothing measured", 0.0f, 150, std::nullopt},
        {"factor below 1", 0.0005f, 255, std::nullopt},
        {"negative measurement", -12.0f, 150, std::nullopt},
    };
    CVoltageScale scale;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<VoltageCalibration> calibration = scale.Calibrate(c.measured, c.count);
        ASSERT_EQ(calibration.has_value(), c.word.has_value());
        if (!calibration)
            continue;
        EXPECT_EQ(calibration->word, *c.word);
        // The reading now shows what was measured.
        EXPECT_NEAR(scale.VoltsForCount(c.count) * calibration->scale, c.measured, 0.0005);
    }
}

}  // namespace
}  // namespace orvel

/*
 * Checks the starter settings logic against a simulated unit of type 5, without any window. A test
 * fills the logic's public fields, calls Open to bring them into range and derive slider positions
 * and texts, then acts as the user would and reads the fields back. Calibration also goes through
 * the unit: the battery count and the typed voltage give a factor, which is stored in word 1 as
 * thousandths. Open has to follow each Fill, since the derived fields are stale until then.
 */
#include <gtest/gtest.h>

#include "StarterSettings.h"
#include "UnitFixture.h"

namespace orvel {
namespace {

using Calibration = CStarterSettingsLogic::Calibration;

class StarterSettingsTest : public ::testing::Test {
protected:
    // The image is all zeros, so word 1 reads as uncalibrated until a test calls SetCalibration.
    StarterSettingsTest() : fixture(5), logic(fixture.eeprom.get(), &fixture.unit) {
        std::vector<uint16_t> image(128, 0);
        fixture.SetImage(image);
    }
    void Fill(int interval, int voltage, int temperature, int voltageCheck, int temperatureCheck,
              int shutdown) {
        logic.m_nInterval = interval;
        logic.m_nVoltageCount = voltage;
        logic.m_nTemperatureCount = temperature;
        logic.m_nVoltageCheck = voltageCheck;
        logic.m_nTemperatureCheck = temperatureCheck;
        logic.m_nShutdown = shutdown;
    }
    // Sets the word in both the EEPROM image and the unit, so the two agree whichever one the
    // logic reads.
    void SetCalibration(uint16_t word) {
        *fixture.eeprom->GetWordPtr(1, false) = word;
        fixture.unit.words[1] = word;
    }

    // Must be declared before logic, which is constructed with pointers into it and is destroyed
    // first.
    testing::UnitFixture fixture;
    CStarterSettingsLogic logic;
};

TEST_F(StarterSettingsTest, OpeningAnUncalibratedUnit) {
    for (uint16_t word : {uint16_t{0}, uint16_t{0xFFFF}}) {
        SetCalibration(word);
        Fill(600, 150, 41, 0, 1, 10);
        logic.Open();
        EXPECT_EQ(logic.m_strVoltage, "nocal");
        EXPECT_TRUE(logic.m_bVoltageSliderEnabled);  // the check choice decides
        EXPECT_FALSE(logic.m_bTemperatureSliderEnabled);
        // Slider position 0 stands for count 137, so count 150 is position 13.
        EXPECT_EQ(logic.m_nVoltagePosition, 13);
        EXPECT_EQ(logic.m_nTemperaturePosition, 10);
        EXPECT_EQ(logic.m_strTemperature, "0");
        // 600 minutes is cut to the longest interval, 480 minutes or 8:00.
        EXPECT_EQ(logic.m_nInterval, 480);
        EXPECT_EQ(logic.m_nHours, 8);
        EXPECT_EQ(logic.m_nMinutes, 0);
        EXPECT_FLOAT_EQ(logic.Factor(), 1.0f);
    }
    // Word 1 still holds 0xFFFF from the last pass of the loop, so the unit remains uncalibrated
    // here.
    Fill(7, 137, 40, 1, 0, 5);
    logic.Open();
    EXPECT_FALSE(logic.m_bVoltageSliderEnabled);
    EXPECT_EQ(logic.m_nTemperaturePosition, 0);  // 40 is not a table count
    // The interval must be at least the shut-down time plus 5, so 7 is raised to 5 + 5 = 10.
    EXPECT_EQ(logic.m_nInterval, 10);
    // Moving the slider of an uncalibrated unit shows volts with the factor 1.0.
    logic.SetVoltagePosition(0);
    EXPECT_EQ(logic.m_strVoltage, "9.9");
    logic.SetVoltagePosition(40);
    EXPECT_EQ(logic.m_nVoltageCount, 177);
    EXPECT_EQ(logic.m_strVoltage, "12.8");
}

TEST_F(StarterSettingsTest, ThresholdsFollowSlidersChecksAndUnits) {
    SetCalibration(1100);
    Fill(120, 137, 215, 0, 0, 10);
    logic.Open();
    // Count 137 is about 9.94 V, and word 1100 means a factor of 1.1, which gives 10.93 V.
    EXPECT_EQ(logic.m_strVoltage, "10.9");
    logic.SetUnits(1);
    EXPECT_EQ(logic.m_strTemperature, "-58");
    logic.SetTemperaturePosition(17);
    EXPECT_EQ(logic.m_nTemperatureCount, 9);
    EXPECT_EQ(logic.m_strTemperature, "95");
    logic.SetVoltageCheck(1);
    EXPECT_FALSE(logic.m_bVoltageSliderEnabled);
    logic.SetTemperatureCheck(1);
    EXPECT_FALSE(logic.m_bTemperatureSliderEnabled);
    // Cancel puts back everything but the units.
    logic.Cancel();
    // Cancel returns to the values present at Open, here count 215, although the slider had moved
    // it to 9.
    EXPECT_EQ(logic.m_nTemperatureCount, 215);
    EXPECT_EQ(logic.m_nVoltageCheck, 0);
    EXPECT_EQ(logic.m_nTemperatureCheck, 0);
    EXPECT_EQ(logic.m_nUnits, 1);
}

TEST_F(StarterSettingsTest, IntervalAndShutdownSpins) {
    Fill(480, 137, 41, 0, 0, 5);
    logic.Open();
    logic.StepInterval(1, false);  // 8:01 is too long
    EXPECT_EQ(logic.m_nInterval, 480);
    logic.StepInterval(-1, false);
    EXPECT_EQ(logic.m_nHours, 7);
    EXPECT_EQ(logic.m_nMinutes, 59);
    // A step that would leave the range is refused whole, not shortened to the limit, so 7:59
    // stays at 479 minutes.
    logic.StepInterval(1, true);  // 8:59 is too long
    EXPECT_EQ(logic.m_nInterval, 479);

    Fill(10, 137, 41, 0, 0, 5);
    logic.Open();
    logic.StepInterval(-1, false);  // 9 minutes is below shut-down + 5
    EXPECT_EQ(logic.m_nInterval, 10);
    logic.StepInterval(1, true);
    EXPECT_EQ(logic.m_nInterval, 70);
    logic.StepShutdown(100);
    EXPECT_EQ(logic.m_nShutdown, 60);
    // A shut-down of 60 needs an interval of at least 65, so 70 can stay.
    EXPECT_EQ(logic.m_nInterval, 70);
    logic.StepShutdown(-100);
    EXPECT_EQ(logic.m_nShutdown, 5);
    Fill(10, 137, 41, 0, 0, 5);
    logic.Open();
    logic.StepShutdown(3);
    // The shut-down time becomes 8, which pushes the interval up to 8 + 5 = 13.
    EXPECT_EQ(logic.m_nInterval, 13);
    EXPECT_EQ(logic.m_nMinutes, 13);
}

TEST_F(StarterSettingsTest, CalibrationWritesTheFactorIntoWordOne) {
    Fill(120, 137, 41, 1, 0, 10);
    logic.Open();
    // The first press only opens the voltage entry, and the second one calibrates with the typed
    // value.
    EXPECT_EQ(logic.PressCalibrate(), Calibration::EntryShown);
    EXPECT_TRUE(logic.m_bEntryShowing);
    fixture.unit.batteryCount = 177;  // 12.84 V at the converter
    logic.m_fTypedVoltage = 12.0f;
    EXPECT_EQ(logic.PressCalibrate(), Calibration::Done);
    // 12.0 V typed against 12.84 V read gives a factor of about 0.934, stored as 934.
    EXPECT_EQ(fixture.unit.words[1], 934);
    EXPECT_EQ(fixture.unit.Count(NODE_CONTROL_UNIT, OP_QUERY, 0x11), 1);
    EXPECT_FALSE(logic.m_bEntryShowing);
    EXPECT_TRUE(logic.m_bVoltageSliderEnabled);
    EXPECT_EQ(logic.m_nVoltageCount, 137);
    // The threshold count stays at 137, but its text now uses the new factor: 9.94 × 0.934 is
    // about 9.28 V.
    EXPECT_EQ(logic.m_strVoltage, "9.3");

    // No reading: the stored calibration stays.
    fixture.unit.batteryCount = 0;
    EXPECT_EQ(logic.Calibrate(), Calibration::NoReading);
    EXPECT_EQ(fixture.unit.words[1], 934);
    // A write that fails is told apart from a done calibration.
    fixture.unit.batteryCount = 177;
    fixture.unit.failWrites = true;
    EXPECT_EQ(logic.Calibrate(), Calibration::NotWritten);
}

}  // namespace
}  // namespace orvel

#pragma once
// CStarterSettingsLogic: the display-free part of the "Remote Starter Settings" dialog of the
// control units with a built-in remote starter. The user screen fills the six settings before
// showing it; the dialog edits them with sliders and spins, shows the thresholds in degrees and
// volts, calibrates the battery reading against a voltage the user typed (writing the factor
// into word 1 of the control unit's image), and gives the settings back on OK or puts the
// opening values back on Cancel.
//
// Lifetime: owned by the user screen; Open runs at every showing.

#include <cstdint>
#include <string>

#include "StarterTiming.h"
#include "TemperatureTable.h"
#include "VoltageScale.h"

namespace orvel {

class CBaseEEPROMClass;
class UnitLink;

class CStarterSettingsLogic {
public:
    static constexpr int kVoltageBaseCount = 137;  // slider position 0 (10.0 V)
    static constexpr int kVoltageSteps = 40;
    static constexpr int kTemperatureSteps = CTemperatureTable::kCount - 1;
    static constexpr int kMaxInterval = StarterTiming::kMaxInterval;
    static constexpr int kShutdownLow = StarterTiming::kShutdownLow;
    static constexpr int kShutdownHigh = StarterTiming::kShutdownHigh;
    static constexpr const char* kNoCalibration = "nocal";
    static constexpr const char* kNoReading =
        "The control unit gave no usable battery reading.\nThe calibration was not changed.";

    // The settings as the screen fills and reads them.
    int m_nInterval = 0;          // automatic start interval, minutes
    int m_nVoltageCount = 0;      // voltage threshold, raw count
    int m_nTemperatureCount = 0;  // temperature threshold, raw count
    int m_nVoltageCheck = 0;      // 0 enabled, 1 disabled
    int m_nTemperatureCheck = 0;  // 0 enabled, 1 disabled
    int m_nShutdown = 0;          // automatic shut-down, minutes

    // What the dialog shows.
    int m_nUnits = 0;  // 0 Celsius, 1 Fahrenheit
    int m_nVoltagePosition = 0;
    int m_nTemperaturePosition = 0;
    bool m_bVoltageSliderEnabled = true;
    bool m_bTemperatureSliderEnabled = true;
    int m_nHours = 0;
    int m_nMinutes = 0;
    std::string m_strVoltage;
    std::string m_strTemperature;
    float m_fTypedVoltage = 0.0f;
    bool m_bEntryShowing = false;

    explicit CStarterSettingsLogic(CBaseEEPROMClass* eeprom = nullptr, UnitLink* link = nullptr)
        : m_pEEPROM(eeprom), m_pLink(link) {}
    void Attach(CBaseEEPROMClass* eeprom, UnitLink* link) {
        m_pEEPROM = eeprom;
        m_pLink = link;
    }

    // Before each showing: remembers the settings for Cancel and prepares what is shown.
    void Open();
    // Cancel: the settings as they were when the dialog opened (the units stay as chosen).
    void Cancel();

    void SetVoltageCheck(int choice);
    void SetTemperatureCheck(int choice);
    void SetUnits(int units);
    void SetTemperaturePosition(int position);
    void SetVoltagePosition(int position);
    // Arrows of the shut-down box (5..60); the interval keeps at least five minutes more.
    void StepShutdown(int step);
    // Arrows of the interval: on the hours when they have the focus, else on the minutes.
    void StepInterval(int step, bool hoursFocused);

    enum class Calibration { EntryShown, Done, NoReading, NotWritten };
    // The calibrate button: the first press shows the entry box, the next one calibrates.
    Calibration PressCalibrate();
    // Reads the battery from the control unit and sets the factor so that the reading shows
    // as the typed voltage; the factor goes into word 1 of the unit.
    Calibration Calibrate();

    // Word 1 of the image / 1000, or 1.0 when the unit is not calibrated.
    float Factor() const;
    bool IsCalibrated() const;
    const CTemperatureTable& Table() const { return m_table; }

private:
    StarterTiming Timing() const;
    void TakeTiming(const StarterTiming& timing);
    void ShowVoltage();
    void ShowTemperature();
    uint16_t CalibrationWord() const;

    CBaseEEPROMClass* m_pEEPROM;
    UnitLink* m_pLink;
    CTemperatureTable m_table;
    CVoltageScale m_scale;
    struct Saved {
        int interval, voltageCount, temperatureCount, temperatureCheck, shutdown, voltageCheck;
    } m_saved{};
};

}  // namespace orvel

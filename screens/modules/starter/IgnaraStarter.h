#pragma once
// CIgnaraStarterLogic: the display-free part of the "IgnaraStart 4" screen of the remote start
// module. On entry it reads the module's image and shows its settings; the user changes them
// with choices, sliders and spins; "program" writes the module's image and the two starter
// fields of the control unit. It also teaches the module the engine's tachometer signal (or
// sets the engine type) and calibrates the module's battery reading against a voltage the user
// measured. The view binds its form to the fields below and shows them after each call.
//
// Lifetime: owned by the screen; Enter runs once when the screen opens and Leave when it goes.
// Every pause goes through the clock.

#include <array>
#include <cstdint>
#include <string>

#include "Clock.h"
#include "CommandSender.h"
#include "MessageBox.h"
#include "StarterProtocol.h"
#include "StarterTiming.h"
#include "TemperatureTable.h"
#include "VoltageScale.h"

namespace orvel {

class CBaseEEPROMClass;

class CIgnaraStarterLogic {
public:
    static constexpr const char* kTitle = "IgnaraStart 4";
    static constexpr const char* kBadRead =
        "Possible bad memory read. Press CANCEL and reenter IgnaraStart 4 screen.";
    static constexpr const char* kNoCalibration = "nocal";
    static constexpr const char* kLearnRpm = "Pro&gram RPM";
    static constexpr const char* kSetEngineType = "Set En&gine Type";
    static constexpr const char* kNoCode = "nocode";
    static constexpr const char* kFail = "FAIL";
    static constexpr const char* kPass = "PASS";
    static constexpr const char* kNoReading =
        "The remote start module gave no usable battery reading.\n"
        "The calibration was not changed.";
    static constexpr const char* kNoAnswer =
        "The remote start module did not answer.\nCheck the cable and try again.";

    static constexpr int kVoltageBaseCount = 137;  // voltage slider position 0 (10.0 V)
    static constexpr int kVoltageSteps = 40;
    static constexpr int kTemperatureSteps = CTemperatureTable::kCount - 1;
    static constexpr int kTimingLow = 2;  // timing slider, steps of 0.05 s
    static constexpr int kTimingHigh = 50;
    static constexpr int kEngineTypeLow = 5;
    static constexpr int kEngineTypeHigh = 25;
    static constexpr int kPulseFactorLow = 1;
    static constexpr int kPulseFactorHigh = 16;
    static constexpr uint32_t kEntryPauseMs = 50;    // before the screen-entry command
    static constexpr uint32_t kModulePauseMs = 400;  // after the module's image is written
    static constexpr uint32_t kUnitPauseMs = 100;    // after the control unit's words ...
    static constexpr uint32_t kSettlePauseMs = 400;  // ... and then this long

    enum class LearnColour { Normal, Red, Green };
    enum class Calibration { EntryShown, Done, NoReading };

    // module: the module's image (m_pStarterEEPROM); unit: the control unit's memory object
    // (null when the ECU type has none). offline: the link succeeds at once without a unit.
    CIgnaraStarterLogic(CBaseEEPROMClass* module, CBaseEEPROMClass* unit, CommandSender& sender,
                        Clock& clock, MessageBoxSeam& messages, bool offline);

    // Opening the screen: keep-alive, read the module's image, show it, ask for the module's
    // version, then the screen-entry command. Warns once when the image looks unread.
    void Enter();
    // Leaving the screen: all outputs off, then the screen-exit command.
    void Leave();

    // Edits. Each one except the units marks the screen changed (TakeChanged).
    void SetEngineTypeOption(int index);
    void StepEngineTypeValue(int step);
    void SetVoltageCheck(int choice);      // 0 enabled, 1 disabled
    void SetTemperatureCheck(int choice);  // 0 enabled, 1 disabled
    void SetDetection(int choice);         // 0 tachometer, 1 engine type
    void SetVersion4Option(int choice);
    void SetFurtherOption(int choice);
    void SetUnits(int units);  // 0 Celsius, 1 Fahrenheit
    void SetTemperaturePosition(int position);
    void SetVoltagePosition(int position);
    void SetTimingPosition(int position);
    void StepPulseFactor(int step);
    void StepShutdown(int step);
    void StepInterval(int step, bool hoursFocused);

    // The learn button: learn the tachometer (or set the engine type) and show the result.
    void Learn();
    // The calibrate button: the first press shows the entry box, the next one calibrates.
    Calibration PressCalibrate();
    // Reads the module's battery count and sets the scale so that it shows as the typed
    // voltage; the factor goes into word 8 (programmed with the rest). A zero or missing
    // reading changes nothing and says why.
    Calibration Calibrate();

    // Writes words 0..11 of the module's image and the control unit's engine-type and
    // starter-check fields. False when any write failed, or when the module's image was never
    // read completely (writing it back would replace the module's settings with guesses).
    bool ProgramUnit();

    // True (once) when an edit changed something since the last call.
    bool TakeChanged();

    // What the input/output dialog takes from the screen.
    int Detection() const { return m_nDetection; }
    int PulseFactor() const { return m_nPulseFactor; }
    const CTemperatureTable& Table() const { return m_table; }
    const CVoltageScale& Scale() const { return m_scale; }
    float CalibrationScale() const { return m_fScale; }
    CommandSender& Sender() const { return m_sender; }
    MessageBoxSeam& Boxes() const { return m_messages; }

    // The working copies of words 0..8 of the module's image.
    std::array<uint16_t, StarterImage::kWorkingWords> m_awWords{};

    // The form's values.
    int m_nEngineTypeIndex = -1;  // -1 until read from the module
    int m_nVoltageCheck = 0;
    int m_nTemperatureCheck = 0;
    int m_nUnits = 0;
    int m_nDetection = 0;
    int m_nVersion4Option = 0;
    int m_nFurtherOption = 0;
    int m_nEngineTypeValue = kEngineTypeLow;
    int m_nPulseFactor = kPulseFactorLow;
    StarterTiming m_timing;
    float m_fTypedVoltage = 0.0f;

    // What the form shows.
    std::string m_strTitle = kTitle;
    std::string m_strTemperature;
    std::string m_strVoltage;
    std::string m_strTiming;
    std::string m_strSpeed;
    std::string m_strLearnCaption = kLearnRpm;
    std::string m_strLearnResult;
    LearnColour m_learnColour = LearnColour::Normal;
    int m_nTemperaturePosition = 0;
    int m_nVoltagePosition = 0;
    int m_nTimingPosition = kTimingLow;
    bool m_bTemperatureSliderEnabled = true;
    bool m_bVoltageSliderEnabled = true;
    bool m_bEngineTypeValueEnabled = false;
    bool m_bSpeedControlsEnabled = true;  // pulse factor, its spin and the speed text
    bool m_bVersion4Visible = true;
    bool m_bEntryShowing = false;

private:
    uint16_t* Words() { return m_awWords.data(); }
    void Changed() { m_bChanged = true; }
    void ShowTemperature();
    void ShowVoltage(int count);
    void ShowTiming();
    void ShowSpeed();
    void ShowDetection();
    void ShowVersion();
    // Reads the module's whole image; false online when a page did not arrive.
    bool UploadModule();

    CBaseEEPROMClass* m_pModule;
    CBaseEEPROMClass* m_pUnit;
    CommandSender& m_sender;
    Clock& m_clock;
    MessageBoxSeam& m_messages;
    bool m_bOffline;
    CTemperatureTable m_table;
    CVoltageScale m_scale;
    float m_fScale = 1.0f;      // calibration scale: word 8 / 1000
    bool m_bImageRead = false;  // every page of the module's image arrived at least once
    bool m_bChanged = false;
};

}  // namespace orvel

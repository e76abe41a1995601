#pragma once
// OstraInputs: the logic of the inputs and outputs screen of the Ostra, Pellin and Brennet
// families (ECU types 2, 5, 6, 17, 18, 19, 21 to 25). The status reply's layout depends on the
// type; types 5 and 6 have a built-in remote starter, so the screen also shows the engine,
// starter, heater and ignition states, the tachometer, battery voltage and temperature, and can
// start or stop the engine (after asking the user).
//
// Lives as long as the screen; display-free.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Clock.h"
#include "CommandSender.h"
#include "DisplaySteps.h"
#include "FormSink.h"
#include "MessageBox.h"
#include "TemperatureTable.h"
#include "VoltageScale.h"

namespace orvel {

// What one status reply says, whatever its layout.
struct OstraStatus {
    enum Bit {
        TransmitterActive,
        BatteryLow,
        Ignition,
        BrakeInput,
        ValetBlank,
        ValetStar,
        ParkInput,
        Trunk,
        AuxSensor,
        Hood,
        Door,
        ImpactWarning,
        ImpactAlarm,
        Automatic,
        Led,
        Interior,
        Aux1,
        Aux2,
        Aux3,
        ParkOutput,
        BrakeOutput,
        Siren,
        Armed,
        Unlock,
        Lock,
        Heater,
        Starter,
        IgnitionActive,
        StarterSystem,
        IgnitionEnabled,
        LockPlus,
        LockMinus,
        UnlockPlus,
        UnlockMinus,
        BitCount
    };
    std::array<bool, BitCount> bits{};
    int remote = 1;  // 1-based
    int button = 1;  // 1-based
    int tachometer = 0;

    bool operator[](Bit bit) const { return bits[bit]; }
};

// Decodes the data bytes of a status reply (data[0] is 0x3F) with the layouts of the ECU type.
OstraStatus DecodeOstraStatus(int ecuType, const uint8_t* data);

class OstraInputs {
public:
    static constexpr int kStartButton = 1825;
    static constexpr int kSirenButton = 1831;
    static constexpr int kSirenModeButton = 1824;
    static constexpr int kClearAllButton = 1833;
    static constexpr int kVoltageText = 1555;
    static constexpr int kTemperatureText = 1554;
    // Polls between two battery readings (the reading runs on the next one).
    static constexpr int kVoltagePolls = 3;
    // The stop-before-clear path: status checks, and the pause before each.
    static constexpr int kStopChecks = 10;
    static constexpr uint32_t kStopCheckPauseMs = 100;

    static constexpr const char* kManualNotice =
        "Control unit is set to manual transmission. This command will have no affect on the "
        "system.";
    static constexpr const char* kNeutralWarning =
        "WARNING: If vehicle has manual transmission, MAKE SURE it is neutral before proceeding.";
    static constexpr const char* kStartQuestion =
        "If you continue the system will attempt to start the engine. Do you want to continue?";

    OstraInputs(FormSink& form, CommandSender& sender, MessageBoxSeam& messages, Clock& clock);

    // manualOption: the unit's manual-transmission option (InstOption1) is set;
    // calibrationWord: word 1 of the unit's image (0 and 0xFFFF: not calibrated).
    void Initialize(int ecuType, bool manualOption, uint16_t calibrationWord);
    // One poll: the status query; only a reply that arrived is shown. Types 5 and 6 read the
    // battery and temperature every fourth successful poll. Returns the query's status word.
    uint32_t Poll();
    void Display(const OstraStatus& status);
    void Press(int buttonId, const std::array<uint8_t, 6>& tones);

    bool HasStarter() const { return m_nEcuType == 5 || m_nEcuType == 6; }
    bool EngineRunning() const { return m_bEngineRunning; }
    bool VoltageCalibrated() const { return m_bCalibrated; }
    float CalibrationFactor() const { return m_fFactor; }

    // The output buttons and the picture each one is paired with.
    static std::vector<ButtonPairing> Pairings();
    // Every button of the form that sends a command.
    static std::vector<int> Buttons();

private:
    void StarterItems(const OstraStatus& status);
    void ReadBatteryAndTemperature();
    void StartOrStopEngine();
    void ClearAllOutputs();

    FormSink& m_form;
    CommandSender& m_sender;
    MessageBoxSeam& m_messages;
    Clock& m_clock;

    int m_nEcuType = 0;
    bool m_bEngineRunning = false;
    bool m_bManual = false;
    bool m_bCalibrated = false;
    float m_fFactor = 1.0f;
    int m_voltagePolls = 0;
    std::optional<int> m_lastTemperature;
    std::optional<int> m_lastVoltageCount;
    std::optional<int> m_lastTachometer;
    CTemperatureTable m_temperatureTable;
    CVoltageScale m_voltageScale;

    std::array<DisplayFlag, 16> m_lampFlags{};
    std::array<PulseFilter, 16> m_lampPulses{};
    std::array<TwoLevelSensor, 16> m_lampSensors{};
    std::array<DisplayFlag, 16> m_buttonFlags{};
    std::array<PulseFilter, 16> m_buttonPulses{};
    PolarityLock m_lockPolarity;
    PolarityLock m_unlockPolarity;
    DisplayFlag m_starterLamp;
    DisplayFlag m_ignitionControl;
    DisplayFlag m_heater;
    DisplayFlag m_transmission;
};

}  // namespace orvel

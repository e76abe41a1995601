#pragma once
// CStarterIoLogic: the display-free part of the dialog "IgnaraStart 4 Input Status & Output
// Control". Four ticks a second: three ask the remote start module for its status and show its
// inputs and outputs, the fourth keeps the control unit's link alive. The output buttons send
// the module's toggle commands; what they did shows at the next status. A module that stops
// answering is shown as a lost link until it answers again.
//
// Lifetime: as long as the dialog; it reads the screen's settings (engine detection, pulse
// factor, units, calibration) at every tick.

#include <cstdint>
#include <vector>

#include "DisplaySteps.h"
#include "FormSink.h"
#include "IgnaraStarter.h"
#include "StarterProtocol.h"

namespace orvel {

class CStarterIoLogic {
public:
    static constexpr int kTemplateId = 378;
    static constexpr int kTimerMs = 250;
    static constexpr int kTicksPerRound = 4;  // the last tick of a round is the keep-alive
    // Module polls in a row without an answer before the link shows as lost.
    static constexpr int kLostAfterPolls = 2;

    // Controls of dialog 378.
    enum Control : int {
        kVoltageLamp = 1000,      // "AutoStart Threshold"
        kTemperatureLamp = 1001,  // "AutoTherm Threshold"
        kTemperatureText = 1002,
        kVoltageText = 1003,
        kEngineLamp = 1004,
        kSpeedText = 1005,
        kDieselLamp = 1006,
        kHoodLamp = 1007,
        kBrakeLamp = 1008,
        kBackupLamp = 1009,
        kTransmissionLamp = 1010,
        kLinkLamp = 1011,  // shown only while the module does not answer
        kSrsButton = 1020,
        kStartButton = 1021,
        kPulseStarterButton = 1022,
        kIgnitionButton = 1023,
        kAccessoryButton = 1024,
        kPulse1Button = 1025,
        kPulse2Button = 1026,
        kReadThresholdsButton = 1027,
        kClearAllButton = 1028,
        kSrsPicture = 1030,
        kIgnitionPicture = 1031,
        kAccessoryPicture = 1032,
    };

    static constexpr const char* kNeutralWarning =
        "WARNING: If vehicle has manual transmission, MAKE SURE it is neutral before proceeding";
    static constexpr const char* kStartQuestion =
        "If you continue the system will attempt to start the engine. Do you want to continue?";
    static constexpr const char* kLinkLost = "Communication LOST";

    CStarterIoLogic(FormSink& form, const CIgnaraStarterLogic& screen);

    // Every indicator and toggle button in its "off" state with its "off" text; the tick
    // counter starts again.
    void Open();
    // One timer tick.
    void Tick();
    // An output button was pressed.
    void Press(int buttonId);

    // The two-state buttons and the picture each one is paired with (0: none).
    static std::vector<ButtonPairing> TwoStateButtons();
    // Every button that sends a command.
    static std::vector<int> Buttons();

    int ModulePolls() const { return m_nModulePolls; }
    bool LinkLost() const { return m_bLinkLost; }

private:
    void ShowLink(bool answered);
    void ShowStatus(const StarterStatus& status);

    FormSink& m_form;
    const CIgnaraStarterLogic& m_screen;
    int m_nCounter = 0;
    int m_nModulePolls = 0;
    int m_nUnanswered = 0;
    bool m_bLinkLost = false;
    std::vector<DisplayFlag> m_indicators;
    std::vector<DisplayFlag> m_toggles;
};

}  // namespace orvel

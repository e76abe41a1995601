#pragma once
// VarroInputs: the logic of the inputs and outputs screen of the Varro family (ECU type 1).
// It polls the control unit's status, shows every input and output on its lamps and buttons
// (each control changes only on a transition), sends the output commands of the buttons, and in
// offline mode simulates the outputs so the user can try the screen without a unit.
//
// Lives as long as the screen; display-free.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "CommandSender.h"
#include "DisplaySteps.h"
#include "FormSink.h"

namespace orvel {

class VarroInputs {
public:
    // The outputs that offline mode simulates.
    enum Sim {
        SimAux1,
        SimAux2,
        SimAux3,
        SimArmed,
        SimOutput1176,
        SimInterior,
        SimSiren,
        SimLock,
        SimUnlock,
        SimPark,
        SimBrake,
        SimLed,
        SimHeadlights,
        SimWindowLeft,
        SimWindowRight,
        SimCount,
        SimNone = -1
    };

    static constexpr int kWindowButton = 1186;
    static constexpr int kSirenButton = 1179;
    static constexpr int kSirenModeButton = 1171;
    static constexpr int kClearAllButton = 1325;
    static constexpr int kTransmitterLamp = 1652;

    VarroInputs(FormSink& form, CommandSender& sender);

    // Hides what the model does not have, pairs nothing (the view pairs the buttons) and shows
    // every item once in its inactive state. alphaCode: the unit's alpha security code;
    // windowsDisabled: the unit's onboard-window-disable switch.
    void Initialize(const std::string& alphaCode, bool windowsDisabled);
    // One poll: the status query, then the display steps. Only a reply that arrived is shown;
    // after a failed query the controls keep what they show. Returns the query's status word.
    uint32_t Poll();
    // The display steps for the reply data bytes (data[0] is 0x3F; data[2].. are read).
    void Display(const uint8_t* data);
    // A button of the form was pressed. tones: the unit's six siren tone numbers.
    void Press(int buttonId, bool offline, const std::array<uint8_t, 6>& tones);

    bool SimulatedFlag(Sim flag) const { return m_sim[flag]; }
    bool WindowControlEnabled() const { return m_bWindowControl; }

    // The output buttons and the picture each one is paired with.
    static std::vector<ButtonPairing> Pairings();
    // Every button of the form that sends a command.
    static std::vector<int> Buttons();

private:
    bool SimOn(int flag) const { return flag >= 0 && m_sim[flag]; }

    FormSink& m_form;
    CommandSender& m_sender;
    bool m_bAuxModel = false;
    bool m_bWindowControl = false;
    std::array<bool, SimCount> m_sim{};

    // Display state, one per item of the lamp and button tables.
    std::array<DisplayFlag, 13> m_lampFlags{};
    std::array<PulseFilter, 13> m_lampPulses{};
    std::array<TwoLevelSensor, 13> m_lampSensors{};
    std::array<DisplayFlag, 16> m_buttonFlags{};
    std::array<PulseFilter, 16> m_buttonPulses{};
};

}  // namespace orvel

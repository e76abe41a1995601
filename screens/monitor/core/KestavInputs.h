#pragma once
// KestavInputs: the live half of the Kestav screen (ECU types 10 and 118). Four times a second
// it asks the control unit for its status, shows the four inputs on their lamps and the four
// outputs on their buttons (each control changes only on a transition; the brake lights and
// the siren are pulse-filtered, since they flash), and reports the tachometer reading for the
// chart. The buttons send the output commands; their effect shows at the next poll.
//
// Lives as long as the screen; display-free.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "CommandSender.h"
#include "DisplaySteps.h"
#include "FormSink.h"

namespace orvel {

// What one status reply says.
struct KestavStatus {
    enum Bit {
        ImmobilizerInactive,
        Siren,
        BrakeOutput,
        Led,
        Ignition,
        BrakeInput,
        ValetBlank,
        ValetStar,
        Door,
        BitCount
    };
    std::array<bool, BitCount> bits{};
    int tachometer = 0;  // pulses per second, 0..255

    bool operator[](Bit bit) const { return bits[bit]; }
};

// Decodes the data bytes of a status reply (data[0] is 0x3F).
KestavStatus DecodeKestavStatus(const uint8_t* data);

class KestavInputs {
public:
    static constexpr int kTachometerText = 3103;
    static constexpr int kSirenButton = 1831;

    KestavInputs(FormSink& form, CommandSender& sender);

    // Shows every item once in its inactive state.
    void Initialize();
    // One poll: the status query and, when the unit answered it, the display steps. Returns
    // what the unit reported, or nothing when no status reply came (the controls keep what
    // they show).
    std::optional<KestavStatus> Poll();
    void Display(const KestavStatus& status);
    // A button of the form. tones: the unit's six siren tone numbers.
    void Press(int buttonId, const std::array<uint8_t, 6>& tones);

    // The output buttons and the picture each one is paired with.
    static std::vector<ButtonPairing> Pairings();
    // Every button of the form that sends a command.
    static std::vector<int> Buttons();

private:
    FormSink& m_form;
    CommandSender& m_sender;

    std::array<DisplayFlag, 4> m_lampFlags{};
    std::array<PulseFilter, 4> m_lampPulses{};
    std::array<DisplayFlag, 8> m_buttonFlags{};
    std::array<PulseFilter, 8> m_buttonPulses{};
};

}  // namespace orvel

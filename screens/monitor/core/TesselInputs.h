#pragma once
// TesselInputs: the logic of the inputs and outputs screen of the Tessel family (ECU types 3,
// 4, 7, 8, 9 and 20). Type 9 has its own reply layout and shows its lock outputs as lamps;
// the others may report a second source for the lock outputs, and read the armed output
// inverted. The siren caption is held for a second after the siren stops. A failed poll is the
// caller's cue to tell the user that communication was lost.
//
// Lives as long as the screen; display-free.

#include <array>
#include <cstdint>
#include <vector>

#include "CommandSender.h"
#include "DisplaySteps.h"
#include "FormSink.h"

namespace orvel {

struct TesselStatus {
    enum Bit {
        TransmitterActive,
        BatteryLow,
        ImpactWarning,
        Trunk,
        ImpactAlarm,
        ValetBlank,
        Door,
        ValetStar,
        Ignition,
        Sensor,
        DoorPolarity,
        Interior,
        AuxA,
        AuxB,
        Led,
        Siren,
        Armed,
        Park,
        Lock,
        Unlock,
        LockSecond,
        UnlockSecond,
        UnlockAll,
        BitCount
    };
    std::array<bool, BitCount> bits{};
    int remote = 1;  // 1-based
    int button = 1;  // 1-based

    bool operator[](Bit bit) const { return bits[bit]; }
};

// Decodes the data bytes of a status reply (data[0] is 0x3F) with the layout of the ECU type.
// Armed is true when the unit is armed, whichever way the type reports it.
TesselStatus DecodeTesselStatus(int ecuType, const uint8_t* data);

class TesselInputs {
public:
    static constexpr int kSirenButton = 1831;
    static constexpr int kArmedButton = 1821;
    static constexpr int kSirenModeButton = 1824;
    static constexpr int kSirenOffButton = 1872;

    TesselInputs(FormSink& form, CommandSender& sender);

    void Initialize(int ecuType);
    // One poll: the status query and, when it succeeded, the display steps. Returns the
    // query's status word; anything but LINK_OK means the unit did not answer.
    uint32_t Poll();
    void Display(const TesselStatus& status);
    void Press(int buttonId, const std::array<uint8_t, 6>& tones);

    // The output buttons and the picture each one is paired with.
    static std::vector<ButtonPairing> Pairings();
    // Every button of the form that sends a command.
    static std::vector<int> Buttons();

private:
    bool TwoLockSources() const;

    FormSink& m_form;
    CommandSender& m_sender;
    int m_nEcuType = 0;

    std::array<DisplayFlag, 16> m_lampFlags{};
    std::array<TwoLevelSensor, 16> m_lampSensors{};
    std::array<DisplayFlag, 16> m_buttonFlags{};
    std::array<DisplayFlag, 16> m_secondSourceFlags{};
    PulseFilter m_park;
    SirenHold m_siren;
};

}  // namespace orvel

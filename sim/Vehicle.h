#pragma once
// The simulated vehicle: what the control unit and the modules sense (inputs) and drive
// (outputs). One object is shared by every node on the simulated bus, so a change made by one
// node (an engine start by the remote start module, say) shows in the others' reports.
//
// Times are microseconds on the bus clock.

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvel::sim {

// Every bit a unit can report, named once; the status layouts of the families place them.
enum class Signal : uint8_t {
    // outputs
    Aux1,
    Aux2,
    Aux3,
    Armed,
    Disarmed,
    InteriorLight,
    Siren,
    LockPlus,
    UnlockPlus,
    LockMinus,
    UnlockMinus,
    Lock,
    Unlock,
    UnlockAll,
    ParkLightsOut,
    BrakeLightsOut,
    Led,
    Headlights,
    WindowLeft,
    WindowRight,
    HeaterAc,
    Starter,
    IgnitionActive,
    IgnitionEnabled,
    RemoteStarterActive,
    ImmobilizerInactive,
    // inputs
    Ignition,
    Door,
    Hood,
    Trunk,
    BrakeIn,
    ParkLightsIn,
    ValetStar,
    ValetBlank,
    WiperPlus,
    WiperMinus,
    LightSensor,
    FieldAlarm,
    FieldWarning,
    ProxAlarm,
    ProxWarning,
    Tilt,
    AuxSensor,
    ImpactWarning,
    ImpactAlarm,
    Sensor,
    DoorPolarity,
    AutomaticTransmission,
    BatteryLow,
};

// Outputs that commands switch. Pulsed outputs fall back by themselves; flashing ones blink
// while they are on.
enum class Output : uint8_t {
    Aux1,
    Aux2,
    Aux3,
    InteriorLight,
    Siren,
    Lock,
    Unlock,
    UnlockAll,
    ParkLights,
    BrakeLights,
    Led,
    Headlights,
    WindowLeft,
    WindowRight,
    HeaterAc,
    Immobilizer,
    Output36,
    Output3E,
    kCount
};

enum class Tristate : uint8_t { Off, Warning, Alarm };
enum class ValetSwitch : uint8_t { Idle, Star, Blank };
enum class Wiper : uint8_t { Off, Plus, Minus };

struct Vehicle {
    static constexpr uint64_t kPulseUs = 1000000;           // lock and unlock pulses
    static constexpr uint64_t kFlashHalfPeriodUs = 250000;  // park and brake lights flashing
    static constexpr uint64_t kCrankUs = 1500000;           // starter cranks this long
    static constexpr uint8_t kIdleTach = 30;                // pulses per second at idle

    // Alarm system state code as the units report it (0 disarmed, 1 disarmed with ignition,
    // 2..8 armed / alarm / panic / program, 9..10 valet).
    uint8_t stateCode = 0;
    uint8_t threeWay = 0;  // 0..3

    // inputs
    bool ignition = false, door = false, hood = false, trunk = false, brakePedal = false;
    bool parkSwitch = false, lightSensor = false, tilt = false, auxSensor = false;
    bool sensor = false, doorPolarityPlus = false, automatic = true, diesel = false;
    bool backupLights = false, lockPolarityMinus = false;
    ValetSwitch valet = ValetSwitch::Idle;
    Wiper wiper = Wiper::Off;
    Tristate field = Tristate::Off, proximity = Tristate::Off, impact = Tristate::Off;
    uint8_t fieldSignal = 0;        // signal strength seen by the field sensor, 0..32
    uint8_t manualTach = 0;         // tachometer with the engine off (set by hand)
    uint8_t temperatureCount = 21;  // raw thermistor count (15 degrees)
    uint8_t voltageCount = 173;     // raw battery count (about 12.6 V)

    // outputs
    std::array<bool, static_cast<size_t>(Output::kCount)> outputs{};
    std::array<uint64_t, static_cast<size_t>(Output::kCount)> outputSince{};
    std::array<uint64_t, static_cast<size_t>(Output::kCount)> pulseUntil{};

    // built-in or module remote start
    bool remoteStart = false;     // the remote start system is active
    bool ignitionOutput = false;  // ignition driven by the starter
    bool accessory = false, pulse1 = false, pulse2 = false;
    uint64_t crankUntil = 0;  // cranking while now < crankUntil
    bool engineRunning = false;

    // a remote transmitter's button held down
    uint64_t pressUntil = 0;
    uint8_t pressBank = 0;  // remote slot 0..3
    uint8_t pressKind = 0;  // remote kind code (0 five-button, 2 three-button, 4 four-button)
    bool pressBatteryLow = false;
    bool Transmitting(uint64_t nowUs) const { return nowUs < pressUntil; }

    bool Out(Output o) const { return outputs[static_cast<size_t>(o)]; }
    void SetOutput(Output o, bool on, uint64_t nowUs);
    void ToggleOutput(Output o, uint64_t nowUs) { SetOutput(o, !Out(o), nowUs); }
    void PulseOutput(Output o, uint64_t nowUs);
    void ClearOutputs();
    // Is a flashing output lit at this moment?
    bool Lit(Output o, uint64_t nowUs) const;

    bool Armed() const { return stateCode >= 2 && stateCode <= 8; }
    bool Valet() const { return stateCode == 9 || stateCode == 10; }
    void SetArmed(bool armed);
    void SetIgnition(bool on);
    bool Cranking(uint64_t nowUs) const { return nowUs < crankUntil; }
    void StartEngine(uint64_t nowUs);
    void StopEngine();
    // Time-driven changes: pulses ending, cranking ending in a running engine.
    void Advance(uint64_t nowUs);
    uint8_t Tachometer(uint64_t nowUs) const;

    bool Value(Signal s, uint64_t nowUs) const;
};

}  // namespace orvel::sim

/*
 * Keeps the state of the simulated vehicle and turns it into the signals that a status reply
 * reports. Commands change outputs, arming, ignition and engine; Value reads that state back one
 * signal at a time. Pulses and cranking end through Advance, so it has to be called with the
 * current time before signals are read, or a finished pulse still shows as on. All times are
 * microseconds and must come from one clock that doesn't run backwards.
 */
#include "Vehicle.h"

namespace orvel::sim {

void Vehicle::SetOutput(Output o, bool on, uint64_t nowUs) {
    const size_t i = static_cast<size_t>(o);
    // The start time moves only on a real change, so switching on a lamp that is already blinking
    // doesn't restart its rhythm.
    if (outputs[i] != on)
        outputSince[i] = nowUs;
    outputs[i] = on;
    // Zero means no pulse is pending. Clearing it here lets an explicit on or off override a
    // running pulse, which would otherwise switch the output off later.
    pulseUntil[i] = 0;
}

void Vehicle::PulseOutput(Output o, uint64_t nowUs) {
    // Has to come first, because SetOutput clears the pulse end that the next line sets. A second
    // pulse during the first restarts the full duration.
    SetOutput(o, true, nowUs);
    pulseUntil[static_cast<size_t>(o)] = nowUs + kPulseUs;
}

// Drops pending pulses as well. The start times can stay, since the next switch-on is a change and
// sets a new one. Arming and remote start are not touched.
void Vehicle::ClearOutputs() {
    outputs.fill(false);
    pulseUntil.fill(0);
}

bool Vehicle::Lit(Output o, uint64_t nowUs) const {
    if (!Out(o))
        return false;
    // Only the two lamp groups blink; other outputs are steady while on.
    if (o != Output::ParkLights && o != Output::BrakeLights)
        return true;
    const uint64_t since = outputSince[static_cast<size_t>(o)];
    // Even half periods are lit, odd ones dark. Counted from switching on, 0 up to one half period
    // gives 0 and is lit, the next gives 1 and is dark, so a lamp lights immediately. The
    // subtraction is unsigned, so nowUs must not lie before the start.
    return ((nowUs - since) / kFlashHalfPeriodUs) % 2 == 0;
}

// Code 2 is armed; disarming gives 1 with the ignition on and 0 with it off. The previous code is
// overwritten whatever it was.
void Vehicle::SetArmed(bool armed) {
    if (armed) {
        stateCode = 2;
    } else {
        stateCode = ignition ? 1 : 0;
    }
}

void Vehicle::SetIgnition(bool on) {
    ignition = on;
    // Codes 0 and 1 are the disarmed pair and follow the key. An armed vehicle with code 2 is not
    // disarmed by turning the key.
    if (stateCode <= 1)
        stateCode = on ? 1 : 0;
    // Valet has its own pair, 9 with the ignition off and 10 with it on.
    if (Valet())
        stateCode = on ? 10 : 9;
}

// The engine counts as running only once Advance sees the cranking time over. Until then the
// tachometer can show cranking, and a new start begins the cranking time again.
void Vehicle::StartEngine(uint64_t nowUs) {
    remoteStart = true;
    ignitionOutput = true;
    crankUntil = nowUs + kCrankUs;
    engineRunning = false;
}

void Vehicle::StopEngine() {
    remoteStart = false;
    ignitionOutput = false;
    // Without this reset Advance would still handle the end of cranking after the stop. The key's
    // own ignition flag stays as it is.
    crankUntil = 0;
    engineRunning = false;
}

void Vehicle::Advance(uint64_t nowUs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Compared with >=, so a late call still ends the pulse; it then lasts until the first
        // call at or after its end.
        if (pulseUntil[i] != 0 && nowUs >= pulseUntil[i]) {
            outputs[i] = false;
            pulseUntil[i] = 0;
        }
    }
    if (crankUntil != 0 && nowUs >= crankUntil) {
        crankUntil = 0;
        // The engine runs only if the remote start is still in force when cranking ends.
        engineRunning = remoteStart;
    }
}

uint8_t Vehicle::Tachometer(uint64_t nowUs) const {
    // A running engine hides the manual reading, and so does cranking; manualTach shows only when
    // neither applies.
    if (engineRunning)
        return kIdleTach;
    if (Cranking(nowUs))
        return 4;
    return manualTach;
}

bool Vehicle::Value(Signal s, uint64_t nowUs) const {
    const bool lock = Out(Output::Lock);
    const bool unlock = Out(Output::Unlock);
    switch (s) {
        case Signal::Aux1:
            return Out(Output::Aux1);
        case Signal::Aux2:
            return Out(Output::Aux2);
        case Signal::Aux3:
            return Out(Output::Aux3);
        case Signal::Armed:
            return Armed();
        case Signal::Disarmed:
            return !Armed();
        case Signal::InteriorLight:
            return Out(Output::InteriorLight);
        case Signal::Siren:
            return Out(Output::Siren);
        case Signal::Lock:
            return lock;
        case Signal::Unlock:
            return unlock;
        case Signal::LockPlus:
            // The polarity decides which of the two lock signals follows the output, so at most
            // one of the plus and minus pair is on. Unlock works the same way.
            return lock && !lockPolarityMinus;
        case Signal::UnlockPlus:
            return unlock && !lockPolarityMinus;
        case Signal::LockMinus:
            return lock && lockPolarityMinus;
        case Signal::UnlockMinus:
            return unlock && lockPolarityMinus;
        case Signal::UnlockAll:
            return Out(Output::UnlockAll);
        case Signal::ParkLightsOut:
            return Lit(Output::ParkLights, nowUs);
        case Signal::BrakeLightsOut:
            return Lit(Output::BrakeLights, nowUs);
        case Signal::Led:
            return Out(Output::Led);
        case Signal::Headlights:
            return Out(Output::Headlights);
        case Signal::WindowLeft:
            return Out(Output::WindowLeft);
        case Signal::WindowRight:
            return Out(Output::WindowRight);
        case Signal::HeaterAc:
            return Out(Output::HeaterAc);
        case Signal::Starter:
            return Cranking(nowUs);
        case Signal::IgnitionActive:
            // The heater output counts as active ignition even without a remote start.
            return ignitionOutput || Out(Output::HeaterAc);
        case Signal::IgnitionEnabled:
            return true;
        case Signal::RemoteStarterActive:
            return remoteStart;
        case Signal::ImmobilizerInactive:
            return !Out(Output::Immobilizer);
        case Signal::Ignition:
            // True for the key as well as for a remote start, so this signal alone doesn't tell
            // them apart.
            return ignition || ignitionOutput;
        case Signal::Door:
            return door;
        case Signal::Hood:
            return hood;
        case Signal::Trunk:
            return trunk;
        case Signal::BrakeIn:
            // The brake input also sees the lamp voltage, so it blinks along when the unit flashes
            // the brake lights with the pedal up. The parking light input does the same.
            return brakePedal || Lit(Output::BrakeLights, nowUs);
        case Signal::ParkLightsIn:
            return parkSwitch || Lit(Output::ParkLights, nowUs);
        case Signal::ValetStar:
            return valet == ValetSwitch::Star;
        case Signal::ValetBlank:
            return valet == ValetSwitch::Blank;
        case Signal::WiperPlus:
            return wiper == Wiper::Plus;
        case Signal::WiperMinus:
            return wiper == Wiper::Minus;
        case Signal::LightSensor:
            return lightSensor;
        case Signal::FieldAlarm:
            return field == Tristate::Alarm;
        case Signal::FieldWarning:
            return field == Tristate::Warning;
        case Signal::ProxAlarm:
            return proximity == Tristate::Alarm;
        case Signal::ProxWarning:
            return proximity == Tristate::Warning;
        case Signal::Tilt:
            return tilt;
        case Signal::AuxSensor:
            return auxSensor;
        case Signal::ImpactWarning:
            return impact == Tristate::Warning;
        case Signal::ImpactAlarm:
            return impact == Tristate::Alarm;
        case Signal::Sensor:
            return sensor;
        case Signal::DoorPolarity:
            return doorPolarityPlus;
        case Signal::AutomaticTransmission:
            return automatic;
        case Signal::BatteryLow:
            return Transmitting(nowUs) && pressBatteryLow;
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // when a new signal lacks a case.
    return false;
}

}  // namespace orvel::sim

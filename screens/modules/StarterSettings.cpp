/*
 * Holds the values behind the starter settings: slider positions and texts for voltage and
 * temperature, the shutdown and interval timing, and the voltage calibration. The caller fills the
 * setting members before Open, which saves them for Cancel and derives positions and texts from
 * them. Slider moves go the other way, from position to count to text. Timing changes are made on
 * a StarterTiming copy that is then taken back whole. Voltage texts are scaled by Factor, so they
 * depend on the calibration word in memory.
 */
#include "StarterSettings.h"

#include <algorithm>
#include <cstdio>

#include "EEPROMClass.h"
#include "LinkPacket.h"
#include "UnitLink.h"

namespace orvel {

namespace {

std::string OneDecimal(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

}  // namespace

uint16_t CStarterSettingsLogic::CalibrationWord() const {
    const uint16_t* word = m_pEEPROM ? m_pEEPROM->GetWordPtr(1, false) : nullptr;
    return word ? *word : 0;
}

bool CStarterSettingsLogic::IsCalibrated() const {
    // Both 0 and 0xFFFF mean that there is no calibration; a missing memory object or word also
    // ends up here as 0.
    const uint16_t word = CalibrationWord();
    return word != 0 && word != 0xFFFF;
}

float CStarterSettingsLogic::Factor() const {
    // The word holds thousandths: 1050 gives a factor of 1.05. Uncalibrated volts are shown
    // unscaled.
    return IsCalibrated() ? static_cast<float>(CalibrationWord()) / 1000.0f : 1.0f;
}

void CStarterSettingsLogic::Open() {
    // The initializers follow the member order of m_saved. The copy is taken before the timing is
    // bounded below, so Cancel brings back the values exactly as they came in.
    m_saved = {m_nInterval,         m_nVoltageCount, m_nTemperatureCount,
               m_nTemperatureCheck, m_nShutdown,     m_nVoltageCheck};
    m_bEntryShowing = false;

    if (IsCalibrated())
        ShowVoltage();
    else
        m_strVoltage = kNoCalibration;
    m_bVoltageSliderEnabled = m_nVoltageCheck == 0;
    // A count outside the slider's range moves only the position to the nearest end; the count
    // itself stays until the slider is moved.
    m_nVoltagePosition = std::clamp(m_nVoltageCount - kVoltageBaseCount, 0, kVoltageSteps);

    m_bTemperatureSliderEnabled = m_nTemperatureCheck == 0;
    m_table.SetUnits(m_nUnits);
    m_nTemperaturePosition = m_table.IndexOfRaw(m_nTemperatureCount);
    ShowTemperature();

    // Bounded as one set, then all four fields are written back together.
    StarterTiming timing = Timing();
    timing.Bound();
    TakeTiming(timing);
}

void CStarterSettingsLogic::Cancel() {
    m_nInterval = m_saved.interval;
    m_nVoltageCount = m_saved.voltageCount;
    m_nTemperatureCount = m_saved.temperatureCount;
    m_nTemperatureCheck = m_saved.temperatureCheck;
    m_nShutdown = m_saved.shutdown;
    m_nVoltageCheck = m_saved.voltageCheck;
}

StarterTiming CStarterSettingsLogic::Timing() const {
    return StarterTiming{m_nShutdown, m_nInterval, m_nHours, m_nMinutes};
}

void CStarterSettingsLogic::TakeTiming(const StarterTiming& timing) {
    m_nShutdown = timing.shutdown;
    m_nInterval = timing.interval;
    m_nHours = timing.hours;
    m_nMinutes = timing.minutes;
}

void CStarterSettingsLogic::ShowVoltage() {
    m_strVoltage = OneDecimal(m_scale.VoltsForCount(m_nVoltageCount) * Factor());
}

void CStarterSettingsLogic::ShowTemperature() {
    m_strTemperature = std::to_string(m_table.Temperature(m_nTemperaturePosition));
}

void CStarterSettingsLogic::SetVoltageCheck(int choice) {
    m_nVoltageCheck = choice;
    m_bVoltageSliderEnabled = choice == 0;
}

void CStarterSettingsLogic::SetTemperatureCheck(int choice) {
    m_nTemperatureCheck = choice;
    m_bTemperatureSliderEnabled = choice == 0;
}

void CStarterSettingsLogic::SetUnits(int units) {
    m_nUnits = units;
    // The table needs the new units before the text is made again. Position and raw count stay, so
    // only the displayed number changes.
    m_table.SetUnits(units);
    ShowTemperature();
}

void CStarterSettingsLogic::SetTemperaturePosition(int position) {
    m_nTemperaturePosition = std::clamp(position, 0, kTemperatureSteps);
    m_nTemperatureCount = m_table.RawCount(m_nTemperaturePosition);
    ShowTemperature();
}

void CStarterSettingsLogic::SetVoltagePosition(int position) {
    m_nVoltagePosition = std::clamp(position, 0, kVoltageSteps);
    // The count is built from the clamped position, so it stays within kVoltageSteps above the
    // base count.
    m_nVoltageCount = kVoltageBaseCount + m_nVoltagePosition;
    ShowVoltage();
}

void CStarterSettingsLogic::StepShutdown(int step) {
    StarterTiming timing = Timing();
    timing.StepShutdown(step);
    TakeTiming(timing);
}

void CStarterSettingsLogic::StepInterval(int step, bool hoursFocused) {
    StarterTiming timing = Timing();
    timing.StepInterval(step, hoursFocused);
    TakeTiming(timing);
}

CStarterSettingsLogic::Calibration CStarterSettingsLogic::PressCalibrate() {
    // The first press only opens the entry for the measured voltage; the next one calibrates with
    // it. After NoReading the entry stays open, so another press tries again.
    if (!m_bEntryShowing) {
        m_bEntryShowing = true;
        return Calibration::EntryShown;
    }
    return Calibrate();
}

CStarterSettingsLogic::Calibration CStarterSettingsLogic::Calibrate() {
    // Stays 0 without a link or when the command fails, and is passed on as the missing reading.
    int raw = 0;
    if (m_pLink != nullptr) {
        const uint8_t query[] = {OP_QUERY, 0x11};
        CLinkPacket request(NODE_CONTROL_UNIT, NODE_PROGRAM, query, sizeof query, 1);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        if (m_pLink->SendCommand(request, reply, 500) == LINK_OK)
            raw = reply.GetFrame()[6];
    }
    // Without a reading (or with an impossible factor) the old calibration stays.
    const std::optional<VoltageCalibration> calibration = m_scale.Calibrate(m_fTypedVoltage, raw);
    if (!calibration)
        return Calibration::NoReading;
    // Written before ShowVoltage, because Factor takes the word from memory again. Without a
    // memory object there is nothing to write and the result counts as Done.
    const bool written = m_pEEPROM == nullptr || m_pEEPROM->SetWord(1, calibration->word);
    // Sets the count to what the slider shows, which matters when Open had to clamp the position.
    m_nVoltageCount = kVoltageBaseCount + m_nVoltagePosition;
    ShowVoltage();
    m_bVoltageSliderEnabled = true;
    m_bEntryShowing = false;
    return written ? Calibration::Done : Calibration::NotWritten;
}

}  // namespace orvel

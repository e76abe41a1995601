/*
 * Turns the module's memory image into form values and turns edits back into image words. Enter
 * copies the image into m_awWords and derives the texts, slider positions and enabled flags from
 * it. The setters bring a value into range, store it in m_awWords, refresh what depends on it and
 * call Changed(); SetUnits affects the display alone. Edits stay in m_awWords until ProgramUnit
 * sends them to the module and copies three of the choices into the control unit. Enter has to run
 * first, because ProgramUnit refuses to write until m_bImageRead is set there.
 */
#include "IgnaraStarter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "EEPROMClass.h"

namespace orvel {

namespace {

// The format must take exactly one double. Text longer than 31 characters is cut by snprintf, not
// written past the buffer.
std::string Format(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// Either pointer may be null, and the methods test them before use. The sender, clock and message
// box are held by reference and must outlive this object.
CIgnaraStarterLogic::CIgnaraStarterLogic(CBaseEEPROMClass* module, CBaseEEPROMClass* unit,
                                         CommandSender& sender, Clock& clock,
                                         MessageBoxSeam& messages, bool offline)
    : m_pModule(module),
      m_pUnit(unit),
      m_sender(sender),
      m_clock(clock),
      m_messages(messages),
      m_bOffline(offline) {}

bool CIgnaraStarterLogic::UploadModule() {
    return m_pModule != nullptr && m_pModule->Upload();
}

void CIgnaraStarterLogic::Enter() {
    m_table.SetUnits(m_nUnits);
    SendStarterCommand(m_sender, StarterCommand::KeepAlive);

    const bool read = UploadModule();
    // The copy happens even after a failed upload, so the form shows whatever the image object
    // holds. With a null image the working words stay as they were.
    if (const uint16_t* image = m_pModule ? m_pModule->GetWordPtr(0, false) : nullptr)
        std::copy(image, image + StarterImage::kWorkingWords, m_awWords.begin());
    // Offline there is no module to read; the image is what the program holds.
    m_bImageRead = read || m_bOffline;
    // Only words 0 to 6 are tested; 0xFFFF in one of the later words raises no warning.
    const bool badWord = std::any_of(m_awWords.begin(), m_awWords.begin() + 7,
                                     [](uint16_t word) { return word == 0xFFFF; });
    if (badWord || !m_bImageRead)
        m_messages.Show(kBadRead, MbIcon::Exclamation);

    // An uncalibrated module reads with the plain scale, as the control unit's own starter does.
    const uint16_t calibration = StarterImage::Get(Words(), StarterImage::kCalibration);
    // The word holds thousandths: 1050 gives a scale of 1.05. It must be set before ShowVoltage
    // below, which multiplies by it.
    m_fScale = !m_bOffline && StarterImage::IsCalibrated(calibration)
                   ? static_cast<float>(calibration) / 1000.0f
                   : 1.0f;

    // The slider works in table positions and the image in raw counts, so the count is looked up
    // first and the text is then made from the position.
    m_nTemperaturePosition =
        m_table.IndexOfRaw(StarterImage::Get(Words(), StarterImage::kTemperatureThreshold));
    ShowTemperature();
    // The image stores 1 for an enabled check while the form's choice 0 means enabled, so the
    // value is inverted here and again in SetTemperatureCheck.
    m_nTemperatureCheck = StarterImage::Get(Words(), StarterImage::kTemperatureCheck) ? 0 : 1;
    m_bTemperatureSliderEnabled = m_nTemperatureCheck == 0;

    const int voltageCount = StarterImage::Get(Words(), StarterImage::kVoltageThreshold);
    // Slider positions 0 to 40 stand for counts 137 to 177: count 150 gives 13, and count 130 is
    // held at 0. The text is made from the unclamped count, so it still shows the module's own
    // threshold when the slider can't reach it.
    m_nVoltagePosition = std::clamp(voltageCount - kVoltageBaseCount, 0, kVoltageSteps);
    ShowVoltage(voltageCount);
    m_nVoltageCheck = StarterImage::Get(Words(), StarterImage::kVoltageCheck) ? 0 : 1;
    m_bVoltageSliderEnabled = m_nVoltageCheck == 0;
    // Has to follow ShowVoltage and the check above, because it replaces the text and the slider
    // state they have just set.
    if (!StarterImage::IsCalibrated(calibration)) {
        m_strVoltage = kNoCalibration;
        m_bVoltageSliderEnabled = false;
    }

    // The image counts in hundredths of a second: 30 gives 0.30 s.
    const double seconds = StarterImage::Get(Words(), StarterImage::kTiming) * 10 / 1000.0;
    m_strTiming = Format("%.2f", seconds);
    // The small addend keeps truncation from losing a step: 0.3 / 0.05 comes out just under 6 in
    // floating point and would give 5. A value between steps rounds down, so 33 shows as 0.33 with
    // the slider at 6.
    m_nTimingPosition =
        std::clamp(static_cast<int>(std::trunc(seconds / 0.05 + 0.00001)), kTimingLow, kTimingHigh);

    m_nEngineTypeIndex = StarterImage::Get(Words(), StarterImage::kEngineTypeOption);
    // The clamp applies to the form value alone. The image keeps the number it was read with until
    // StepEngineTypeValue stores a new one.
    m_nEngineTypeValue = std::clamp<int>(StarterImage::Get(Words(), StarterImage::kEngineTypeValue),
                                         kEngineTypeLow, kEngineTypeHigh);
    m_bEngineTypeValueEnabled = m_nEngineTypeIndex != 0;

    m_nDetection = StarterImage::Get(Words(), StarterImage::kEngineDetection);
    ShowDetection();
    m_nPulseFactor = std::clamp<int>(StarterImage::Get(Words(), StarterImage::kPulseFactor),
                                     kPulseFactorLow, kPulseFactorHigh);
    // Needs the pulse factor set just above, since the speed is computed from it and the learned
    // period.
    ShowSpeed();

    m_timing.shutdown = std::clamp<int>(StarterImage::Get(Words(), StarterImage::kShutdown),
                                        StarterTiming::kShutdownLow, StarterTiming::kShutdownHigh);
    m_timing.interval = StarterImage::Get(Words(), StarterImage::kInterval);
    // Bound works on the shutdown and interval together, so both are loaded first. The interval
    // that results goes back into the image at once, without marking the screen changed.
    m_timing.Bound();
    StarterImage::Set(Words(), StarterImage::kInterval, static_cast<unsigned>(m_timing.interval));

    m_nVersion4Option = StarterImage::Get(Words(), StarterImage::kVersion4Option);
    m_nFurtherOption = StarterImage::Get(Words(), StarterImage::kFurtherOption);

    ShowVersion();

    m_clock.SleepMs(kEntryPauseMs);
    SendStarterCommand(m_sender, StarterCommand::ScreenEntry);
    // Opening the screen starts with no pending edits, whatever an earlier use left in the flag.
    m_bChanged = false;
}

// Builds the title from byte 5 of the reply: the low seven bits are the version number and the top
// bit adds "EV". A reply byte of 0x84 gives " (V4EV)" and 0x04 gives " (V4)".
void CIgnaraStarterLogic::ShowVersion() {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint32_t status = SendStarterCommand(m_sender, StarterCommand::VersionQuery, reply);
    const uint8_t version = FrameByte(reply, 5);
    m_strTitle = kTitle;
    // A module that did not answer has no version to show.
    const bool answered =
        status == LINK_OK && CLinkPacket::FrameLengthFromHeader(FrameByte(reply, 0)) >= 7;
    if (!m_bOffline && answered) {
        m_strTitle += " (V" + std::to_string(version & 0x7F);
        if (version & 0x80)
            m_strTitle += "EV";
        m_strTitle += ")";
    }
    // The byte is compared as a signed number, so one with the top bit set is negative and hides
    // the option: 0x04 shows it, 0x84 (-124) does not. Offline the visibility stays as it was.
    if (!m_bOffline)
        m_bVersion4Visible = static_cast<int8_t>(version) >= 4;
}

void CIgnaraStarterLogic::Leave() {
    SendStarterCommand(m_sender, StarterCommand::ClearAllOutputs);
    SendStarterCommand(m_sender, StarterCommand::ScreenExit);
}

// ---------------------------------------------------------------------------------- showing

void CIgnaraStarterLogic::ShowTemperature() {
    m_strTemperature = std::to_string(m_table.Temperature(m_nTemperaturePosition));
}

// Takes a raw count, not a slider position, so that Enter can show a threshold outside the
// slider's range.
void CIgnaraStarterLogic::ShowVoltage(int count) {
    m_strVoltage = Format("%.1f", static_cast<double>(m_scale.VoltsForCount(count) * m_fScale));
}

// Used after a slider move, when the position is exact. Enter formats the stored time itself,
// because that may lie between two steps.
void CIgnaraStarterLogic::ShowTiming() {
    m_strTiming = Format("%.2f", m_nTimingPosition * 0.05);
}

// Call it after a change to either input: the learned period in the working words or the pulse
// factor.
void CIgnaraStarterLogic::ShowSpeed() {
    m_strSpeed = std::to_string(
        EngineSpeed(StarterImage::Get(Words(), StarterImage::kLearnedPeriod), m_nPulseFactor));
}

void CIgnaraStarterLogic::ShowDetection() {
    m_strLearnCaption = m_nDetection == 0 ? kLearnRpm : kSetEngineType;
    m_bSpeedControlsEnabled = m_nDetection == 0;
}

// ---------------------------------------------------------------------------------- editing

bool CIgnaraStarterLogic::TakeChanged() {
    // Reading clears the flag, so a caller that gets true has to remember it; the next call
    // returns false unless another edit came in between.
    const bool changed = m_bChanged;
    m_bChanged = false;
    return changed;
}

// Any nonzero index, even -1, is stored as 1. ProgramUnit later copies this choice into the
// control unit's engine-type field.
void CIgnaraStarterLogic::SetEngineTypeOption(int index) {
    m_nEngineTypeIndex = index != 0 ? 1 : 0;
    StarterImage::Set(Words(), StarterImage::kEngineTypeOption,
                      static_cast<unsigned>(m_nEngineTypeIndex));
    m_bEngineTypeValueEnabled = m_nEngineTypeIndex != 0;
    Changed();
}

void CIgnaraStarterLogic::StepEngineTypeValue(int step) {
    // A step past either end stays at the limit, such as 25 + 1 giving 25, and still counts as a
    // change.
    m_nEngineTypeValue = std::clamp(m_nEngineTypeValue + step, kEngineTypeLow, kEngineTypeHigh);
    StarterImage::Set(Words(), StarterImage::kEngineTypeValue,
                      static_cast<unsigned>(m_nEngineTypeValue));
    Changed();
}

void CIgnaraStarterLogic::SetVoltageCheck(int choice) {
    m_nVoltageCheck = choice != 0 ? 1 : 0;
    // The stored value is the inverse of the choice: choice 1 (disabled) writes 0.
    StarterImage::Set(Words(), StarterImage::kVoltageCheck, m_nVoltageCheck == 0 ? 1 : 0);
    m_bVoltageSliderEnabled = m_nVoltageCheck == 0;
    Changed();
}

void CIgnaraStarterLogic::SetTemperatureCheck(int choice) {
    m_nTemperatureCheck = choice != 0 ? 1 : 0;
    // Inverted in the same way as the voltage check, to match how Enter reads it.
    StarterImage::Set(Words(), StarterImage::kTemperatureCheck, m_nTemperatureCheck == 0 ? 1 : 0);
    m_bTemperatureSliderEnabled = m_nTemperatureCheck == 0;
    Changed();
}

void CIgnaraStarterLogic::SetDetection(int choice) {
    m_nDetection = choice != 0 ? 1 : 0;
    StarterImage::Set(Words(), StarterImage::kEngineDetection, static_cast<unsigned>(m_nDetection));
    // Switching the method also changes the learn button's caption and whether the speed controls
    // are enabled.
    ShowDetection();
    Changed();
}

void CIgnaraStarterLogic::SetVersion4Option(int choice) {
    m_nVersion4Option = choice != 0 ? 1 : 0;
    StarterImage::Set(Words(), StarterImage::kVersion4Option,
                      static_cast<unsigned>(m_nVersion4Option));
    Changed();
}

void CIgnaraStarterLogic::SetFurtherOption(int choice) {
    m_nFurtherOption = choice != 0 ? 1 : 0;
    StarterImage::Set(Words(), StarterImage::kFurtherOption,
                      static_cast<unsigned>(m_nFurtherOption));
    Changed();
}

void CIgnaraStarterLogic::SetUnits(int units) {
    // Any value other than Fahrenheit falls back to Celsius. The slider position is kept and its
    // text is made again in the new unit, so the image needs no update.
    m_nUnits = units == CTemperatureTable::kFahrenheit ? units : CTemperatureTable::kCelsius;
    m_table.SetUnits(m_nUnits);
    ShowTemperature();
}

void CIgnaraStarterLogic::SetTemperaturePosition(int position) {
    m_nTemperaturePosition = std::clamp(position, 0, kTemperatureSteps);
    // The image receives the table's raw count for this position, not the degrees on display.
    StarterImage::Set(Words(), StarterImage::kTemperatureThreshold,
                      static_cast<unsigned>(m_table.RawCount(m_nTemperaturePosition)));
    ShowTemperature();
    Changed();
}

void CIgnaraStarterLogic::SetVoltagePosition(int position) {
    m_nVoltagePosition = std::clamp(position, 0, kVoltageSteps);
    // Reverses the mapping in Enter: position 13 stores 137 + 13 = 150.
    const int count = kVoltageBaseCount + m_nVoltagePosition;
    StarterImage::Set(Words(), StarterImage::kVoltageThreshold, static_cast<unsigned>(count));
    ShowVoltage(count);
    Changed();
}

void CIgnaraStarterLogic::SetTimingPosition(int position) {
    m_nTimingPosition = std::clamp(position, kTimingLow, kTimingHigh);
    ShowTiming();
    // One step is 0.05 s, which is five of the image's hundredths: position 6 stores 30. The
    // limits 2 and 50 store 10 and 250.
    StarterImage::Set(Words(), StarterImage::kTiming, static_cast<unsigned>(m_nTimingPosition * 5));
    Changed();
}

void CIgnaraStarterLogic::StepPulseFactor(int step) {
    m_nPulseFactor = std::clamp(m_nPulseFactor + step, kPulseFactorLow, kPulseFactorHigh);
    StarterImage::Set(Words(), StarterImage::kPulseFactor, static_cast<unsigned>(m_nPulseFactor));
    ShowSpeed();
    Changed();
}

void CIgnaraStarterLogic::StepShutdown(int step) {
    m_timing.StepShutdown(step);
    StarterImage::Set(Words(), StarterImage::kShutdown, static_cast<unsigned>(m_timing.shutdown));
    // Both fields are stored, so the image matches m_timing whatever the shutdown step did to the
    // interval.
    StarterImage::Set(Words(), StarterImage::kInterval, static_cast<unsigned>(m_timing.interval));
    Changed();
}

void CIgnaraStarterLogic::StepInterval(int step, bool hoursFocused) {
    // A refused step leaves the image and the changed flag alone.
    if (!m_timing.StepInterval(step, hoursFocused))
        return;
    StarterImage::Set(Words(), StarterImage::kInterval, static_cast<unsigned>(m_timing.interval));
    Changed();
}

// ------------------------------------------------------------------- learning, calibrating

void CIgnaraStarterLogic::Learn() {
    // The index is -1 until Enter has run; it is raised to 0 so that it fits the unsigned command
    // argument.
    const uint8_t index = static_cast<uint8_t>(std::max(0, m_nEngineTypeIndex));
    const uint32_t learned = SendStarterCommand(m_sender, StarterCommand::Learn, index);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    // The outcome of learning comes from this separate status query, so both sends have to succeed
    // before the result is used.
    const uint32_t status = SendStarterCommand(m_sender, StarterCommand::StatusQuery, reply);
    // Without an answer there is no result to show: "nocode" would be a wrong one.
    if (learned != LINK_OK || status != LINK_OK) {
        m_messages.Show(kNoAnswer, MbIcon::Exclamation);
        return;
    }
    const int result = LearnResultOf(reply);
    // With engine-type detection the command has done its work by now, and no learn result is
    // shown.
    if (m_nDetection != 0)
        return;
    switch (result) {
        case StarterStatus::kNoCode:
            m_strLearnResult = kNoCode;
            break;
        case StarterStatus::kFail:
            m_strLearnResult = kFail;
            m_learnColour = LearnColour::Red;
            break;
        case StarterStatus::kPass: {
            m_strLearnResult = kPass;
            m_learnColour = LearnColour::Green;
            // The learned values are in the module's memory, so its image has to be read again
            // before they can be shown.
            if (!UploadModule() && !m_bOffline)
                m_messages.Show(kBadRead, MbIcon::Exclamation);
            const uint16_t* image = m_pModule ? m_pModule->GetWordPtr(0, false) : nullptr;
            if (image != nullptr) {
                // Only the words that hold the two learned fields are taken over. Copying the
                // whole image would discard edits that have not been programmed yet.
                for (StarterField field :
                     {StarterImage::kLearnedPeriod, StarterImage::kLearnedReport})
                    m_awWords[static_cast<size_t>(field.word)] = image[field.word];
            }
            ShowSpeed();
            break;
        }
        default:
            break;
    }
}

CIgnaraStarterLogic::Calibration CIgnaraStarterLogic::PressCalibrate() {
    // The flag stays set when a calibration fails, so the next press tries again without another
    // entry step.
    if (!m_bEntryShowing) {
        m_bEntryShowing = true;
        return Calibration::EntryShown;
    }
    return Calibrate();
}

CIgnaraStarterLogic::Calibration CIgnaraStarterLogic::Calibrate() {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    std::optional<StarterStatus> status;
    if (SendStarterCommand(m_sender, StarterCommand::StatusQuery, reply) == LINK_OK)
        status = DecodeStarterStatus(reply);
    // A failed send, a reply that can't be decoded and a reading the scale rejects all end up as
    // an empty value, and return below before any state changes.
    const std::optional<VoltageCalibration> calibration =
        status ? m_scale.Calibrate(m_fTypedVoltage, status->voltageCount) : std::nullopt;
    if (!calibration) {
        m_messages.Show(kNoReading, MbIcon::Exclamation);
        return Calibration::NoReading;
    }
    m_fScale = calibration->scale;
    // Shows the slider's threshold under the new scale, not the battery reading. It also replaces
    // the "nocal" text.
    ShowVoltage(kVoltageBaseCount + m_nVoltagePosition);
    StarterImage::Set(Words(), StarterImage::kCalibration, calibration->word);
    m_bEntryShowing = false;
    m_bVoltageSliderEnabled = true;
    // The new factor reaches the module with the next programming; closing before that asks.
    Changed();
    return Calibration::Done;
}

// ------------------------------------------------------------------------------ programming

bool CIgnaraStarterLogic::ProgramUnit() {
    if (m_pModule == nullptr || !m_bImageRead)
        return false;
    std::array<uint16_t, StarterImage::kWords> words{};
    // Words beyond the working copies go out as zero, except the one at kKeptWord, which is taken
    // from the module's image, or is zero when that is not available.
    std::copy(m_awWords.begin(), m_awWords.end(), words.begin());
    const uint16_t* kept = m_pModule->GetWordPtr(StarterImage::kKeptWord, false);
    words[StarterImage::kKeptWord] = kept ? *kept : 0;
    bool ok = m_pModule->WriteRange(0, words.data(), StarterImage::kWords);
    m_clock.SleepMs(kModulePauseMs);

    // The control unit is written even when the module write failed; ok carries the failure to the
    // end. Without a unit this block is skipped but the pauses below still run.
    if (m_pUnit != nullptr) {
        const CLayoutRecord& layout = m_pUnit->Layout();
        const FlagField& engineType = layout.EngineType;
        if (engineType.defined) {
            if (const uint16_t* word = m_pUnit->GetWordPtr(engineType.word, false)) {
                // The word is read, changed and written back so that bits outside the mask
                // survive: 0x00F0 with mask 0x0001 becomes 0x00F1 for index 1. An index other than
                // 0 or 1 leaves the bit as it is.
                uint16_t value = *word;
                if (m_nEngineTypeIndex == 1)
                    value |= engineType.mask;
                else if (m_nEngineTypeIndex == 0)
                    value &= static_cast<uint16_t>(~engineType.mask);
                // SetWord stands on the left of && so that it runs even when ok is already false.
                ok = m_pUnit->SetWord(engineType.word, value) && ok;
            }
        }
        const ChoiceField& checks = layout.StarterChecks;
        if (checks.defined) {
            if (const uint16_t* word = m_pUnit->GetWordPtr(checks.word, false)) {
                uint16_t value = *word;
                // A set bit here means the check is off, the opposite of the module's image. Both
                // bits are changed in one value and written once: with masks 0x10 for voltage and
                // 0x20 for temperature, voltage off and temperature on turn 0x20 into 0x10.
                auto apply = [&value](bool off, uint16_t mask) {
                    value = off ? static_cast<uint16_t>(value | mask)
                                : static_cast<uint16_t>(value & ~mask);
                };
                apply(m_nVoltageCheck == 1, checks.a);
                apply(m_nTemperatureCheck == 1, checks.b);
                ok = m_pUnit->SetWord(checks.word, value) && ok;
            }
        }
    }
    m_clock.SleepMs(kUnitPauseMs);
    m_clock.SleepMs(kSettlePauseMs);
    return ok;
}

}  // namespace orvel

/*
 * Polls the module on a timer and paints the reply on the dialog, driven by constant tables that
 * tie a control to its status bit, texts and command. Tick sends the query, ShowLink judges
 * whether the module still answers, and ShowStatus paints a decoded reply. Press only sends a
 * command; the button's new look waits for a later status. Open must run before the first Tick, so
 * that the remembered states in m_indicators and m_toggles agree with what the form shows.
 */
#include "StarterIo.h"

#include <cstdio>
#include <string>

namespace orvel {

namespace {

using Input = StarterStatus::Input;
using Output = StarterStatus::Output;
using C = CStarterIoLogic;

// The indicators, by their input bit. "Manual Trans Mode" changes its text only.
struct IndicatorRow {
    int id;
    Input bit;
    const char* onText;
    const char* offText;
    // False for a row that has text but no lamp; Open and ShowStatus then leave out SetLamp.
    bool lamp;
};
// clang-format off
constexpr IndicatorRow kIndicators[] = {
    {C::kVoltageLamp,       StarterStatus::kVoltageLow,         "Voltage < thresh",  "Voltage OK",        true},
    {C::kTemperatureLamp,   StarterStatus::kTemperatureLow,     "Temp < thres",      "Temperature OK",    true},
    {C::kEngineLamp,        StarterStatus::kEngineRunning,      "Engine Running",    "Engine Off",        true},
    {C::kDieselLamp,        StarterStatus::kDieselBulb,         "Diesel Bulb On",    "Diesel Bulb Off",   true},
    {C::kHoodLamp,          StarterStatus::kHoodOpen,           "Hood Open",         "Hood Closed",       true},
    {C::kTransmissionLamp,  StarterStatus::kManualTransmission, "Manual Trans Mode", "Auto Trans Mode",   false},
    {C::kBrakeLamp,         StarterStatus::kBrakeLights,        "Brake Lights ON",   "Brake Lights OFF",  true},
    {C::kBackupLamp,        StarterStatus::kBackupLights,       "Backup Lights ON",  "Backup Lights OFF", true},
};

// The toggle buttons, by their output bit, and the command each one sends.
struct ToggleRow {
    int id;
    Output bit;
    // The texts name what the next press will do, so the text for an output that is on offers to
    // turn it off.
    const char* onText;
    const char* offText;
    StarterCommand command;
};
// The row order matters only in that m_toggles uses the same index; Press looks rows up by id.
constexpr ToggleRow kToggles[] = {
    {C::kSrsButton,       StarterStatus::kSrs,         "Deactivate SRS",     "Activate SRS",     StarterCommand::ToggleSrs},
    {C::kIgnitionButton,  StarterStatus::kIgnition,    "Turn Ignition Off",  "Turn Ignition On", StarterCommand::ToggleIgnition},
    {C::kStartButton,     StarterStatus::kStartEngine, "Stop Engine",        "Start Engine",     StarterCommand::StartEngine},
    {C::kAccessoryButton, StarterStatus::kAccessory,   "Turn Acc Off",       "Turn Acc On",      StarterCommand::ToggleAccessory},
    {C::kPulse1Button,    StarterStatus::kPulse1,      "Deactivate Pulse 1", "Activate Pulse 1", StarterCommand::TogglePulse1},
    {C::kPulse2Button,    StarterStatus::kPulse2,      "Deactivate Pulse 2", "Activate Pulse 2", StarterCommand::TogglePulse2},
};

// The buttons that send the same command whatever the module's state.
struct CommandButtonRow {
    int id;
    StarterCommand command;
};
constexpr CommandButtonRow kCommandButtons[] = {
    {C::kPulseStarterButton,   StarterCommand::PulseStarter},
    {C::kReadThresholdsButton, StarterCommand::ReadThresholds},
    {C::kClearAllButton,       StarterCommand::ClearAllOutputs},
};

// The two-state buttons and their pictures.
constexpr ButtonPairing kTwoStateButtons[] = {
    {C::kSrsButton,          C::kSrsPicture},
    {C::kStartButton,        0},
    {C::kPulseStarterButton, 0},
    {C::kIgnitionButton,     C::kIgnitionPicture},
    {C::kAccessoryButton,    C::kAccessoryPicture},
    {C::kPulse1Button,       0},
    {C::kPulse2Button,       0},
    {C::kReadThresholdsButton, 0},
};
// clang-format on

// Disabled while SRS is on.
constexpr int kSrsLocked[] = {C::kAccessoryButton, C::kPulseStarterButton, C::kPulse1Button,
                              C::kPulse2Button,    C::kStartButton,        C::kIgnitionButton};
// Disabled while the engine runs.
constexpr int kEngineLocked[] = {C::kPulseStarterButton, C::kStartButton};

}  // namespace

// Creates one remembered state per table row, matched by index. The sizes come from the tables, so
// a new row gets its state without a change here.
CStarterIoLogic::CStarterIoLogic(FormSink& form, const CIgnaraStarterLogic& screen)
    : m_form(form),
      m_screen(screen),
      m_indicators(std::size(kIndicators)),
      m_toggles(std::size(kToggles)) {}

std::vector<ButtonPairing> CStarterIoLogic::TwoStateButtons() {
    return {std::begin(kTwoStateButtons), std::end(kTwoStateButtons)};
}

// Press searches the same two tables, so each id returned here has a command behind it.
std::vector<int> CStarterIoLogic::Buttons() {
    std::vector<int> ids;
    for (const ToggleRow& row : kToggles)
        ids.push_back(row.id);
    for (const CommandButtonRow& row : kCommandButtons)
        ids.push_back(row.id);
    return ids;
}

void CStarterIoLogic::Open() {
    for (size_t i = 0; i < std::size(kIndicators); ++i) {
        if (kIndicators[i].lamp)
            m_form.SetLamp(kIndicators[i].id, false);
        m_form.SetText(kIndicators[i].id, kIndicators[i].offText);
        // Records the "off" state just painted, which is the starting point for the Step calls in
        // ShowStatus.
        m_indicators[i].SetShown(false);
    }
    for (size_t i = 0; i < std::size(kToggles); ++i) {
        m_form.SetText(kToggles[i].id, kToggles[i].offText);
        m_form.SetButtonPicture(kToggles[i].id, false);
        m_toggles[i].SetShown(false);
    }
    m_form.Show(kLinkLamp, false);
    // The link state starts afresh too, while the total in m_nModulePolls is not reset and runs
    // on.
    m_nCounter = 0;
    m_nUnanswered = 0;
    m_bLinkLost = false;
}

void CStarterIoLogic::Tick() {
    m_nCounter += 1;
    // With four ticks to a round, counts 1 to 3 poll the module and count 4 sends the keep-alive
    // and starts over. That tick asks for no status, so it has no part in judging the link.
    if (m_nCounter >= kTicksPerRound) {
        SendStarterCommand(m_screen.Sender(), StarterCommand::KeepAlive);
        m_nCounter = 0;
        return;
    }
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint32_t result =
        SendStarterCommand(m_screen.Sender(), StarterCommand::StatusQuery, reply);
    // Counts polls sent, whether or not an answer came.
    ++m_nModulePolls;
    ShowLink(result == LINK_OK);
    if (result != LINK_OK)
        return;
    // A reply that arrives but can't be decoded still counts as an answer for the link; the form
    // keeps its last values.
    if (const std::optional<StarterStatus> status = DecodeStarterStatus(reply))
        ShowStatus(*status);
}

void CStarterIoLogic::ShowLink(bool answered) {
    if (answered) {
        // A single answer clears the count, so only failures in a row can lose the link.
        m_nUnanswered = 0;
        if (m_bLinkLost) {
            m_bLinkLost = false;
            m_form.Show(kLinkLamp, false);
        }
        return;
    }
    ++m_nUnanswered;
    // The first failed poll brings the count to 1 and shows nothing; the second reaches 2 and
    // shows the lamp. The flag keeps further failures from painting it again.
    if (!m_bLinkLost && m_nUnanswered >= kLostAfterPolls) {
        m_bLinkLost = true;
        m_form.SetText(kLinkLamp, kLinkLost);
        m_form.SetLamp(kLinkLamp, true);
        m_form.Show(kLinkLamp, true);
    }
}

void CStarterIoLogic::ShowStatus(const StarterStatus& status) {
    // With engine-type detection the speed text is left untouched.
    if (m_screen.Detection() == 0) {
        // The "no signal" count is a marker, not a period, so it is shown as 0 and kept out of the
        // speed calculation.
        const int speed = status.periodCount == StarterStatus::kNoEngineSignal
                              ? 0
                              : EngineSpeed(status.periodCount, m_screen.PulseFactor());
        m_form.SetText(kSpeedText, std::to_string(speed));
    }
    for (size_t i = 0; i < std::size(kIndicators); ++i) {
        const IndicatorRow& row = kIndicators[i];
        // Step gives a value when the row is to be repainted; an empty one leaves the lamp and
        // text as they are.
        if (const std::optional<bool> on = m_indicators[i].Step(status.Has(row.bit))) {
            if (row.lamp)
                m_form.SetLamp(row.id, *on);
            m_form.SetText(row.id, *on ? row.onText : row.offText);
        }
    }
    for (size_t i = 0; i < std::size(kToggles); ++i) {
        const ToggleRow& row = kToggles[i];
        // The button follows the output the module reports, not the press, so a command that had
        // no effect leaves its text alone.
        if (const std::optional<bool> on = m_toggles[i].Step(status.Has(row.bit))) {
            m_form.SetText(row.id, *on ? row.onText : row.offText);
            m_form.SetButtonPicture(row.id, *on);
        }
    }
    // The locks use the bit from this very status, not the remembered display state, and are set
    // again with each decoded reply.
    const bool srs = status.Has(StarterStatus::kSrs);
    for (int id : kSrsLocked)
        m_form.Enable(id, !srs);

    const CTemperatureTable& table = m_screen.Table();
    m_form.SetText(
        kTemperatureText,
        "Temperature: " + std::to_string(table.TemperatureForRaw(status.temperatureCount)) +
            (table.GetUnits() == CTemperatureTable::kFahrenheit ? " (farenheit)" : " (celsius)"));
    // The fixed text takes 17 of the 48 bytes, and snprintf cuts anything that would not fit. The
    // scale is fetched from the screen each time, so a new calibration shows at the next status.
    char voltage[48];
    std::snprintf(voltage, sizeof voltage, "Battery Voltage: %.1f",
                  static_cast<double>(m_screen.Scale().VoltsForCount(status.voltageCount) *
                                      m_screen.CalibrationScale()));
    m_form.SetText(kVoltageText, voltage);

    // Has to come after the SRS loop, which enables the start buttons whenever SRS is off: with
    // SRS off and the engine running, they are enabled there and disabled here. With SRS on and
    // the engine off, neither branch runs and they stay disabled.
    if (status.Has(StarterStatus::kEngineRunning)) {
        for (int id : kEngineLocked)
            m_form.Enable(id, false);
    } else if (!srs) {
        for (int id : kEngineLocked)
            m_form.Enable(id, true);
    }
}

// Looks for the id among the toggles first, then among the plain command buttons. An id found in
// neither table sends nothing.
void CStarterIoLogic::Press(int buttonId) {
    CommandSender& sender = m_screen.Sender();
    for (const ToggleRow& row : kToggles) {
        if (row.id != buttonId)
            continue;
        if (row.command == StarterCommand::StartEngine) {
            MessageBoxSeam& boxes = m_screen.Boxes();
            // This box is a notice with a single button, so its answer is not looked at; the
            // question after it decides.
            boxes.Show(kNeutralWarning, "", MbButtons::Ok, MbIcon::Exclamation);
            // Any answer but OK returns before the command is sent, so closing the question can't
            // start the engine.
            if (boxes.Show(kStartQuestion, "", MbButtons::OkCancel, MbIcon::Question) !=
                MbAnswer::Ok)
                return;
        }
        SendStarterCommand(sender, row.command);
        return;
    }
    for (const CommandButtonRow& row : kCommandButtons) {
        if (row.id == buttonId) {
            SendStarterCommand(sender, row.command);
            return;
        }
    }
}

}  // namespace orvel

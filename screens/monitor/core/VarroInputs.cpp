/*
 * Shows a control unit's status bytes on the form's lamps and buttons and sends the commands
 * behind the buttons. Two tables give each control its reply byte, bits and texts, and Display
 * walks them with one state slot per row to find what changed. Initialize must run before the
 * first Poll, because it sets the model-dependent members that Display reads. Poll passes a
 * received reply to Display. In offline mode Press flips simulated flags, which the next Display
 * merges with the reply bits.
 */
#include "VarroInputs.h"

#include <cstdio>

namespace orvel {
namespace {

// Plain and Pulse share a branch in Display and differ only in the state they step. Wiper writes
// text without touching the lamp, and Background switches the lamp without touching the text.
enum class LampKind { Plain, Pulse, Transmitter, Valet, Wiper, Background, Sensor };

// Lamps of the Varro form. mask2 is the second bit of two-bit items (valet blank side, wiper
// minus, sensor warning); text2 the second active text (valet blank side, sensor warning,
// auxiliary-sensor models).
struct LampRow {
    int id;
    LampKind kind;
    int dataByte;
    uint8_t mask;
    uint8_t mask2;
    // Index into m_sim, or SimNone for items that are not simulated. A lamp and a button may name
    // the same flag: SimPark drives lamp 1662 and button 1182 together.
    int sim;
    const char* onText;
    const char* onText2;
    const char* offText;
    // Used together with onText2, so it matters only on auxiliary-sensor models and in rows where
    // onText2 is filled.
    const char* offText2;
};

using S = VarroInputs::Sim;
// clang-format off
constexpr LampRow kLamps[] = {
    {1652, LampKind::Transmitter, 5, 0x80, 0,    S::SimNone,  "",                     "",                       "waiting for button push", ""},
    {1655, LampKind::Valet,       6, 0x01, 0x04, S::SimNone,  "* side Active",        "blank side Active",      "Inactive",                ""},
    {1662, LampKind::Pulse,       6, 0x02, 0,    S::SimPark,  "Park Lights On",       "",                       "Park Lights Off",         ""},
    {1663, LampKind::Pulse,       6, 0x08, 0,    S::SimBrake, "Brake Lights On",      "",                       "Brake Lights Off",        ""},
    {1533, LampKind::Wiper,       6, 0x20, 0x10, S::SimNone,  "Wiper ",               "",                       "Wiper Off",               ""},
    {1535, LampKind::Background,  6, 0x40, 0,    S::SimNone,  "Duskeye Sensor",       "",                       "Duskeye Sensor",          ""},
    {1658, LampKind::Plain,       6, 0x80, 0,    S::SimNone,  "Ignition On",          "",                       "Ignition Off",            ""},
    {1540, LampKind::Sensor,      7, 0x01, 0x04, S::SimNone,  "Allvue ALARM\nActive", "Allvue Warning\nActive", "AllvueSensor",            ""},
    {1659, LampKind::Plain,       7, 0x02, 0,    S::SimNone,  "Door Open",            "",                       "Door Closed",             ""},
    {1660, LampKind::Plain,       7, 0x08, 0,    S::SimNone,  "Trunk Open",           "",                       "Trunk Closed",            ""},
    {1542, LampKind::Sensor,      7, 0x10, 0x20, S::SimNone,  "Prox ALARM\nActive",   "Prox Warning\nActive",   "Proximity Sensor",        ""},
    {1656, LampKind::Plain,       7, 0x40, 0,    S::SimNone,  "Tilt Sensor\nActive",  "Aux Sensor\nActive",     "Tilt Sensor\nInactive",   "Aux Sensor\nInactive"},
    {1661, LampKind::Plain,       7, 0x80, 0,    S::SimNone,  "Hood Open",            "",                       "Hood Closed",             ""},
};

enum class ButtonKind { Plain, Pulse, Window, NotDisplayed };

// NotDisplayed rows carry byte 0 and mask 0, so the bit test in Display reads a valid byte and
// gives false. The Window row's mask 0xC0 joins two bits, 0x40 for left and 0x80 for right, which
// its branch tests one by one.
struct ButtonRow {
    int id;
    int picture;
    uint8_t code;
    ButtonKind kind;
    int dataByte;
    uint8_t mask;
    int sim;
    const char* offCaption;
    const char* onCaption;
};

constexpr ButtonRow kButtons[] = {
    {1172, 1960, 0x3B, ButtonKind::Plain,        2, 0x01, S::SimAux1,       "Activate Aux &1",            "Deactivate Aux &1"},
    {1173, 1961, 0x3C, ButtonKind::Plain,        2, 0x02, S::SimAux2,       "Activate Aux &2",            "Deactivate Aux &2"},
    {1174, 1962, 0x3D, ButtonKind::Plain,        2, 0x04, S::SimAux3,       "Activate Aux &3",            "Deactivate Aux &3"},
    {1175, 1964, 0x33, ButtonKind::Plain,        2, 0x08, S::SimArmed,      "Dis&armed/ Not Immobilized", "&Armed/ Immobilized"},
    {1178, 1958, 0x32, ButtonKind::Plain,        2, 0x40, S::SimInterior,   "Turn On I&nterior Light",    "Turn Off I&nterior Light"},
    {1179, 1963, 0x35, ButtonKind::Plain,        2, 0x80, S::SimSiren,      "Turn On &Siren",             "Turn Off &Siren"},
    {1180, 1953, 0x30, ButtonKind::Plain,        3, 0x01, S::SimLock,       "L&ock Doors",                "L&ocking Doors"},
    {1181, 1954, 0x31, ButtonKind::Plain,        3, 0x02, S::SimUnlock,     "&Unlock Doors",              "Unlocking Doors"},
    {1182, 1955, 0x37, ButtonKind::Pulse,        3, 0x04, S::SimPark,       "Pulse Park Lights",          "Turn Off Park Lights"},
    {1183, 1956, 0x39, ButtonKind::Pulse,        3, 0x08, S::SimBrake,      "Pulse &Brake Lights",        "Turn Off &Brake Lights"},
    {1184, 1957, 0x34, ButtonKind::Plain,        3, 0x10, S::SimLed,        "Turn On &LED",               "Turn Off &LED"},
    {1185, 1959, 0x38, ButtonKind::Plain,        3, 0x20, S::SimHeadlights, "Turn On &Headlights",        "Turn Off &Headlights"},
    {1186, 1966, 0x3A, ButtonKind::Window,       3, 0xC0, S::SimNone,       "&Windows Up:\nIdle",         ""},
    {1176, 0,    0x3E, ButtonKind::NotDisplayed, 0, 0,    S::SimOutput1176, "",                           ""},
    {1171, 0,    0x36, ButtonKind::NotDisplayed, 0, 0,    S::SimNone,       "",                           ""},
    {1325, 0,    0x3F, ButtonKind::NotDisplayed, 0, 0,    S::SimNone,       "",                           ""},
};
// clang-format on

static_assert(sizeof kLamps / sizeof kLamps[0] == 13);
// The class declares its state arrays with exactly 13 and 16 slots, and Display indexes them by
// row. The two checks stop the build if a table changes length, so the arrays must be resized
// along with it.
static_assert(sizeof kButtons / sizeof kButtons[0] == 16);

// Models without onboard window control.
bool IsModel(const std::string& code, std::initializer_list<const char*> models) {
    for (const char* model : models) {
        if (code == model)
            return true;
    }
    return false;
}

}  // namespace

VarroInputs::VarroInputs(FormSink& form, CommandSender& sender) : m_form(form), m_sender(sender) {}

std::vector<int> VarroInputs::Buttons() {
    return ButtonIdsOf(kButtons);
}

std::vector<ButtonPairing> VarroInputs::Pairings() {
    return PairingsOf(kButtons);
}

void VarroInputs::Initialize(const std::string& alphaCode, bool windowsDisabled) {
    // These models lose the window button and its picture whatever windowsDisabled says.
    // m_bWindowControl is not assigned here, so on a fresh object it stays false.
    if (IsModel(alphaCode, {"KMQ", "KNQ", "KPQ", "KRQ"})) {
        m_form.Show(kWindowButton, false);
        m_form.Show(1966, false);
    } else if (windowsDisabled) {
        m_form.Enable(kWindowButton, false);
        m_bWindowControl = false;
    } else {
        m_form.Enable(kWindowButton, true);
        m_bWindowControl = true;
    }

    // KXQ is in this list but not in the one above: it loses the wiper lamp 1533 and the headlight
    // button 1185, yet can still have window control. Every other model hides the park light lamp
    // 1662 instead.
    if (IsModel(alphaCode, {"KMQ", "KNQ", "KPQ", "KRQ", "KXQ"})) {
        for (int id : {1967, 1533, 1959, 1185})
            m_form.Show(id, false);
    } else {
        m_form.Show(1662, false);
    }
    m_bAuxModel = IsModel(alphaCode, {"KUQ", "KXQ", "KVQ", "KYQ", "KZQ"});

    // Every display flag starts true, so a step with all bits clear writes the inactive state.
    const uint8_t clear[16] = {};
    // The tables read no further than data[7], so 16 bytes are enough. The model members must be
    // settled by now, since this call already picks texts by them.
    Display(clear);
}

uint32_t VarroInputs::Poll() {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint32_t status =
        SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_QUERY, 0x10}, 1, reply);
    // The pointer is used within this one expression, so the reply bytes stay alive for the whole
    // Display call, and Display does not keep the pointer.
    if (status == LINK_OK)
        Display(ReplyData(reply).data());
    return status;
}

void VarroInputs::Display(const uint8_t* data) {
    for (size_t i = 0; i < std::size(kLamps); ++i) {
        const LampRow& row = kLamps[i];
        const uint8_t bits = data[row.dataByte];
        // A simulated flag can turn an item on but cannot hide a bit that the unit reports. This
        // value covers the first mask only, so the Valet, Wiper and Sensor branches test both
        // masks themselves.
        const bool active = (bits & row.mask) != 0 || SimOn(row.sim);
        switch (row.kind) {
            case LampKind::Plain:
            case LampKind::Pulse: {
                const auto change = row.kind == LampKind::Pulse ? m_lampPulses[i].Step(active)
                                                                : m_lampFlags[i].Step(active);
                if (change) {
                    // With data[7] = 0x40, model KUQ shows "Aux Sensor Active" on lamp 1656 where
                    // KMQ shows the tilt text. Rows with an empty onText2 keep their normal texts
                    // on every model.
                    const bool aux = m_bAuxModel && row.onText2[0] != '\0';
                    m_form.SetText(row.id, *change ? (aux ? row.onText2 : row.onText)
                                                   : (aux ? row.offText2 : row.offText));
                    m_form.SetLamp(row.id, *change);
                }
                break;
            }
            case LampKind::Transmitter: {
                // The text is composed when the transmitter appears and kept while it stays.
                const auto change = m_lampFlags[i].Step(active);
                if (change && *change) {
                    char text[96];
                    // For example, data[4] = 0x02 and data[5] = 0x91 give remote 3, button 2 and a
                    // low battery: 0x80 is the transmitter bit, 0x10 the battery bit, and the low
                    // nibbles count from zero.
                    std::snprintf(text, sizeof text, "Remote ID:%d  |  Button:%d  |  %s",
                                  (data[4] & 0x0F) + 1, (data[5] & 0x0F) + 1,
                                  (data[5] & 0x10) ? "Battery: LOW" : "Battery: OK");
                    m_form.SetText(row.id, text);
                    m_form.SetLamp(row.id, true);
                } else if (change) {
                    m_form.SetText(row.id, row.offText);
                    m_form.SetLamp(row.id, false);
                }
                break;
            }
            case LampKind::Valet:
                StepTwoSidedLamp(m_form, m_lampFlags[i], row.id, (bits & row.mask) != 0,
                                 (bits & row.mask2) != 0, row.onText, row.onText2, row.offText);
                break;
            case LampKind::Wiper: {
                // Text only; the background stays off in both states.
                const bool plus = (bits & row.mask) != 0;
                const bool minus = (bits & row.mask2) != 0;
                // Both directions count as one state, so the text is fixed when the first bit
                // appears. data[6] = 0x30 gives "Wiper (+)(-)", but a minus that joins a plus
                // already shown changes nothing until both bits have cleared.
                const auto change = m_lampFlags[i].Step(plus || minus);
                if (change && *change) {
                    std::string text = row.onText;
                    if (plus)
                        text += "(+)";
                    if (minus)
                        text += "(-)";
                    m_form.SetText(row.id, text);
                } else if (change) {
                    m_form.SetText(row.id, row.offText);
                }
                break;
            }
            case LampKind::Background: {
                if (const auto change = m_lampFlags[i].Step(active))
                    m_form.SetLamp(row.id, *change);
                break;
            }
            case LampKind::Sensor: {
                const auto change =
                    m_lampSensors[i].Step((bits & row.mask) != 0, (bits & row.mask2) != 0);
                if (change)
                    ShowSensorLamp(m_form, row.id, *change, row.onText, row.onText2, row.offText);
                break;
            }
        }
    }

    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonRow& row = kButtons[i];
        const bool active = (data[row.dataByte] & row.mask) != 0 || SimOn(row.sim);
        // The Window and NotDisplayed cases leave this empty, so the shared write after the switch
        // passes them by. Window does its own writing.
        std::optional<bool> change;
        switch (row.kind) {
            case ButtonKind::Plain:
                change = m_buttonFlags[i].Step(active);
                break;
            case ButtonKind::Pulse:
                change = m_buttonPulses[i].Step(active);
                break;
            case ButtonKind::Window: {
                // The flag is not consulted here, so this text is written again on each call.
                if (!m_bWindowControl) {
                    m_form.SetText(row.id, "Onboard Windows Disabled");
                    break;
                }
                // Handled by hand instead of with Step, because the caption depends on two bits.
                // On the first call the flag is still true, so clear bits reach the last branch
                // and write the idle caption.
                DisplayFlag& flag = m_buttonFlags[i];
                const bool left = (data[row.dataByte] & 0x40) != 0 || m_sim[SimWindowLeft];
                const bool right = (data[row.dataByte] & 0x80) != 0 || m_sim[SimWindowRight];
                // The caption is fixed when the first window bit appears: data[3] = 0xC0 gives L +
                // R, while 0x40 followed by 0xC0 stays at L. Only a step with both bits clear
                // makes a new caption possible.
                if (left && !flag.Shown()) {
                    m_form.SetText(row.id, right ? "Windows Up:\n L + R" : "Windows Up:\n L");
                    m_form.SetButtonPicture(row.id, true);
                    flag.SetShown(true);
                } else if (right && !flag.Shown()) {
                    m_form.SetText(row.id, "Windows Up:\n R");
                    m_form.SetButtonPicture(row.id, true);
                    flag.SetShown(true);
                } else if (!left && !right && flag.Shown()) {
                    m_form.SetText(row.id, row.offCaption);
                    m_form.SetButtonPicture(row.id, false);
                    flag.SetShown(false);
                }
                break;
            }
            case ButtonKind::NotDisplayed:
                break;
        }
        if (change) {
            m_form.SetText(row.id, *change ? row.onCaption : row.offCaption);
            m_form.SetButtonPicture(row.id, *change);
        }
    }
}

void VarroInputs::Press(int buttonId, bool offline, const std::array<uint8_t, 6>& tones) {
    // This button and the siren mode button return before the table search, so the codes in their
    // rows are not the ones sent. The commands go to the sender in offline mode too; offline only
    // adds the changes to m_sim.
    if (buttonId == kClearAllButton) {
        if (offline)
            m_sim.fill(false);
        SendOutput(m_sender, 0x3F);
        return;
    }
    if (buttonId == kSirenModeButton) {
        SendOutput(m_sender, 0x36);
        SendSirenMode(m_sender, 0x15);
        return;
    }
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonRow& row = kButtons[i];
        if (row.id != buttonId)
            continue;
        if (offline) {
            if (row.kind == ButtonKind::Window) {
                // Both flags start false and change together, here and in the clear-all fill, so
                // the simulation switches between idle and L + R.
                m_sim[SimWindowLeft] = !m_sim[SimWindowLeft];
                m_sim[SimWindowRight] = !m_sim[SimWindowRight];
            } else if (row.sim != SimNone) {
                // SimNone is -1 and would index in front of the array, so the test above must
                // stay.
                m_sim[row.sim] = !m_sim[row.sim];
            }
        }
        // A simulated flip above has not reached the display flag yet, since only Display steps
        // it. A press while the siren shows off therefore sends play, even though its m_sim entry
        // may already be true.
        if (buttonId == kSirenButton) {
            // Stop the siren module when the siren shows on, otherwise let it play the unit's
            // tones; then the control unit's own siren output.
            if (m_buttonFlags[i].Shown()) {
                SendSirenStop(m_sender);
            } else {
                SendSirenPlay(m_sender, tones.data());
            }
        }
        // Sent after the siren module's command when there is one. Ids are unique in the table, so
        // the first match ends the search, and an unknown id sends nothing.
        SendOutput(m_sender, row.code);
        return;
    }
}

}  // namespace orvel

/*
 * Decodes a control unit's status reply into named bits, shows them on lamps and buttons, and
 * turns button presses into commands. Bit layouts map reply bytes to TesselStatus, and the lamp
 * and button tables tell Display which bits and texts belong to each control. Initialize must run
 * first, because the ECU type it stores picks the layout, the lock handling and some commands.
 * Poll then queries, decodes and hands the result to Display, which keeps what it last showed per
 * control. Press only sends; the form follows at a later Poll.
 */
#include "TesselInputs.h"

#include <algorithm>
#include <cstdio>

namespace orvel {
namespace {

using B = TesselStatus::Bit;

// dataByte indexes the reply's data bytes and mask selects one bit there. A status bit with no row
// in the layout stays false unless DecodeTesselStatus sets it separately.
struct BitRow {
    B bit;
    int dataByte;
    uint8_t mask;
};

// clang-format off
// Types 3, 4, 7, 8 and 20. The armed bit and the door polarity depend on the type (below).
constexpr BitRow kLayout[] = {
    {B::TransmitterActive, 6, 0x80},
    {B::BatteryLow,        6, 0x10},
    {B::ImpactWarning,     7, 0x01},
    {B::Trunk,             7, 0x02},
    {B::ImpactAlarm,       7, 0x04},
    {B::ValetBlank,        7, 0x08},
    {B::Door,              7, 0x10},
    {B::ValetStar,         7, 0x20},
    {B::Ignition,          7, 0x40},
    {B::Sensor,            7, 0x80},
    {B::Interior,          2, 0x02},
    {B::AuxB,              3, 0x02},
    {B::Led,               3, 0x04},
    {B::Siren,             3, 0x08},
    {B::AuxA,              4, 0x04},
    {B::Park,              4, 0x08},
    {B::Lock,              4, 0x40},
    {B::Unlock,            4, 0x80},
    {B::LockSecond,        4, 0x10},
    {B::UnlockSecond,      4, 0x01},
};

// Type 9 keeps the same outputs in other places: Unlock is 0x01 of data[4] here but 0x80 in
// kLayout. Armed is an ordinary row, so a set bit means armed. With data[3] = 0x28, Siren (0x08)
// and Armed (0x20) become true and Led stays false.
constexpr BitRow kLayout9[] = {
    {B::DoorPolarity,  2, 0x01},
    {B::Interior,      2, 0x02},
    {B::UnlockAll,     3, 0x02},
    {B::Led,           3, 0x04},
    {B::Siren,         3, 0x08},
    {B::Armed,         3, 0x20},
    {B::Unlock,        4, 0x01},
    {B::AuxA,          4, 0x02},
    {B::Park,          4, 0x08},
    {B::Lock,          4, 0x40},
    {B::ImpactWarning, 5, 0x01},
    {B::Trunk,         5, 0x02},
    {B::ImpactAlarm,   5, 0x04},
    {B::Door,          5, 0x10},
    {B::Ignition,      5, 0x40},
};

// The kind picks the branch in Display. EveryPoll lamps have no stored state and are rewritten on
// each call, for type 9 alone.
enum class LampKind { Plain, Transmitter, Valet, Sensor, EveryPoll };

struct LampRow {
    int id;
    LampKind kind;
    B bit;
    // Read only for the Valet and Sensor kinds; the other rows repeat the first bit.
    B bit2;
    const char* onText;
    const char* onText2;
    const char* offText;
};

constexpr LampRow kLamps[] = {
    {1864, LampKind::Transmitter, B::TransmitterActive, B::TransmitterActive, "",                "",               "Transmitter Info\nwaiting for button"},
    {1868, LampKind::Sensor,      B::ImpactAlarm,       B::ImpactWarning,     "Impact Alarm",    "Impact Warning", "Impact Sensor Inactive"},
    {1867, LampKind::Plain,       B::Trunk,             B::Trunk,             "Trunk Open",      "",               "Trunk Closed"},
    {1870, LampKind::Valet,       B::ValetStar,         B::ValetBlank,        "* Side",          "blank Side",     "switch idle"},
    {1866, LampKind::Plain,       B::Door,              B::Door,              "Door Open",       "",               "Door Closed"},
    {1865, LampKind::Plain,       B::Ignition,          B::Ignition,          "Ignition On",     "",               "Ignition Off"},
    {1869, LampKind::Plain,       B::DoorPolarity,      B::DoorPolarity,      "Door Polarity +", "",               "Door Polarity -"},
    {1873, LampKind::Plain,       B::Sensor,            B::Sensor,            "Sensor Active",   "",               "Sensor Inactive"},
    {1871, LampKind::EveryPoll,   B::Lock,              B::Lock,              "Locks On",        "",               "Locks Off"},
    {1874, LampKind::EveryPoll,   B::Unlock,            B::Unlock,            "Unlock On",       "",               "Unlock Off"},
    {1875, LampKind::EveryPoll,   B::UnlockAll,         B::UnlockAll,         "Unlock All On",   "",               "Unlock All Off"},
};

// Pulse and Siren step the single members m_park and m_siren, so a second row of either kind would
// share state with the first. NotDisplayed rows supply an id and a command code but have no
// display step.
enum class ButtonKind { Plain, Pulse, Siren, Lock, NotDisplayed };

struct ButtonRow {
    int id;
    int picture;        // 0: none
    int secondPicture;  // the picture of the lock's second source; 0: none
    uint8_t code;
    ButtonKind kind;
    B bit;
    B secondBit;
    const char* offCaption;
    const char* onCaption;
};

constexpr ButtonRow kButtons[] = {
    {1818, 1960, 0,    0x3B, ButtonKind::Plain,        B::AuxA,     B::AuxA,         "Activate\nAux A",           "Deactivate\nAux A"},
    {1819, 1961, 0,    0x3C, ButtonKind::Plain,        B::AuxB,     B::AuxB,         "Activate\nAux B",           "Deactivate\nAux B"},
    {1821, 1964, 0,    0x33, ButtonKind::Plain,        B::Armed,    B::Armed,        "Dis&armed/Not Immobilzed",  "&Armed/Immobilized"},
    {1823, 1958, 0,    0x32, ButtonKind::Plain,        B::Interior, B::Interior,     "Turn On &Interior Light",   "Turn Off &Interior Light"},
    {1830, 1957, 0,    0x34, ButtonKind::Plain,        B::Led,      B::Led,          "Turn On L&ED",              "Turn Off L&ED"},
    {1828, 1955, 0,    0x37, ButtonKind::Pulse,        B::Park,     B::Park,         "Pulse Park Ligh&ts",        "Turn Park Ligh&ts Off"},
    {1831, 1963, 0,    0x35, ButtonKind::Siren,        B::Siren,    B::Siren,        "Turn On &Siren",            "Turn Off &Siren"},
    {1185, 1953, 1956, 0x30, ButtonKind::Lock,         B::Lock,     B::LockSecond,   "&Lock Doors",               "Locking Doors"},
    {1827, 1954, 1959, 0x31, ButtonKind::Lock,         B::Unlock,   B::UnlockSecond, "&Unlock Doors",             "Unlocking Doors"},
    {1822, 0,    0,    0x3E, ButtonKind::NotDisplayed, B::Led,      B::Led,          "",                          ""},
    {1824, 0,    0,    0x36, ButtonKind::NotDisplayed, B::Led,      B::Led,          "",                          ""},
    {1872, 0,    0,    0x3F, ButtonKind::NotDisplayed, B::Led,      B::Led,          "",                          ""},
};

struct VisibilityRow {
    std::vector<int> types;
    std::vector<int> shown;
    std::vector<int> hidden;
};

// Types 3 and 4 have no row, so Initialize leaves the form's visibility alone for them. For type 9
// the lock buttons 1185 and 1827 are hidden and lamps 1871, 1874 and 1875 are shown, which matches
// the type 9 branches in Display.
const VisibilityRow kVisibility[] = {
    {{7, 8}, {2097, 2098, 2099, 2100, 1956, 1959}, {1869, 2055}},
    {{20},   {},                                   {2055, 1869, 1819, 1961}},
    {{9},    {1103, 1001, 1871, 1874, 1875},       {1002, 1864, 1869, 2055, 1185, 1827, 1953, 1954, 1008, 1819, 1961, 1873}},
};
// clang-format on

void Apply(const BitRow* rows, size_t count, const uint8_t* data, TesselStatus& status) {
    // Bits are only set, never cleared, so status must arrive with them false. The rows reach
    // data[7] in kLayout and data[5] in kLayout9, so data must hold at least eight or six bytes.
    for (size_t i = 0; i < count; ++i) {
        if (data[rows[i].dataByte] & rows[i].mask)
            status.bits[rows[i].bit] = true;
    }
}

}  // namespace

TesselStatus DecodeTesselStatus(int ecuType, const uint8_t* data) {
    TesselStatus status;
    // Type 9 returns early, so the armed inversion below cannot overwrite its directly read bit.
    // Its remote and button numbers stay at the default 1.
    if (ecuType == 9) {
        Apply(kLayout9, std::size(kLayout9), data, status);
        return status;
    }
    Apply(kLayout, std::size(kLayout), data, status);
    // The low nibble counts from zero, so data[5] = 0x03 means remote 4 and the range is 1 to 16.
    // In data[6] the mask also keeps the battery and transmitter bits out of the button number.
    status.remote = (data[5] & 0x0F) + 1;
    status.button = (data[6] & 0x0F) + 1;
    // These types report the armed output inverted: the bit is clear while armed.
    const uint8_t armedMask = (ecuType == 3 || ecuType == 8) ? 0x10 : 0x20;
    // For type 4, data[3] = 0x20 gives false and 0x00 gives true. All-zero bytes would thus decode
    // as armed, so the inactive state in Initialize has to come from an empty TesselStatus, not
    // from decoded zeros.
    status.bits[B::Armed] = (data[3] & armedMask) == 0;
    if (ecuType == 4 || ecuType == 7 || ecuType == 8) {
        status.bits[B::DoorPolarity] = (data[7] & 0x80) != 0;
    }
    return status;
}

TesselInputs::TesselInputs(FormSink& form, CommandSender& sender)
    : m_form(form), m_sender(sender) {}

std::vector<int> TesselInputs::Buttons() {
    return ButtonIdsOf(kButtons);
}

std::vector<ButtonPairing> TesselInputs::Pairings() {
    return PairingsOf(kButtons);
}

bool TesselInputs::TwoLockSources() const {
    // Of the supported types this leaves 4, 7 and 8.
    return m_nEcuType != 3 && m_nEcuType != 20 && m_nEcuType != 9;
}

void TesselInputs::Initialize(int ecuType) {
    // Stored before anything is shown, because the Display call at the end branches on the type.
    m_nEcuType = ecuType;
    for (const VisibilityRow& row : kVisibility) {
        if (std::find(row.types.begin(), row.types.end(), ecuType) == row.types.end())
            continue;
        for (int id : row.shown)
            m_form.Show(id, true);
        for (int id : row.hidden)
            m_form.Show(id, false);
    }
    // Every item once in its inactive state (the armed button too, though its bit reads
    // inverted on most types).
    Display(TesselStatus{});
}

uint32_t TesselInputs::Poll() {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint32_t status =
        SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_QUERY, 0x10}, 1, reply);
    // After a failed query nothing is decoded, so the controls keep their last state and the
    // caller learns of the failure from the returned status.
    if (status == LINK_OK)
        Display(DecodeTesselStatus(m_nEcuType, ReplyData(reply).data()));
    return status;
}

void TesselInputs::Display(const TesselStatus& status) {
    const bool leftRight = m_nEcuType == 7 || m_nEcuType == 8;

    // Row i uses slot i of the state arrays, so a row's position ties the control to its history.
    // The arrays have 16 slots for 11 lamps and 12 buttons; a table of more than 16 rows would
    // index past their end.
    for (size_t i = 0; i < std::size(kLamps); ++i) {
        const LampRow& row = kLamps[i];
        const bool active = status[row.bit];
        switch (row.kind) {
            case LampKind::Plain: {
                // The condition asks whether there is a change, not which way it went. A lamp
                // going off yields an optional that holds false, which still enters and writes
                // offText.
                if (const auto change = m_lampFlags[i].Step(active)) {
                    m_form.SetText(row.id, *change ? row.onText : row.offText);
                    m_form.SetLamp(row.id, *change);
                }
                break;
            }
            case LampKind::Transmitter: {
                char text[96] = "";
                if (active) {
                    std::snprintf(text, sizeof text, "Remote ID:%d | Button:%d |%s", status.remote,
                                  status.button,
                                  status[B::BatteryLow] ? "Battery: LOW" : "Battery: OK");
                }
                StepTransmitterLamp(m_form, m_lampFlags[i], row.id, active, text, row.offText);
                break;
            }
            case LampKind::Valet:
                StepTwoSidedLamp(m_form, m_lampFlags[i], row.id, status[row.bit], status[row.bit2],
                                 leftRight ? "left" : row.onText, leftRight ? "right" : row.onText2,
                                 row.offText);
                break;
            case LampKind::Sensor: {
                const auto change = m_lampSensors[i].Step(status[row.bit], status[row.bit2]);
                if (change)
                    ShowSensorLamp(m_form, row.id, *change, row.onText, row.onText2, row.offText);
                break;
            }
            case LampKind::EveryPoll:
                // On the other types these lamps are not written at all; the lock outputs show on
                // their buttons there.
                if (m_nEcuType == 9) {
                    m_form.SetText(row.id, active ? row.onText : row.offText);
                    m_form.SetLamp(row.id, active);
                }
                break;
        }
    }

    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonRow& row = kButtons[i];
        // Stays empty for NotDisplayed rows and for the locks of type 9, so the shared write after
        // the switch skips them.
        std::optional<bool> change;
        switch (row.kind) {
            case ButtonKind::Plain:
                change = m_buttonFlags[i].Step(status[row.bit]);
                break;
            case ButtonKind::Pulse:
                change = m_park.Step(status[row.bit]);
                break;
            case ButtonKind::Siren:
                change = m_siren.Step(status[row.bit]);
                break;
            case ButtonKind::Lock:
                if (m_nEcuType == 9)
                    break;  // shown on the lock lamps instead
                // This change is written only after the switch, so the first source has the last
                // word on the caption. If Lock goes off in the poll where LockSecond comes on, the
                // caption ends as "&Lock Doors" while picture 1956 switches on.
                change = m_buttonFlags[i].Step(status[row.bit]);
                if (TwoLockSources()) {
                    // The second source writes the same caption and shows on its own picture.
                    if (const auto second = m_secondSourceFlags[i].Step(status[row.secondBit])) {
                        m_form.SetText(row.id, *second ? row.onCaption : row.offCaption);
                        m_form.SetPicture(row.secondPicture, *second);
                    }
                }
                break;
            case ButtonKind::NotDisplayed:
                break;
        }
        if (change) {
            m_form.SetText(row.id, *change ? row.onCaption : row.offCaption);
            m_form.SetButtonPicture(row.id, *change);
        }
    }
}

void TesselInputs::Press(int buttonId, const std::array<uint8_t, 6>& tones) {
    // These buttons have rows in kButtons too, but their cases return before the table search. A
    // changed command code, such as 0x35 for the siren, must therefore be changed here as well.
    switch (buttonId) {
        case kSirenButton:
            // The choice between stop and play rests on the state that Display has stepped, not on
            // a fresh query. The 0x35 output command follows in either case.
            if (m_siren.Shown()) {
                SendSirenStop(m_sender);
            } else {
                SendSirenPlay(m_sender, tones.data());
            }
            SendOutput(m_sender, 0x35);
            return;
        case kSirenModeButton:
            SendOutput(m_sender, 0x36);
            SendSirenMode(m_sender, 0x15);
            return;
        case kSirenOffButton:
            SendSirenStop(m_sender);
            SendOutput(m_sender, 0x3F);
            return;
        case kArmedButton:
            SendOutput(m_sender, 0x33);
            // Type 9 gets a second command after 0x33, the same code that button 1822 sends by
            // itself.
            if (m_nEcuType == 9)
                SendOutput(m_sender, 0x3E);
            return;
        default:
            break;
    }
    // The remaining buttons send their one table code; an id without a row sends nothing.
    for (const ButtonRow& row : kButtons) {
        if (row.id == buttonId) {
            SendOutput(m_sender, row.code);
            return;
        }
    }
}

}  // namespace orvel

/*
 * Polls the control unit for one status item and turns the reply into lamp, button and tachometer
 * writes. Poll checks and decodes the reply, and Display runs each table row through its own
 * filter, so a control is written only when the filter reports a change. Press goes the other way
 * and sends commands without touching the form. Initialize must run before the first Poll, because
 * the filters start out as shown and would otherwise ignore an item that is already active.
 */
#include "KestavInputs.h"

#include <string>

namespace orvel {
namespace {

using B = KestavStatus::Bit;

// dataByte counts from the reply's first data byte. With data[3] = 0x4A the bits 0x02, 0x08 and
// 0x40 are set, so ImmobilizerInactive, Siren and Led are true and BrakeOutput is false.
struct BitRow {
    B bit;
    int dataByte;
    uint8_t mask;
};

// clang-format off
constexpr BitRow kLayout[] = {
    {B::ImmobilizerInactive, 3, 0x02},
    {B::Siren,               3, 0x08},
    {B::BrakeOutput,         3, 0x10},
    {B::Led,                 3, 0x40},
    {B::Ignition,            4, 0x01},
    {B::BrakeInput,          4, 0x02},
    {B::ValetBlank,          4, 0x04},
    {B::ValetStar,           4, 0x08},
    {B::Door,                4, 0x20},
};
constexpr int kTachometerByte = 2;
constexpr uint8_t kStatusItem = 0x10;

enum class LampKind { Plain, Pulse, Valet };

struct LampRow {
    int id;
    LampKind kind;
    B bit;
    B bit2;  // Valet: the blank side
    const char* onText;
    const char* onText2;
    const char* offText;
};

// A row's position also selects its entry in m_lampFlags and m_lampPulses.
constexpr LampRow kLamps[] = {
    {1663, LampKind::Pulse, B::BrakeInput, B::BrakeInput, "Brake Lights On", "",           "Brake Lights Off"},
    {1658, LampKind::Plain, B::Ignition,   B::Ignition,   "Ignition On",     "",           "Ignition Off"},
    {1531, LampKind::Valet, B::ValetStar,  B::ValetBlank, "* Side",          "blank Side", "switch idle"},
    {1659, LampKind::Plain, B::Door,       B::Door,       "Door Open",       "",           "Door Closed"},
};

// Inverted: the item is active while its bit is clear.
enum class ButtonKind { Plain, Inverted, Pulse, NotDisplayed };

// code is the output command Press sends. For NotDisplayed rows the bit and captions are fillers
// that Display does not use, but the button still sends its code.
struct ButtonRow {
    int id;
    int picture;  // 0: none
    uint8_t code;
    ButtonKind kind;
    B bit;
    const char* offCaption;
    const char* onCaption;
};

constexpr ButtonRow kButtons[] = {
    {1822, 1965, 0x3E, ButtonKind::Inverted,     B::ImmobilizerInactive, "I&mmobilizer Inactive", "I&mmobilizer Active"},
    {1830, 1957, 0x34, ButtonKind::Plain,        B::Led,                 "Turn On &LED",          "Turn Off &LED"},
    {1829, 1956, 0x39, ButtonKind::Pulse,        B::BrakeOutput,         "Pulse &Brake Lights",   "Turn Off &Brake Lights"},
    {1831, 1963, 0x35, ButtonKind::Pulse,        B::Siren,               "C&onstant",             "&Off"},
    {1821, 0,    0x33, ButtonKind::NotDisplayed, B::Led,                 "",                      ""},
    {1824, 0,    0x36, ButtonKind::NotDisplayed, B::Led,                 "",                      ""},
    {1833, 0,    0x3F, ButtonKind::NotDisplayed, B::Led,                 "",                      ""},
};
// clang-format on

static_assert(std::size(kLamps) <= 4 && std::size(kButtons) <= 8,
              "the display state arrays hold one entry per row");

// The result is used as an index without a check, so the siren row must stay in kButtons.
int SirenRow() {
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        if (kButtons[i].id == KestavInputs::kSirenButton)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

KestavStatus DecodeKestavStatus(const uint8_t* data) {
    KestavStatus status;
    for (const BitRow& row : kLayout)
        status.bits[row.bit] = (data[row.dataByte] & row.mask) != 0;
    status.tachometer = data[kTachometerByte];
    return status;
}

KestavInputs::KestavInputs(FormSink& form, CommandSender& sender)
    : m_form(form), m_sender(sender) {}

std::vector<int> KestavInputs::Buttons() {
    return ButtonIdsOf(kButtons);
}

std::vector<ButtonPairing> KestavInputs::Pairings() {
    return PairingsOf(kButtons);
}

void KestavInputs::Initialize() {
    KestavStatus idle;
    // This bit is inverted on its button: left clear, it would show the immobilizer as active.
    idle.bits[B::ImmobilizerInactive] = true;
    Display(idle);
}

std::optional<KestavStatus> KestavInputs::Poll() {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint32_t result =
        SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_QUERY, kStatusItem}, 1, reply);
    // Reading the reply before checking the result is harmless, since missing bytes come out as
    // zero and then fail the test below.
    const ReplyBytes data = ReplyData(reply);
    // Only a status reply is shown: offline every exchange "succeeds" with an empty reply,
    // which would read as every input off and the immobilizer active.
    if (result != LINK_OK || data[0] != OP_REPLY || data[1] != kStatusItem)
        return std::nullopt;
    const KestavStatus status = DecodeKestavStatus(data.data());
    Display(status);
    return status;
}

void KestavInputs::Display(const KestavStatus& status) {
    // Unlike the lamps, the reading is written on every call.
    m_form.SetText(kTachometerText, std::to_string(status.tachometer));

    for (size_t i = 0; i < std::size(kLamps); ++i) {
        const LampRow& row = kLamps[i];
        std::optional<bool> change;
        switch (row.kind) {
            case LampKind::Plain:
                change = m_lampFlags[i].Step(status[row.bit]);
                break;
            case LampKind::Pulse:
                // After a single lit poll the history is 1 and the lamp lights; seven dark polls
                // shift it to 128, and the eighth makes it 0 and turns the lamp off.
                change = m_lampPulses[i].Step(status[row.bit]);
                break;
            case LampKind::Valet:
                // Writes the lamp itself and leaves change empty, so the common write below is
                // skipped. The star side is passed first and wins if both bits are set.
                StepTwoSidedLamp(m_form, m_lampFlags[i], row.id, status[row.bit], status[row.bit2],
                                 row.onText, row.onText2, row.offText);
                break;
        }
        if (change) {
            m_form.SetText(row.id, *change ? row.onText : row.offText);
            m_form.SetLamp(row.id, *change);
        }
    }

    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonRow& row = kButtons[i];
        std::optional<bool> change;
        switch (row.kind) {
            case ButtonKind::Plain:
                change = m_buttonFlags[i].Step(status[row.bit]);
                break;
            case ButtonKind::Inverted:
                // The flag sees the negated bit, so a clear bit selects onCaption, "Immobilizer
                // Active".
                change = m_buttonFlags[i].Step(!status[row.bit]);
                break;
            case ButtonKind::Pulse:
                change = m_buttonPulses[i].Step(status[row.bit]);
                break;
            case ButtonKind::NotDisplayed:
                break;
        }
        if (change) {
            // The caption names what the next press will do for the LED and brake lights, so an
            // active output gets the "Turn Off" text.
            m_form.SetText(row.id, *change ? row.onCaption : row.offCaption);
            m_form.SetButtonPicture(row.id, *change);
        }
    }
}

void KestavInputs::Press(int buttonId, const std::array<uint8_t, 6>& tones) {
    if (buttonId == kSirenButton) {
        // The siren counts as sounding while its filter holds it on.
        static const int siren = SirenRow();
        // The latch outlasts the gaps of a flashing siren bit: a press during a dark poll still
        // stops it, until eight dark polls in a row have cleared the latch.
        if (m_buttonPulses[static_cast<size_t>(siren)].Latched()) {
            SendSirenStop(m_sender);
        } else {
            SendSirenPlay(m_sender, tones.data());
        }
        // The output command follows in both cases, after the siren module has been told to stop
        // or play.
        SendOutput(m_sender, 0x35);
        return;
    }
    // An id that is not in the table sends nothing.
    for (const ButtonRow& row : kButtons) {
        if (row.id == buttonId) {
            SendOutput(m_sender, row.code);
            return;
        }
    }
}

}  // namespace orvel

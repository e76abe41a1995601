/*
 * Shows the inputs and outputs of an Ostra unit and sends the output commands behind the form's
 * buttons. Poll requests a status reply, DecodeOstraStatus maps it through the bit table of the
 * ECU type, and Display passes the resulting bits through per-row change detectors, so most
 * controls are touched only when something changed. Initialize must run first, because it stores
 * the type that selects layout, texts and starter handling. Press works the other way, from button
 * id to command code, and relies on state left by the last display, such as the siren latch and
 * the engine-running flag.
 */
#include "OstraInputs.h"

#include <algorithm>
#include <cstdio>

namespace orvel {
namespace {

using B = OstraStatus::Bit;

// One bit of a reply layout: data byte, mask.
struct BitRow {
    // Index into status.bits. Several layouts can name the same bit at different places, which
    // lets the display code work without knowing the layout.
    B bit;
    int dataByte;
    uint8_t mask;
};

// clang-format off
constexpr BitRow kInputsA[] = {
    {B::TransmitterActive, 5, 0x80},
    {B::BatteryLow,        5, 0x10},
    {B::Ignition,          6, 0x01},
    {B::BrakeInput,        6, 0x02},
    {B::ValetBlank,        6, 0x04},
    {B::ValetStar,         6, 0x08},
    {B::ParkInput,         6, 0x10},
    {B::Trunk,             7, 0x02},
    {B::AuxSensor,         7, 0x04},
    {B::Hood,              7, 0x10},
    {B::Door,              7, 0x20},
    {B::ImpactWarning,     7, 0x40},
    {B::ImpactAlarm,       7, 0x80},
};

// Used for types other than 5 and 6, together with kInputsA.
constexpr BitRow kOutputsA[] = {
    {B::Led,         2, 0x01},
    {B::Interior,    2, 0x04},
    {B::Aux3,        2, 0x08},
    {B::Aux1,        2, 0x10},
    {B::ParkOutput,  2, 0x20},
    {B::Aux2,        2, 0x40},
    {B::BrakeOutput, 2, 0x80},
    {B::Siren,       3, 0x01},
    {B::Armed,       3, 0x10},
    {B::Unlock,      3, 0x20},
    {B::Lock,        3, 0x80},
};

// Type 5: layout A with the starter's bits; the siren moves to bit 3.
constexpr BitRow kOutputsB[] = {
    {B::Led,            2, 0x01},
    {B::Heater,         2, 0x02},
    {B::Interior,       2, 0x04},
    {B::Aux3,           2, 0x08},
    {B::Aux1,           2, 0x10},
    {B::ParkOutput,     2, 0x20},
    {B::Aux2,           2, 0x40},
    {B::BrakeOutput,    2, 0x80},
    {B::Starter,        3, 0x01},
    {B::IgnitionActive, 3, 0x04},
    {B::Siren,          3, 0x08},
    {B::Armed,          3, 0x10},
    {B::Unlock,         3, 0x20},
    {B::StarterSystem,  3, 0x40},
    {B::Lock,           3, 0x80},
};

// Type 6: one layout for inputs and outputs.
constexpr BitRow kLayoutC[] = {
    {B::BatteryLow,        5, 0x10},
    {B::TransmitterActive, 6, 0x80},
    {B::BrakeInput,        7, 0x01},
    {B::Ignition,          7, 0x02},
    {B::Automatic,         7, 0x04},
    {B::Hood,              7, 0x08},
    {B::AuxSensor,         7, 0x20},
    {B::Door,              7, 0x40},
    {B::StarterSystem,     2, 0x01},
    {B::Starter,           2, 0x02},
    {B::Heater,            2, 0x04},
    {B::LockPlus,          3, 0x01},
    {B::Interior,          3, 0x04},
    {B::Aux1,              3, 0x10},
    {B::ParkOutput,        3, 0x20},
    {B::IgnitionEnabled,   4, 0x02},
    {B::IgnitionActive,    4, 0x04},
    {B::Siren,             4, 0x08},
    {B::UnlockPlus,        4, 0x10},
    {B::UnlockMinus,       4, 0x20},
    {B::LockMinus,         4, 0x80},
};

// Selects how a lamp row is evaluated. Plain and Pulse show one bit through different detectors,
// Transmitter builds its text from the remote and button numbers, and Valet and Sensor combine two
// bits.
enum class LampKind { Plain, Pulse, Transmitter, Valet, Sensor };

// Lamps of the form. bit2 is the second bit of two-bit items (valet blank side, impact
// warning); text2 the second active text; ncOn/ncOff the hood texts of the types with a
// normally-closed hood switch.
struct LampRow {
    int id;
    LampKind kind;
    B bit;
    // Rows that need one bit repeat it here; only the Valet and Sensor branches read this field.
    B bit2;
    const char* onText;
    const char* onText2;
    const char* offText;
};

// A row's position also selects its change detector in Display, so the detector arrays must have
// at least as many entries as this table has rows.
constexpr LampRow kLamps[] = {
    {1652, LampKind::Transmitter, B::TransmitterActive, B::TransmitterActive, "",                   "",                       "waiting for button push"},
    {1658, LampKind::Plain,       B::Ignition,          B::Ignition,          "Ignition On",        "",                       "Ignition Off"},
    {1663, LampKind::Pulse,       B::BrakeInput,        B::BrakeInput,        "Brake Lights On",    "",                       "Brake Lights Off"},
    {1531, LampKind::Valet,       B::ValetStar,         B::ValetBlank,        "* Side",             "blank Side",             "switch idle"},
    {1530, LampKind::Pulse,       B::ParkInput,         B::ParkInput,         "Park Lights On",     "",                       "Park Lights Off"},
    {1660, LampKind::Plain,       B::Trunk,             B::Trunk,             "Trunk Open",         "",                       "Trunk Closed"},
    {1656, LampKind::Plain,       B::AuxSensor,         B::AuxSensor,         "Auxiliary Sensor\nActive", "",                 "Auxiliary Sensor\nInactive"},
    {1661, LampKind::Plain,       B::Hood,              B::Hood,              "Hood Open",          "",                       "Hood Closed"},
    {1659, LampKind::Plain,       B::Door,              B::Door,              "Door Open",          "",                       "Door Closed"},
    {1389, LampKind::Sensor,      B::ImpactAlarm,       B::ImpactWarning,     "Impact Sensor\nAlarm", "Impact Sensor\nWarning", "Impact Sensor\nInactive"},
};
constexpr int kHoodLamp = 1661;

// Lock and Unlock behave like Plain except on type 6, where the polarity is shown. NotDisplayed
// rows get no caption from the button loop.
enum class ButtonKind { Plain, Pulse, Lock, Unlock, NotDisplayed };

struct ButtonRow {
    int id;
    int picture;  // 0: none
    // The command code Press sends for the button when no special case handles it.
    uint8_t code;
    ButtonKind kind;
    B bit;
    const char* offCaption;
    const char* onCaption;
};

// For NotDisplayed rows the button loop never reads the bit, so the Led entries there are only
// fillers. The heater and start buttons get their captions from StarterItems instead.
constexpr ButtonRow kButtons[] = {
    {1818, 1960, 0x3B, ButtonKind::Plain,        B::Aux1,        "Activate\nAux &1",                   "Deactivate\nAux &1"},
    {1819, 1961, 0x3C, ButtonKind::Plain,        B::Aux2,        "Activate\nAux &2",                   "Deactivate\nAux &2"},
    {1820, 1962, 0x3D, ButtonKind::Plain,        B::Aux3,        "Activate\nAux &3",                   "Deactivate\nAux &3"},
    {1821, 1964, 0x33, ButtonKind::Plain,        B::Armed,       "Dis&armed/Not Immobilized",          "&Armed/Immobilized"},
    {1823, 1958, 0x32, ButtonKind::Plain,        B::Interior,    "Turn On &Interior Light",            "Turn Off &Interior Light"},
    {1826, 1953, 0x30, ButtonKind::Lock,         B::Lock,        "Lock &Door",                         "Door Locking"},
    {1827, 1954, 0x31, ButtonKind::Unlock,       B::Unlock,      "&Unlock Door",                       "Door Unlocking"},
    {1828, 1955, 0x37, ButtonKind::Pulse,        B::ParkOutput,  "Pulse\n&Park Lights",                "Turn Off\n&Park Lights"},
    {1829, 1956, 0x39, ButtonKind::Pulse,        B::BrakeOutput, "Pulse &Brake Lights",                "Turn Off &Brake Lights"},
    {1830, 1957, 0x34, ButtonKind::Plain,        B::Led,         "Turn On &LED",                       "Turn Off &LED"},
    {1831, 1963, 0x35, ButtonKind::Pulse,        B::Siren,       "C&onstant",                          "&Off"},
    {1832, 0,    0x3A, ButtonKind::NotDisplayed, B::Heater,      "A&ctivate Heater,Ignition&&& AC",    "De&activate Heater,Ignition&&& AC"},
    {1825, 0,    0x38, ButtonKind::NotDisplayed, B::Starter,     "S&tart Engine",                      "S&top Engine"},
    {1833, 0,    0x3F, ButtonKind::NotDisplayed, B::Led,         "",                                   ""},
    {1822, 0,    0x3E, ButtonKind::NotDisplayed, B::Led,         "",                                   ""},
    {1824, 0,    0x36, ButtonKind::NotDisplayed, B::Led,         "",                                   ""},
};
// clang-format on
constexpr int kHeaterButton = 1832;
constexpr int kHeaterLamp = 1662;
constexpr int kStarterLamp = 1657;
constexpr int kIgnitionLamp = 1664;
constexpr int kTransmissionText = 1533;
constexpr int kTachometer = 1546;

// The remote-starter group, hidden on the types without a starter.
const std::vector<int> kStarterGroup = {1975, 1546, 1977, 1533, 1976, 1554, 1555,
                                        1978, 1825, 1657, 1664, 1662, 1832};

// One set of ECU types and the controls they lack. starterGroup adds the whole remote-starter
// group to the listed ids.
struct HideRow {
    std::vector<int> types;
    std::vector<int> hidden;
    bool starterGroup;
};

// clang-format off
const HideRow kHideRows[] = {
    {{5},              {1977, 1533, 1819, 1820, 1961, 1962},                                                     false},
    {{6},              {1531, 1991, 1530, 1660, 1656, 1819, 1820, 1829, 1821, 1830, 1961, 1962, 1956, 1964, 1990, 1957}, false},
    {{17, 18, 22, 23}, {1530, 4045, 1389, 1656},                                                                 true},
    {{19},             {1530, 4045, 1389, 1656, 1820, 1962},                                                     true},
    {{21, 24, 25},     {1530, 4045, 1389, 1656, 4049, 1663, 1829, 1956, 1820, 1962},                             true},
    {{2},              {},                                                                                       true},
};
// clang-format on

size_t ButtonIndex(int id) {
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        if (kButtons[i].id == id)
            return i;
    }
    // An id outside the table yields 0, the first row, so callers must pass an id that the table
    // holds.
    return 0;
}

bool OneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Only sets bits and never clears one, so the status must start out empty. Several tables can then
// be applied to the same status one after another.
void Apply(const BitRow* rows, size_t count, const uint8_t* data, OstraStatus& status) {
    for (size_t i = 0; i < count; ++i) {
        if (data[rows[i].dataByte] & rows[i].mask)
            status.bits[rows[i].bit] = true;
    }
}

}  // namespace

// Reads data bytes up to index 8, so the caller must supply at least nine. Type 6 has one combined
// table; the other types use the common inputs plus one of two output tables.
OstraStatus DecodeOstraStatus(int ecuType, const uint8_t* data) {
    OstraStatus status;
    if (ecuType == 6) {
        Apply(kLayoutC, std::size(kLayoutC), data, status);
        // The low nibbles count from 0 and are shown from 1, giving 1 to 16. Type 6 has the remote
        // in byte 5 and the button in byte 6; the other types have them the other way round.
        status.remote = (data[5] & 0x0F) + 1;
        status.button = (data[6] & 0x0F) + 1;
    } else {
        Apply(kInputsA, std::size(kInputsA), data, status);
        // Byte 5 also carries flags in its high bits. 0x93 means transmitter active, battery low
        // and button 4.
        status.button = (data[5] & 0x0F) + 1;
        status.remote = (data[6] & 0x0F) + 1;
        if (ecuType == 5) {
            Apply(kOutputsB, std::size(kOutputsB), data, status);
            // The type 5 layout has no bit for this, and without the line the ignition lamp would
            // always read "Disabled".
            status.bits[B::IgnitionEnabled] = true;
        } else {
            Apply(kOutputsA, std::size(kOutputsA), data, status);
        }
    }
    // Pulses per second: a count, never negative.
    status.tachometer = data[8];
    return status;
}

OstraInputs::OstraInputs(FormSink& form, CommandSender& sender, MessageBoxSeam& messages,
                         Clock& clock)
    : m_form(form), m_sender(sender), m_messages(messages), m_clock(clock) {}

std::vector<int> OstraInputs::Buttons() {
    // The ids come from the same table that Display and Press use, so a button added there appears
    // here too.
    return ButtonIdsOf(kButtons);
}

std::vector<ButtonPairing> OstraInputs::Pairings() {
    return PairingsOf(kButtons);
}

// Prepares the form for one ECU type. The type has to be stored before Display and HasStarter are
// used below, since both depend on it.
void OstraInputs::Initialize(int ecuType, bool manualOption, uint16_t calibrationWord) {
    m_nEcuType = ecuType;
    m_voltagePolls = 0;

    // A type that no row lists keeps all controls visible. Types 5 and 6 have rows without the
    // starter group, so most of their starter controls stay.
    for (const HideRow& row : kHideRows) {
        if (std::find(row.types.begin(), row.types.end(), ecuType) == row.types.end())
            continue;
        for (int id : row.hidden)
            m_form.Show(id, false);
        if (row.starterGroup) {
            for (int id : kStarterGroup)
                m_form.Show(id, false);
        }
    }
    if (ecuType == 6)
        m_form.Enable(kTachometer, true);

    // The transmitter starts as if a button had been seen, so the first poll without one
    // writes "waiting for button push".
    m_form.SetText(1652, "Remote ID:1 | Button:1 | Battery: OK");
    // The lamp is lit to match the text above, as it would be after a real button push.
    m_form.SetLamp(1652, true);
    // The empty status takes the same path as a poll result, so the detectors have already been
    // stepped once before the first reply.
    Display(OstraStatus{});

    // The manual option counts only for type 5, and StartOrStopEngine uses it to choose its
    // message.
    m_bManual = ecuType == 5 && manualOption;
    // A word of 0 or 0xFFFF is taken as no calibration, and the voltage text then says so instead
    // of giving a number.
    m_bCalibrated = calibrationWord != 0 && calibrationWord != 0xFFFF;
    // The word holds the factor in thousandths: 1050 gives 1.05. Without calibration the factor
    // stays 1.
    m_fFactor = m_bCalibrated ? static_cast<float>(calibrationWord) / 1000.0f : 1.0f;
    if (HasStarter())
        m_form.Enable(kStartButton, !manualOption);
}

uint32_t OstraInputs::Poll() {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint32_t status =
        SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_QUERY, 0x10}, 1, reply);
    // On a failed query the display keeps its last state, and the caller gets the link status.
    if (status != LINK_OK)
        return status;
    Display(DecodeOstraStatus(m_nEcuType, ReplyData(reply).data()));
    // A second query on the same link. Its result does not change the status returned here.
    if (HasStarter())
        ReadBatteryAndTemperature();
    return status;
}

// Works through lamps, then buttons, then starter items. Each detector returns a value only when
// there is something to show, and an empty result leaves the control alone, which avoids rewriting
// the form at each poll.
void OstraInputs::Display(const OstraStatus& status) {
    const bool normallyClosedHood = OneOf(m_nEcuType, {17, 18, 21, 22, 24, 25});

    for (size_t i = 0; i < std::size(kLamps); ++i) {
        const LampRow& row = kLamps[i];
        const bool active = status[row.bit];
        switch (row.kind) {
            case LampKind::Plain:
            case LampKind::Pulse: {
                // The row index picks the detector, so each lamp keeps its own history in the
                // array for its kind.
                const auto change = row.kind == LampKind::Pulse ? m_lampPulses[i].Step(active)
                                                                : m_lampFlags[i].Step(active);
                if (!change)
                    break;
                // Only the wording differs for these types; the bit and the lamp state are handled
                // as for the others.
                if (row.id == kHoodLamp && normallyClosedHood) {
                    m_form.SetText(row.id, *change ? "Hood/NC Open" : "Hood/NC Closed");
                } else {
                    m_form.SetText(row.id, *change ? row.onText : row.offText);
                }
                m_form.SetLamp(row.id, *change);
                break;
            }
            case LampKind::Transmitter: {
                char text[96] = "";
                // The text is built only while a transmitter is active. Otherwise it stays empty
                // and the row's waiting text is passed along as the idle text.
                if (active) {
                    std::snprintf(text, sizeof text, "Remote ID:%d | Button:%d | %s", status.remote,
                                  status.button,
                                  status[B::BatteryLow] ? "Battery: LOW" : "Battery: OK");
                }
                StepTransmitterLamp(m_form, m_lampFlags[i], row.id, active, text, row.offText);
                break;
            }
            case LampKind::Valet:
                // The first bit and text belong to the star side, the second to the blank side, as
                // ordered in the table row.
                StepTwoSidedLamp(m_form, m_lampFlags[i], row.id, status[row.bit], status[row.bit2],
                                 row.onText, row.onText2, row.offText);
                break;
            case LampKind::Sensor: {
                // The alarm bit is passed first and the warning bit second, matching the order of
                // the two active texts.
                const auto change = m_lampSensors[i].Step(status[row.bit], status[row.bit2]);
                if (change)
                    ShowSensorLamp(m_form, row.id, *change, row.onText, row.onText2, row.offText);
                break;
            }
        }
    }

    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonRow& row = kButtons[i];
        // Stays empty for rows that write their own text or show nothing, so the common update
        // after the switch skips them.
        std::optional<bool> change;
        switch (row.kind) {
            case ButtonKind::Plain:
                change = m_buttonFlags[i].Step(status[row.bit]);
                break;
            case ButtonKind::Pulse:
                change = m_buttonPulses[i].Step(status[row.bit]);
                break;
            case ButtonKind::Lock:
            case ButtonKind::Unlock: {
                // Other types have one bit for each direction and are treated like plain buttons.
                if (m_nEcuType != 6) {
                    change = m_buttonFlags[i].Step(status[row.bit]);
                    break;
                }
                // Type 6 reports the lock outputs with their polarity.
                const bool lock = row.kind == ButtonKind::Lock;
                // Lock and unlock keep separate detectors, since each has its own pair of polarity
                // bits and its own history.
                PolarityLock& polarity = lock ? m_lockPolarity : m_unlockPolarity;
                const auto shown =
                    lock ? polarity.Step(status[B::LockPlus], status[B::LockMinus])
                         : polarity.Step(status[B::UnlockPlus], status[B::UnlockMinus]);
                // Nothing new to show; this leaves the outer switch with change still empty.
                if (!shown)
                    break;
                switch (*shown) {
                    case PolarityShow::Plus:
                        m_form.SetText(row.id, lock ? "Door Locking(+)" : "Door Unlocking(+)");
                        break;
                    case PolarityShow::Minus:
                        m_form.SetText(row.id, lock ? "Door Locking(-)" : "Door Unlocking(-)");
                        break;
                    case PolarityShow::Idle:
                        m_form.SetText(row.id, row.offCaption);
                        break;
                    case PolarityShow::Error:
                        m_form.SetText(row.id, lock ? "Door Lock Error" : "Door Unlock Error");
                        break;
                }
                // The active picture is used for the error state as well, since only Idle turns it
                // off.
                m_form.SetButtonPicture(row.id, *shown != PolarityShow::Idle);
                break;
            }
            case ButtonKind::NotDisplayed:
                break;
        }
        // The common update for Plain and Pulse rows and for the lock rows of types other than 6.
        // Caption and picture change together.
        if (change) {
            m_form.SetText(row.id, *change ? row.onCaption : row.offCaption);
            m_form.SetButtonPicture(row.id, *change);
        }
    }

    if (HasStarter())
        StarterItems(status);
}

// Updates the remote-starter controls and the engine-running flag that StartOrStopEngine and
// ClearAllOutputs consult later.
void OstraInputs::StarterItems(const OstraStatus& status) {
    // The tachometer first, so the start button below judges the current reading.
    if (m_lastTachometer != status.tachometer) {
        // Remembered for the comparison at the next poll and for the start button's rule further
        // down.
        m_lastTachometer = status.tachometer;
        m_form.SetText(kTachometer, std::to_string(status.tachometer) + " (pulses/sec)");
    }

    const bool system = status[B::StarterSystem];
    const bool starter = status[B::Starter];
    // The text joins two independent bits and is written at each call, because either half may
    // have changed. The lamp follows the starter bit alone.
    m_form.SetText(kStarterLamp, std::string(system ? "SRS Active\n" : "SRS Inactive\n") +
                                     (starter ? "Starter On" : "Starter Off"));
    if (const auto change = m_starterLamp.Step(starter))
        m_form.SetLamp(kStarterLamp, *change);

    // An active starter system counts as a running engine, and the button then offers to stop it
    // whatever the tachometer shows.
    if (system) {
        m_form.Enable(kStartButton, true);
        m_form.SetText(kStartButton, "S&top Engine");
        m_bEngineRunning = true;
    } else {
        m_form.SetText(kStartButton, "S&tart Engine");
        m_bEngineRunning = false;
        // With the system inactive, a non-zero tachometer means the engine turns for another
        // reason, so starting is blocked. No reading yet counts as 0.
        m_form.Enable(kStartButton, m_lastTachometer.value_or(0) == 0);
    }

    // The detector watches the active bit alone; the enabled half of the text is taken along when
    // that bit changes.
    if (const auto change = m_ignitionControl.Step(status[B::IgnitionActive])) {
        m_form.SetText(
            kIgnitionLamp,
            std::string(status[B::IgnitionEnabled] ? "Ignition\nEnabled/" : "Ignition\nDisabled/") +
                (*change ? "Active" : "Inactive"));
        m_form.SetLamp(kIgnitionLamp, *change);
    }

    if (const auto change = m_heater.Step(status[B::Heater])) {
        m_form.SetText(kHeaterLamp, *change ? "Heater/AC\nActive" : "Heater/AC\nInactive");
        m_form.SetLamp(kHeaterLamp, *change);
        // The heater button's caption is set here because its table row is NotDisplayed. It names
        // the action a press would cause, the opposite of the lamp's state.
        m_form.SetText(kHeaterButton, *change ? "De&activate Heater,Ignition&&& AC"
                                              : "A&ctivate Heater,Ignition&&& AC");
    }

    // Only the type 6 layout reports the transmission bit, so for the other types it would always
    // read as manual.
    if (m_nEcuType == 6) {
        if (const auto change = m_transmission.Step(status[B::Automatic])) {
            m_form.SetText(kTransmissionText, *change ? "Automatic" : "Manual");
            m_form.Enable(kStartButton, *change);
        }
    }
}

void OstraInputs::ReadBatteryAndTemperature() {
    // Skips kVoltagePolls polls and reads on the next one, so this slower query does not accompany
    // each status query.
    if (++m_voltagePolls <= kVoltagePolls)
        return;
    // Reset before the query, so a failed reading also waits a full round before the next attempt.
    m_voltagePolls = 0;
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    // A reading that did not arrive is not shown: the texts keep the last real values.
    if (SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_QUERY, 0x11}, 1, reply) != LINK_OK)
        return;
    const ReplyBytes data = ReplyData(reply);
    // The raw byte is turned into degrees before the comparison, so raw values that give the same
    // temperature cause no rewrite.
    const int temperature = m_temperatureTable.TemperatureForRaw(data[2]);
    const int count = data[3];
    // Both texts are refreshed together as soon as either value differs.
    if (temperature == m_lastTemperature && count == m_lastVoltageCount)
        return;
    m_lastTemperature = temperature;
    m_lastVoltageCount = count;
    m_form.SetText(kTemperatureText, std::to_string(temperature) + " (celcius)");
    if (m_bCalibrated) {
        char text[48];
        // The scale's volts are multiplied by the calibration factor: 12.0 with a factor of 1.05
        // shows as 12.6.
        std::snprintf(text, sizeof text, "%.1f (volts)",
                      static_cast<double>(m_voltageScale.VoltsForCount(count) * m_fFactor));
        m_form.SetText(kVoltageText, text);
    } else {
        m_form.SetText(kVoltageText, "  Voltage: no cal");
    }
}

// The start, siren, siren mode and clear buttons need more than one plain command and are handled
// first. Other ids are looked up in the button table, and an id not found there does nothing.
void OstraInputs::Press(int buttonId, const std::array<uint8_t, 6>& tones) {
    switch (buttonId) {
        case kStartButton:
            StartOrStopEngine();
            return;
        case kSirenButton:
            // Whether the press starts or stops the siren depends on the last displayed state, not
            // on a fresh query.
            if (m_buttonPulses[ButtonIndex(kSirenButton)].Latched()) {
                SendSirenStop(m_sender);
            } else {
                SendSirenPlay(m_sender, tones.data());
            }
            // The same output code follows in both cases; only the siren command sent before it
            // differs.
            SendOutput(m_sender, 0x35);
            return;
        case kSirenModeButton:
            SendOutput(m_sender, 0x36);
            // These types need a siren mode command in addition to the output command.
            if (OneOf(m_nEcuType, {17, 18, 19, 21, 22, 23, 24, 25}))
                SendSirenMode(m_sender, 0x15);
            return;
        case kClearAllButton:
            ClearAllOutputs();
            return;
        default:
            break;
    }
    // Codes come from the table, so a new plain button needs only a row there.
    for (const ButtonRow& row : kButtons) {
        if (row.id == buttonId) {
            SendOutput(m_sender, row.code);
            return;
        }
    }
}

// Asks for confirmation only when the engine is not running; stopping goes straight to the
// command.
void OstraInputs::StartOrStopEngine() {
    if (!m_bEngineRunning) {
        if (m_bManual) {
            m_messages.Show(kManualNotice, "", MbButtons::Ok, MbIcon::Information);
        } else {
            // Two questions in a row, first the neutral warning and then the start question. Any
            // answer but OK to either one ends the method before anything is sent.
            if (m_messages.Show(kNeutralWarning, "", MbButtons::OkCancel, MbIcon::Exclamation) !=
                MbAnswer::Ok)
                return;
            if (m_messages.Show(kStartQuestion, "", MbButtons::OkCancel, MbIcon::Question) !=
                MbAnswer::Ok)
                return;
        }
    }
    // One code serves both directions, so the meaning of the command depends on the state the unit
    // is in.
    SendOutput(m_sender, 0x38);
}

void OstraInputs::ClearAllOutputs() {
    // With the type-5 starter running, stop the engine first and wait until the starter
    // reports inactive, so clearing the outputs does not cut a running engine's outputs.
    if (m_nEcuType == 5 && m_bEngineRunning) {
        // The same code that the start button sends, here without questions because the engine is
        // known to be running.
        SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_SET, 0x38}, 1);
        // The number of checks is limited, so a unit that stops answering cannot hold the screen
        // here for good.
        for (int check = 0; check < kStopChecks; ++check) {
            // The pause comes before each query, giving the unit time to act on the stop command
            // before the first check.
            m_clock.SleepMs(kStopCheckPauseMs);
            CLinkPacket reply = CLinkPacket::ReceiveBuffer();
            const uint32_t status =
                SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_QUERY, 0x10}, 1, reply);
            // Mask 0x40 in byte 3 is the StarterSystem bit of the type 5 layout. A failed query
            // proves nothing and just uses up one check.
            if (status == LINK_OK && (ReplyData(reply)[3] & 0x40) == 0)
                break;
        }
    }
    SendOutput(m_sender, 0x3F);
}

}  // namespace orvel

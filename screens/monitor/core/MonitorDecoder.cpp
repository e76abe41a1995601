/*
 * Sorts captured bus frames by their nodes and turns each report into lamp, text and enable calls
 * on the form. Tick is the entry point: it runs the demonstration when offline, keeps the count of
 * empty polls behind the bus-activity indicator, drops invalid frames and picks a decoder. Each
 * decoder first copies the frame into its own record and then reads data bytes from that record.
 * The demonstration shares the status record and the lamp helpers with the live broadcast, so the
 * helpers' memory of the lit lamp holds for both.
 */
#include "MonitorDecoder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "SystemState.h"

namespace orvel {
namespace {

// Function lamps of the status broadcast: lit when the bit is set or, in the demonstration,
// when the function index equals the row's number.
struct FunctionLampRow {
    // Numbers start at 1 so that a demonstration index of 0 matches no row and leaves live
    // decoding unaffected.
    int number;
    int id;
    // Counted from the first data byte, which Data finds three bytes into the record.
    int dataByte;
    uint8_t mask;
    const char* onText;
    const char* offText;
};

// clang-format off
constexpr FunctionLampRow kFunctionLamps[] = {
    {1, 1722, 2, 0x80, "Brakelight On",       "Brakelight Off"},
    {2, 1760, 2, 0x40, "Hood Open",           "Hood Closed"},
    {3, 1723, 3, 0x08, "Door Open",           "Door Closed"},
    {4, 1718, 3, 0x01, "Aux 1 Active",        "Aux 1 Inactive"},
    {5, 1719, 3, 0x02, "Aux 2 Active",        "Aux 2 Inactive"},
    {6, 1720, 3, 0x04, "Aux 3 Active",        "Aux 3 Inactive"},
    {7, 1721, 3, 0x10, "Internal Starter On", "Internal Starter Off"},
};

// Lamps of the remote-start module's report: bit of data[2], texts.
struct ModuleLampRow {
    int id;
    uint8_t mask;
    const char* onText;
    const char* offText;
};

constexpr ModuleLampRow kModuleLamps[] = {
    {1634, 0x80, "IgnaraStart 4 Active", "IgnaraStart 4 Inactive"},
    {1631, 0x02, "Hood Open",            "Hood Closed"},
    {1632, 0x01, "Brakelight On",        "Brakelight Off"},
};

constexpr int kModuleControls[] = {1762, 1637, 1634, 1635, 1636, 1633, 1631, 1632};

// Pager function buttons enabled by the report's bits.
struct PagerButtonRow {
    int id;
    int dataByte;
    uint8_t mask;
};

// The last two rows use the low two bits of data[3]; the other six bits of that byte select the
// sensor caption.
constexpr PagerButtonRow kPagerButtons[] = {
    {1728, 2, 0x01}, {1729, 2, 0x02}, {1730, 2, 0x04}, {1731, 2, 0x08},
    {1732, 2, 0x10}, {1733, 2, 0x20}, {1734, 2, 0x40},
    {1737, 3, 0x01}, {1738, 3, 0x02},
};

// Caption of the sensor button by the bits of data[3], low to high: the highest set bit wins.
struct SensorCaptionRow {
    uint8_t mask;
    const char* caption;
};

// The order matters: the scan keeps the last match, so a row moved up would lose to lower bits.
constexpr SensorCaptionRow kSensorCaptions[] = {
    {0x04, "Enable Sensor 1"},
    {0x08, "Disable Sensor 1"},
    {0x10, "Enable Sensor 2"},
    {0x20, "Disable Sensor 2"},
    {0x40, "Enable Sensor 3"},
    {0x80, "Disable Sensor 3"},
};
// clang-format on

constexpr int kPagerDisabled[] = {1728, 1729, 1730, 1731, 1732, 1733,
                                  1734, 1737, 1738, 1739, 1740, 1741};

// Copies a frame into a record; the bytes beyond the frame's own length read as zero, so a
// short report never shows its checksum or an older frame's bytes as data.
template <class Record>
void CopyFrame(Record& record, const uint8_t* frame) {
    record.fill(0);
    // The limit keeps the copy inside the record whatever length the header claims. The length
    // counts the checksum, which the copy below leaves out.
    const size_t length = std::min(CLinkPacket::FrameLengthFromHeader(frame[0]), record.size());
    std::memcpy(record.data(), frame, length - 1);
}

}  // namespace

MonitorDecoder::MonitorDecoder(FormSink& form, SystemFlagsSink& flags)
    : m_form(form), m_flags(flags) {}

void MonitorDecoder::Start() {
    // A value other than 0 lets a valid frame on the very first tick show the indicator.
    m_emptyPolls = -1;
}

void MonitorDecoder::Tick(bool offline, uint32_t readStatus, const CLinkPacket& frame) {
    if (offline)
        DemonstrationStep();

    if (readStatus != LINK_OK) {
        // The counter stops at INT_MAX, because a signed overflow during a long silence would be
        // undefined.
        if (m_emptyPolls < INT_MAX)
            ++m_emptyPolls;
        // Equality hides the indicator on the fourth empty poll in a row; later empty polls find
        // it already hidden and cause no repaint.
        if (m_emptyPolls == kSilentPolls && m_bBusActivityShown) {
            m_bBusActivityShown = false;
            m_form.Show(kBusActivity, false);
            m_form.Repaint();
        }
        return;
    }
    // A frame with a bad checksum or too short to carry anything changes nothing.
    if (!frame.IsValidFrame())
        return;

    if (m_emptyPolls != 0 && !m_bBusActivityShown) {
        m_form.Show(kBusActivity, true);
        m_form.Repaint();
        m_bBusActivityShown = true;
    }
    m_emptyPolls = 0;

    const uint8_t destination = frame.GetDestination();
    const uint8_t source = frame.GetSource();
    // The two reports addressed to the control unit are told apart by their source, while a
    // broadcast is accepted from any source.
    if (destination == NODE_CONTROL_UNIT && source == NODE_STARTER) {
        DecodeModuleReport(frame.GetFrame());
    } else if (destination == NODE_CONTROL_UNIT && source == NODE_PAGER) {
        DecodePagerReport(frame.GetFrame());
    } else if (destination == NODE_BROADCAST) {
        DecodeStatusBroadcast(frame.GetFrame());
    }
}

void MonitorDecoder::DecodeModuleReport(const uint8_t* frame) {
    CopyFrame(m_module, frame);
    const uint8_t b = Data(m_module, 2);

    for (int id : kModuleControls)
        m_form.Enable(id, true);

    for (const ModuleLampRow& row : kModuleLamps) {
        const bool on = (b & row.mask) != 0;
        m_form.SetText(row.id, on ? row.onText : row.offText);
        m_form.SetLamp(row.id, on);
    }

    // Bit 0x40 has a meaning only while 0x20 reports a running engine. For 0x2C the engine runs
    // below idle, and bits 2 to 4 give flash code 3.
    if (b & 0x20) {
        m_form.SetText(1635, (b & 0x40) ? "Engine Above Idle" : "Engine Below Idle");
        m_form.SetLamp(1635, true);
    } else {
        m_form.SetText(1635, "Engine Off");
        m_form.SetLamp(1635, false);
    }

    // A non-zero flash code is latched and held for a number of reports; a second code while
    // one is latched is not shown.
    const int code = (b >> 2) & 0x07;
    char text[32];
    std::snprintf(text, sizeof text, "Flash Code : %d", code);
    // With code 3 in one report and 0 afterwards, the first report latches it and leaves the hold
    // at 9. The tenth report brings the hold to 0 and the eleventh clears the lamp. The latch
    // opens again only on a zero code after the hold has run out.
    if (code == 0 && m_flashHold == 0) {
        m_form.SetText(kFlashCodeLamp, text);
        m_form.SetLamp(kFlashCodeLamp, false);
        m_latchedFlashCode = 0;
    } else if (m_latchedFlashCode == 0) {
        m_latchedFlashCode = code;
        m_flashHold = kFlashHold;
        m_form.SetText(kFlashCodeLamp, text);
        m_form.SetLamp(kFlashCodeLamp, true);
    }
    if (m_flashHold > 0)
        --m_flashHold;
}

void MonitorDecoder::DecodePagerReport(const uint8_t* frame) {
    CopyFrame(m_pager, frame);
    // Two leading zeros make the indexes equal the data byte numbers used in the tables.
    const uint8_t p[] = {
        0, 0, Data(m_pager, 2), Data(m_pager, 3), Data(m_pager, 4), Data(m_pager, 5)};

    // Everything is disabled first, so a button whose bit has dropped since the last report does
    // not stay enabled.
    for (int id : kPagerDisabled)
        m_form.Enable(id, false);

    m_form.Enable(kPagerId, true);
    // Each nibble prints in decimal, so 10..15 take two digits.
    char text[48];
    // Bytes 0x12 and 0xA3 print as "12103": 1, 2, 10, 3.
    std::snprintf(text, sizeof text, "Pager ID: %d%d%d%d", p[4] >> 4, p[4] & 0x0F, p[5] >> 4,
                  p[5] & 0x0F);
    m_form.SetText(kPagerId, text);
    m_form.Enable(1763, true);

    for (const PagerButtonRow& row : kPagerButtons) {
        if (p[row.dataByte] & row.mask)
            m_form.Enable(row.id, true);
    }

    const char* caption = nullptr;
    for (const SensorCaptionRow& row : kSensorCaptions) {
        if (p[3] & row.mask)
            caption = row.caption;
    }
    // With none of the six sensor bits set, the button stays disabled and keeps its old caption.
    if (caption != nullptr) {
        m_form.Enable(kSensorButton, true);
        m_form.SetText(kSensorButton, caption);
    }
}

void MonitorDecoder::DecodeStatusBroadcast(const uint8_t* frame) {
    CopyFrame(m_status, frame);
    // Reads the record just filled, so the copy must come first.
    FunctionLamps();

    const uint8_t s2 = Data(m_status, 2);
    if (const auto state = SystemStateOf(s2)) {
        // A state may leave either flag alone, which is why each has a third value beside set and
        // clear.
        if (state->armedLock != FlagEffect::Unchanged) {
            m_flags.SetArmedLock(state->armedLock == FlagEffect::Set);
        }
        if (state->programmingAllowed != FlagEffect::Unchanged) {
            m_flags.SetProgrammingAllowed(state->programmingAllowed == FlagEffect::Set);
        }
        LightStateLamp(state->code);
    }

    // The two-bit field is 0 for no lamp and 1 to 3 for a lamp, so the subtraction gives -1 or an
    // index. 0x20 gives 1, which is lamp 1716.
    const int threeWay = ((s2 & 0x30) >> 4) - 1;
    if (threeWay >= 0) {
        LightThreeWayLamp(threeWay);
    } else if (m_litThreeWay >= 0) {
        m_form.SetLamp(kThreeWayLamps[m_litThreeWay], false);
        m_litThreeWay = -1;
    }
}

void MonitorDecoder::DemonstrationStep() {
    // The counter runs from 0 to 20. State lamps move at 0, the other two groups at 10, so the
    // changes do not fall on the same tick.
    if (++m_demoTick >= kDemoTicks)
        m_demoTick = 0;
    if (m_demoTick == 0) {
        // States run 0 to 10, one for each entry of kStateLamps.
        if (++m_demoState > 10)
            m_demoState = 0;
        LightStateLamp(m_demoState);
    }
    if (m_demoTick == 10) {
        if (++m_demoThreeWay > 3)
            m_demoThreeWay = 0;
        // Value 3 is a pause that leaves the last lamp lit.
        if (m_demoThreeWay <= 2)
            LightThreeWayLamp(m_demoThreeWay);
    }
    // Clearing the two bytes the function lamps read removes bits left by an earlier broadcast, so
    // only the demonstration's lamp is lit.
    m_status[5] = 0;  // data[2]
    m_status[6] = 0;  // data[3]
    if (m_demoTick == 10) {
        // Index 0 is a step with all function lamps off, followed by rows 1 to 7.
        if (++m_demoFunction > 7)
            m_demoFunction = 0;
    }
    FunctionLamps();
}

void MonitorDecoder::FunctionLamps() {
    for (const FunctionLampRow& row : kFunctionLamps) {
        const bool on =
            (Data(m_status, row.dataByte) & row.mask) != 0 || m_demoFunction == row.number;
        m_form.SetText(row.id, on ? row.onText : row.offText);
        m_form.SetLamp(row.id, on);
    }
}

// Keeps at most one state lamp lit by remembering the last one. The code indexes kStateLamps
// unchecked and must be 0 to 10.
void MonitorDecoder::LightStateLamp(int code) {
    if (code == m_litState)
        return;
    if (m_litState >= 0)
        m_form.SetLamp(kStateLamps[m_litState], false);
    m_form.SetLamp(kStateLamps[code], true);
    m_litState = code;
}

// The same scheme for the three-way group, with an index of 0 to 2. Its memory is reset to -1 when
// a broadcast reports no lamp.
void MonitorDecoder::LightThreeWayLamp(int index) {
    if (index == m_litThreeWay)
        return;
    if (m_litThreeWay >= 0)
        m_form.SetLamp(kThreeWayLamps[m_litThreeWay], false);
    m_form.SetLamp(kThreeWayLamps[index], true);
    m_litThreeWay = index;
}

}  // namespace orvel

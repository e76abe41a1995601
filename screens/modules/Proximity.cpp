/*
 * Turns the stored proximity and light-sensor words into two levels and one exit command, then
 * drives the unit with short command packets. Open has to run first, since Step, Exit and the
 * level texts work from the members it fills. Poll is for repeated calls in between and changes
 * only the zone members. The packets go out through Send, which reports a timeout when there is no
 * link, so the levels can still be stepped without one.
 */
#include "Proximity.h"

#include <algorithm>
#include <cstdio>

#include "EEPROMClass.h"
#include "LinkPacket.h"
#include "UnitLink.h"

namespace orvel {

namespace {

struct LevelCommand {
    ProximityZone zone;
    bool up;
    uint8_t item;
};

// clang-format off
constexpr LevelCommand kLevelCommands[] = {
    {ProximityZone::Alarm,   true,  0x15},
    {ProximityZone::Alarm,   false, 0x16},
    {ProximityZone::Warning, true,  0x17},
    {ProximityZone::Warning, false, 0x18},
};
// clang-format on

constexpr uint8_t ITEM_STATUS = 0x10;
constexpr size_t kZoneFrameByte = 10;  // frame byte 10 = data byte 7
constexpr uint8_t kAlarmZoneBit = 0x01;
constexpr uint8_t kWarningZoneBit = 0x04;

uint8_t Low(uint16_t word) {
    return static_cast<uint8_t>(word & 0xFF);
}
uint8_t High(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}

}  // namespace

// The tests run in order, so equal thresholds are settled by the first match: with lighter and
// twilight both 40, a level of 40 gives the lighter command.
uint8_t ProximityExitCommand(uint8_t level, uint8_t lighter, uint8_t twilight, uint8_t darker) {
    if (level == lighter)
        return ITEM_LIGHT_LIGHTER;
    if (level == twilight)
        return ITEM_LIGHT_TWILIGHT;
    if (level == darker)
        return ITEM_LIGHT_DARKER;
    return ITEM_LIGHT_TWILIGHT;
}

CProximityLogic::CProximityLogic(CBaseEEPROMClass* eeprom, UnitLink* link)
    : m_pEEPROM(eeprom), m_pLink(link) {}

void CProximityLogic::Open() {
    if (m_pEEPROM == nullptr)
        return;
    const CLayoutRecord& layout = m_pEEPROM->Layout();
    if (layout.ProximityWord.defined)
        m_pEEPROM->GetWordPtr(layout.ProximityWord.word, true);
    // The comparison needs all three words; when one is not defined, the exit command keeps its
    // earlier value, twilight by default.
    if (layout.DuskeyeLevelWord.defined && layout.DuskeyeThresholdWord.defined &&
        layout.DuskeyeThreshold3Word.defined) {
        const uint16_t thresholds = m_pEEPROM->Word(layout.DuskeyeThresholdWord.word);
        m_nExitCommand = ProximityExitCommand(High(m_pEEPROM->Word(layout.DuskeyeLevelWord.word)),
                                              Low(thresholds), High(thresholds),
                                              Low(m_pEEPROM->Word(layout.DuskeyeThreshold3Word.word)));
    }
    const uint16_t proximity =
        layout.ProximityWord.defined ? m_pEEPROM->Word(layout.ProximityWord.word) : 0;
    // Word 0x0A05 gives Warning 10 and Alarm 5. A byte above 31, such as 0xFF, is cut to 31 so
    // that the level starts in range.
    m_nWarning = std::min<int>(High(proximity), kLevelHigh);
    m_nAlarm = std::min<int>(Low(proximity), kLevelHigh);
}

void CProximityLogic::Step(ProximityZone zone, bool up) {
    for (const LevelCommand& command : kLevelCommands) {
        if (command.zone == zone && command.up == up) {
            const uint8_t data[] = {OP_SET, command.item};
            Send(data, sizeof data, 0);
        }
    }
    int& level = zone == ProximityZone::Warning ? m_nWarning : m_nAlarm;
    // At a limit the command has still gone out, but the level stays put: 31 stepped up is clamped
    // from 32 back to 31.
    level = std::clamp(level + (up ? 1 : -1), 0, kLevelHigh);
}

bool CProximityLogic::Poll() {
    const uint8_t data[] = {OP_QUERY, ITEM_STATUS};
    uint8_t zone = 0;
    if (Send(data, sizeof data, 1, &zone) != LINK_OK)
        return false;
    // Stored only after a good status, because Send fills its zone argument from the reply buffer
    // even when the command failed.
    m_nZoneByte = zone;
    m_bZoneKnown = true;
    char text[4];
    std::snprintf(text, sizeof text, "%X", zone);
    m_strZone = text;
    return true;
}

void CProximityLogic::Exit() {
    const uint8_t data[] = {OP_SET, m_nExitCommand};
    Send(data, sizeof data, 0);
}

std::string CProximityLogic::LevelText(ProximityZone zone) const {
    return std::to_string(Level(zone) + 1);
}

int CProximityLogic::ZoneBitmap(ProximityZone zone) const {
    const uint8_t bit = zone == ProximityZone::Alarm ? kAlarmZoneBit : kWarningZoneBit;
    // Zone byte 0x04 shows Warning triggered and Alarm quiet, 0x05 shows both triggered. Before
    // the first answered Poll the byte is 0, so both are quiet.
    return (m_nZoneByte & bit) != 0 ? kTriggeredBitmap : kQuietBitmap;
}

uint32_t CProximityLogic::Send(const uint8_t* data, size_t length, uint8_t driverFlag,
                               uint8_t* zone) {
    if (m_pLink == nullptr)
        return LINK_TIMEOUT;
    CLinkPacket request(NODE_CONTROL_UNIT, NODE_PROGRAM, data, length, driverFlag);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint32_t status = m_pLink->SendCommand(request, reply, kTimeoutMs);
    if (zone != nullptr)
        *zone = reply.GetFrame()[kZoneFrameByte];
    return status;
}

}  // namespace orvel

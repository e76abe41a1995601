#pragma once
// The proximity sensor levels of the Varro control units (ECU type 1) and CProximityLogic, the
// display-free part of the dialog "Proximity Sensor Programming".
//
// The unit keeps two levels, Warning (high byte of the proximity word) and Alarm (low byte),
// 0..31 each, and steps them itself on a command; the dialog only mirrors what it sent. While
// the dialog is open the unit reports which zones trigger in its status reply. Leaving the
// dialog sends the light-sensor threshold command that matches the unit's light level, which
// puts the unit back to work.

#include <cstdint>
#include <string>

namespace orvel {

class CBaseEEPROMClass;
class UnitLink;

// The light-sensor threshold commands {0x3B, code} to the control unit.
inline constexpr uint8_t ITEM_LIGHT_LIGHTER = 0x42;
inline constexpr uint8_t ITEM_LIGHT_TWILIGHT = 0x43;
inline constexpr uint8_t ITEM_LIGHT_DARKER = 0x44;

// The exit command byte for the level in use L and the lighter (A), twilight (B) and darker (C)
// values: the first that equals L, twilight when none does.
uint8_t ProximityExitCommand(uint8_t level, uint8_t lighter, uint8_t twilight, uint8_t darker);

enum class ProximityZone { Warning, Alarm };

class CProximityLogic {
public:
    static constexpr int kLevelHigh = 31;
    static constexpr uint32_t kTimeoutMs = 500;
    static constexpr uint32_t kPollMs = 200;
    static constexpr int kTriggeredBitmap = 300;
    static constexpr int kQuietBitmap = 301;

    CProximityLogic(CBaseEEPROMClass* eeprom, UnitLink* link);

    // Reads the proximity word from the unit (its page) and the light-sensor words from the
    // image; sets the levels and the exit command.
    void Open();
    // A level button: sends the unit's command and moves the level one step, whatever the
    // unit answered.
    void Step(ProximityZone zone, bool up);
    // The timer: asks the unit for its status. True when it answered (the zones and the zone
    // text then show its zone byte); otherwise everything stays as it was.
    bool Poll();
    // Leaving the dialog: the exit command.
    void Exit();

    int Level(ProximityZone zone) const {
        return zone == ProximityZone::Warning ? m_nWarning : m_nAlarm;
    }
    // Level + 1, "%d".
    std::string LevelText(ProximityZone zone) const;
    bool CanDecrease(ProximityZone zone) const { return Level(zone) > 0; }
    bool CanIncrease(ProximityZone zone) const { return Level(zone) < kLevelHigh; }
    // Bitmap of a zone's picture: kTriggeredBitmap or kQuietBitmap.
    int ZoneBitmap(ProximityZone zone) const;

    int m_nWarning = 0;
    int m_nAlarm = 0;
    uint8_t m_nExitCommand = ITEM_LIGHT_TWILIGHT;
    uint8_t m_nZoneByte = 0;
    bool m_bZoneKnown = false;
    std::string m_strZone;

private:
    uint32_t Send(const uint8_t* data, size_t length, uint8_t driverFlag, uint8_t* zone = nullptr);

    CBaseEEPROMClass* m_pEEPROM;
    UnitLink* m_pLink;
};

}  // namespace orvel

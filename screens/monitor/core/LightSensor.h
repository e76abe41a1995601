#pragma once
// CLightSensorLogic: the display-free part of the "Duskeye" dialog of the Varro control units
// (ECU type 1), in which the user sets the light sensor: its mode, how long the headlights stay
// on after the ignition is off, which of three light thresholds is in use and the tuning value
// of each. It reads the light-sensor words of the unit's image when it opens and, on save,
// writes the light-sensor block back, tells the unit which threshold to use and commits.
//
// Each threshold has a value range and a slider whose position runs the other way (position =
// base - value), so that moving a slider to the right makes the sensor react to darker light.
//
// Lifetime: one per showing of the dialog; the memory object and the link outlive it.

#include <array>
#include <cstdint>
#include <string>

namespace orvel {

class CBaseEEPROMClass;
class UnitLink;

class CLightSensorLogic {
public:
    // One row per threshold, in the order of the radio group (lighter, twilight, darker).
    struct Threshold {
        const char* name;
        int slider;         // control id of its slider
        int label;          // control id of its value label
        int low;            // value range
        int high;
        int positionBase;   // slider position = positionBase - value
        uint8_t command;    // the threshold command {0x3B, command} to the unit
    };
    static const std::array<Threshold, 3> kThresholds;

    static constexpr int kModeOn = 0;
    static constexpr int kModeOnWithoutPostpark = 1;
    static constexpr int kModeOff = 2;
    static constexpr int kDurationLow = 1;
    static constexpr int kDurationHigh = 255;
    static constexpr uint32_t kTimeoutMs = 500;
    static constexpr const char* kExitQuestion = "Do you want to exit without saving?";
    static constexpr const char* kSaveQuestion = "Do you want to save changes?";

    CLightSensorLogic(CBaseEEPROMClass* eeprom, UnitLink* link, bool offline);

    // Reads the light-sensor words (online the level's page comes from the unit first). A level
    // that matches no threshold is adopted into the threshold whose range holds it and written
    // to the unit at once. False when that write did not reach the unit.
    bool Open();
    // A click on a threshold radio button (0..2).
    void ChangeThreshold(int choice);
    // A slider of a threshold (0..2) dragged or released at a position: the shown value follows.
    void MoveSlider(int threshold, int position);
    // A line or page step of a slider: +1 to the right (value down), -1 to the left (value up),
    // within the value range.
    void StepSlider(int threshold, int direction);
    // Writes the block, sends the threshold command and commits. True only when the unit took
    // every write, the command and the commit.
    bool Save();

    // Word-level codecs of the light-sensor words.
    static int ModeFromWord(uint16_t word, uint16_t firstMask, uint16_t secondMask);
    static uint16_t WordWithMode(uint16_t word, int mode, uint16_t firstMask, uint16_t secondMask);
    static int ValueOfPosition(int threshold, int position);
    static int PositionOfValue(int threshold, int value);

    // Dialog fields.
    int m_nThreshold = -1;
    int m_nMode = -1;
    int m_nDuration = 0;
    std::array<int, 3> m_values{};     // shown tuning values
    std::array<int, 3> m_positions{};  // slider positions
    std::array<bool, 3> m_sliderEnabled{};
    int m_nFocusSlider = -1;  // threshold index of the slider with the focus; -1 none
    int m_nLevel = 0;         // the level in use when the dialog opened

private:
    void ReadTunings(std::array<int, 3>& values) const;
    uint16_t ImageWord(int index) const;

    CBaseEEPROMClass* m_pEEPROM;
    UnitLink* m_pLink;
    bool m_bOffline;
};

}  // namespace orvel

#pragma once
// The voice module (node 0x91): its 8-word memory image, the volume codes, the test commands
// that play its sounds (through the siren node) and messages, and CVoxtelLogic, the
// display-free part of the voice module screen.
//
// Image words: 0 level in bits 4..7 (0 = off); 1 the word-1 choice, a whole word (0xFFFF when
// no choice is made); 2..5 and 7 fixed fill words; 6 internal volume code in bits 0..3,
// external volume code in bits 4..7.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

class CBaseEEPROMClass;
class UnitLink;

inline constexpr int kVoiceWordCount = 8;
using VoiceImage = std::array<uint16_t, kVoiceWordCount>;

// Volume slider positions and their codes (each code has exactly one of its four bits clear).
struct VolumeStep {
    int position;
    uint8_t code;
};
inline constexpr std::array<VolumeStep, 4> kVolumeSteps = {{{1, 7}, {2, 11}, {3, 13}, {4, 14}}};
// Slider position of a code; nullopt for a code the table does not hold.
std::optional<int> VolumePositionOf(uint8_t code);
// Code of a slider position 1..4 (positions outside are taken as the nearest end).
uint8_t VolumeCodeAt(int position);

// What the screen edits of the image.
struct VoiceSettings {
    int level = 0;         // 0..15
    int choice = -1;       // word 1 as a radio index; -1 none
    uint8_t internalCode = 0;
    uint8_t externalCode = 0;
};
VoiceSettings DecodeVoiceImage(const VoiceImage& words);
// The eight words programming writes: level << 4; the choice (low 16 bits); 0x2222, 0x3333,
// 0x4444, 0x5555; internal | external << 4; 0x7777.
VoiceImage BuildVoiceImage(const VoiceSettings& settings);
// "%04X" of a word.
std::string VoiceWordText(uint16_t word);
// The level label: "%d", or "OFF" for 0.
std::string VoiceLevelText(int level);

// A test command of the screen: where it goes and its data bytes.
struct VoiceTestCommand {
    uint8_t destination = 0;
    std::vector<uint8_t> data;
};
// The command for test selection t (-1 none, 0..7), the sound slider value (0..31) and the
// message list index (-1 none).
VoiceTestCommand VoiceTest(int selection, int soundValue, int messageIndex);

// Which control groups a test selection enables. For no selection nothing changes.
struct VoiceTestGroups {
    bool message;
    bool sound;
};
std::optional<VoiceTestGroups> GroupsForTest(int selection);

// The voice module screen without its window.
//
// Lifetime: one per open screen; the module's memory object and the link outlive it.
class CVoxtelLogic {
public:
    static constexpr int kLevelHigh = 15;
    static constexpr int kSoundHigh = 31;
    static constexpr int kSoundOpening = 15;
    static constexpr int kChoiceButtons = 4;
    static constexpr int kTestButtons = 8;
    static constexpr uint32_t kTimeoutMs = 500;
    static constexpr const char* kMessages[4] = {"Armed", "Disarmed", "Alarm will sound...",
                                                 "Last Warning"};

    // voice: the module's 8-word memory object (null: nothing to show or write).
    CVoxtelLogic(CBaseEEPROMClass* voice, UnitLink* link);

    // Reads the module's image (upload) and fills the screen from it. False when the module
    // did not give every page; the screen then shows what the image held.
    bool Open();
    // Spin of the level: adds step within 0..15.
    void StepLevel(int step);
    void SetInternalPosition(int position) { m_nInternalCode = VolumeCodeAt(position); }
    void SetExternalPosition(int position) { m_nExternalCode = VolumeCodeAt(position); }
    // The screen's choice of word 1 (-1 none) when the form is read.
    void SetChoice(int choice) { m_nChoice = choice; }
    // Writes the eight words to the module and shows them. True when the module took them.
    // False, with nothing sent, when the module's image was not read completely: its words
    // would replace the module's settings.
    bool Program();
    // Sends the test command of the current selection; the outcome is not examined.
    void Test();

    std::optional<int> InternalPosition() const { return VolumePositionOf(m_nInternalCode); }
    std::optional<int> ExternalPosition() const { return VolumePositionOf(m_nExternalCode); }
    // The choice as a radio button shows it: -1 when word 1 names no button.
    int ShownChoice() const;
    std::string LevelText() const { return VoiceLevelText(m_nLevel); }

    std::array<std::string, kVoiceWordCount> m_words;
    int m_nLevel = 0;
    int m_nChoice = -1;
    int m_nTestSelection = 0;
    int m_nSoundValue = kSoundOpening;
    int m_nMessage = -1;
    uint8_t m_nInternalCode = 0;
    uint8_t m_nExternalCode = 0;

private:
    void ShowWords(const uint16_t* words);

    CBaseEEPROMClass* m_pVoice;
    UnitLink* m_pLink;
    bool m_bImageRead = false;  // every page was read (offline: nothing to read)
};

}  // namespace orvel

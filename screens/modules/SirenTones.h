#pragma once
// Siren tones: the fifteen tones a programmable siren plays, the packing of the siren's play
// command, the slot-enable byte, offline playback through the computer's sound, and
// CSirenToneLogic, the display-free part of the dialog "SIREN TONE PROGRAMMING".
//
// The control unit plays up to six tones in turn when the alarm sounds; each slot holds a tone
// number (1..15, 0 = none) and can be disabled. The slots and the enable byte live in the
// unit's image and are reached through the memory class (GetSirenTones, SetSirenTones,
// GetSirenOptions, SetSirenOptions).

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "EEPROMClass.h"
#include "Sound.h"

namespace orvel {

class UnitLink;

// One row of the tone list: number (list position + 1), list text, sound file name.
struct SirenToneRow {
    int number;
    const char* listText;
    const char* fileName;
};

inline constexpr int kSirenToneCount = 15;
inline constexpr int kSirenSlots = 6;
extern const std::array<SirenToneRow, kSirenToneCount> kSirenToneTable;

inline constexpr const char* kUndefinedToneText = "undefined";
// Folder of the sound files, under the program's data folder.
inline constexpr const char* kSoundFolder = "res";

// List text of a tone, "undefined" outside 1..15.
std::string SirenToneText(int tone);
// Sound file name of a tone ("FlyingSaucer.wav"), empty outside 1..15.
std::string SirenToneFile(int tone);

// The three tone bytes of the siren play command: (t2 << 4 | t1), (t4 << 4 | t3), (t6 << 4 | t5).
std::array<uint8_t, 3> PackSirenTones(const SirenTones& tones);
SirenTones UnpackSirenTones(const std::array<uint8_t, 3>& packed);
// Data bytes of the siren play command to the siren node: 3B 10 01 and the packed tones.
std::array<uint8_t, 6> SirenPlayData(const SirenTones& tones);

// Slot-enable byte: bit k + 1 set means slot k (1..6) is disabled; bits 0 and 1 are not ours.
uint8_t SlotEnableMask(int slot);
bool SlotDisabled(uint8_t options, int slot);
// The byte with each slot's bit cleared when enabled[k - 1], set otherwise; bits 0, 1 kept.
uint8_t WithSlotsEnabled(uint8_t options, const std::array<bool, kSirenSlots>& enabled);

// Plays six tones in turn through the computer's sound, round after round, on a worker thread,
// until stopped: tone k's file to its end, then the next; tone 0 plays nothing, nor does a tone
// whose file is missing or unreadable. A round in which nothing could be played is followed by
// a short pause, so a folder without sound files costs no processor time.
//
// Lifetime: owned by the siren-tone dialog; destroying it stops the worker.
class CTonePlayback {
public:
    static constexpr uint32_t kIdleRoundMs = 250;

    // soundFolder holds the files of the tone table.
    CTonePlayback(SoundOutput& output, Clock& clock, std::string soundFolder);
    ~CTonePlayback();
    CTonePlayback(const CTonePlayback&) = delete;
    CTonePlayback& operator=(const CTonePlayback&) = delete;

    // Starts playing these tones (a worker already playing is stopped first).
    void Start(const SirenTones& tones);
    // Clears the running flag, waits for the worker to end and silences any sound playing.
    void Stop();
    bool Running() const { return m_bRunning.load(); }
    std::string FileOf(int tone) const;

private:
    void Run(SirenTones tones);

    SoundOutput& m_output;
    Clock& m_clock;
    std::string m_folder;
    std::atomic<bool> m_bRunning{false};
    std::thread m_worker;
};

// The siren-tone dialog without its window: the six slots with their texts and enable boxes,
// the buttons' enabled states, setting, testing (online through the siren node, offline through
// the computer), saving and cancelling. Every change of the unit goes through the memory class;
// results say whether the unit took it.
//
// Lifetime: one per showing of the dialog; the memory object, the link and the playback
// outlive it.
class CSirenToneLogic {
public:
    static constexpr uint32_t kTimeoutMs = 500;
    static constexpr uint32_t kStoreTicks = 300;
    static constexpr int kNoEnableBoxesType = 118;
    static constexpr uint8_t ITEM_APPLY_SETTINGS = 0x11;
    static constexpr uint8_t ITEM_SIREN_TEST = 0x35;
    static constexpr uint8_t ITEM_SIREN_PLAY = 0x10;
    static constexpr const char* kSelectSound = "You must select a sound before testing.";
    static constexpr const char* kSaveQuestion = "OK to save current settings?";
    static constexpr const char* kEnabled = "Enabled";
    static constexpr const char* kDisabled = "Disabled";

    // playback may be null (then offline tests play nothing).
    CSirenToneLogic(CBaseEEPROMClass* eeprom, UnitLink* link, bool offline, int systemType,
                    CTonePlayback* playback);
    ~CSirenToneLogic();
    CSirenToneLogic(const CSirenToneLogic&) = delete;
    CSirenToneLogic& operator=(const CSirenToneLogic&) = delete;

    // Reads the slots and the enable byte from the image.
    void Open();
    // Slot (1..6) takes the tone at list position `selected`; nothing without a selection.
    void Set(int slot, int selected);
    // The enable boxes as the user left them: writes the enable byte and tells the unit. True
    // when the unit took both.
    bool SetEnables(const std::array<bool, kSirenSlots>& checked);
    // Plays the six slots.
    void TestAll();
    // Test button of a slot (1..6): plays that slot alone, or stops when it is playing.
    void TestSlot(int slot);
    // Stops any test.
    void Stop();
    // Double-click on the tone at list position `selected` (-1: none).
    enum class ToneTest { NoSelection, Stopped, Playing };
    ToneTest TestTone(int selected);
    // OK: whether to ask kSaveQuestion first.
    bool NeedsConfirmation() const { return m_bModified; }
    // OK (confirmed, or without changes): the slots go to the unit when they were changed or a
    // test left other tones there. True when the dialog may close; false when the unit did not
    // take them (the slots stay as shown).
    bool Accept();
    // Cancel or closing: the opening tones go back to the unit and any test stops. True when
    // the unit took them.
    bool Cancel();

    static const char* EnableCaption(bool checked) { return checked ? kEnabled : kDisabled; }
    const SirenTones& OpeningTones() const { return m_opening; }

    // What the dialog shows.
    SirenTones m_tones{};
    std::array<std::string, kSirenSlots> m_texts;
    std::array<bool, kSirenSlots> m_checked{};
    bool m_bEnableBoxesHidden = false;
    bool m_bTestAllEnabled = true;
    bool m_bStopEnabled = false;
    bool m_bOkCancelEnabled = true;
    bool m_bModified = false;
    bool m_bSirenTestRunning = false;
    std::array<bool, kSirenSlots> m_slotTests{};

private:
    bool StoreTones(const SirenTones& tones);
    void StartPlaying();
    void ShowPlaying();
    void ReadEnables();
    uint32_t Send(uint8_t destination, const uint8_t* data, size_t length);
    uint32_t SendToUnit(uint8_t item);

    CBaseEEPROMClass* m_pEEPROM;
    UnitLink* m_pLink;
    bool m_bOffline;
    int m_nSystemType;
    CTonePlayback* m_pPlayback;
    SirenTones m_opening{};
    SirenTones m_playback{};
    // A test stored tones in the unit other than the slots show.
    bool m_bTestTonesStored = false;
};

}  // namespace orvel

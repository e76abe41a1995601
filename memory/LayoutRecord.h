#pragma once
// The layout record: where each programmable feature of a control unit lives in its EEPROM
// image. Every memory-layout class fills one record for its ECU type; screens read the fields
// by name. A field whose `defined` is false does not exist for that type and is never read or
// written.
//
// Word indices are decimal, masks hexadecimal, as in the layout table of the memory classes.

#include <cstdint>

namespace orvel {

// word index + one mask: on when any mask bit is set.
struct FlagField {
    bool defined = false;
    uint8_t word = 0;
    uint16_t mask = 0;
};

// word index + field mask + value masks a, b (and c for UserChoice2), in the table's order.
// DuskeyeMode has no field mask (field = 0) and two value masks.
struct ChoiceField {
    bool defined = false;
    uint8_t word = 0;
    uint16_t field = 0;
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
};

// word index + byte mask: 0x00FF (low byte) or 0xFF00 (high byte); InstValue12 has its own
// 8-bit mask.
struct ByteField {
    bool defined = false;
    uint8_t word = 0;
    uint16_t mask = 0;
};

// A plain word index (a word, or the first or last word of a block).
struct WordIndex {
    bool defined = false;
    uint8_t word = 0;
};

// Remote-learning status bits: a frame byte number of the control unit's status reply
// (header byte = 0) and an 8-bit mask.
struct StatusBitsField {
    bool defined = false;
    uint8_t frameByte = 0;
    uint8_t mask = 0;
};

struct CLayoutRecord {
    // First part.
    WordIndex ChecksumFirst, ChecksumLast, ChecksumWord;
    WordIndex ChecksumAWord, ChecksumBWord, ChecksumAFirst, ChecksumALast, ChecksumBFirst,
        ChecksumBLast;
    FlagField Variant;
    WordIndex AlarmHistoryWord;
    WordIndex DuskeyeFirst, DuskeyeLast;
    ChoiceField DuskeyeMode;
    WordIndex DuskeyeLevelWord, DuskeyeThresholdWord, DuskeyeThreshold3Word, DuskeyeSensitivityWord;
    WordIndex ProximityWord;
    FlagField UserOption1;
    ChoiceField UserChoice2;  // field, a = value-0 mask, b = value-1 mask, c = value-2 mask
    ChoiceField UserChoice3;  // field, a, b
    FlagField UserOption4;
    ChoiceField UserChoice5;  // field, a, b
    FlagField UserOption6, UserOption7;
    ChoiceField StarterChecks;  // field, a = voltage-check-off mask, b = temperature-check-off
    FlagField UserOption8, UserOption9, UserOption10, UserOption11, UserOption12, UserOption13,
        UserOption14, UserOption15;
    WordIndex ValetWord, ValetLowWord, ValetHighWord;
    WordIndex RemoteWord1, RemoteWord2, RemoteWord3, RemoteWord4;
    WordIndex SirenOptionsWord;
    StatusBitsField RemoteConfig1, RemoteConfig2, RemoteConfig3, RemoteConfig4;
    WordIndex UserBlockFirst, UserBlockLast;
    WordIndex LearnedValueWord;
    FlagField InstOption1, InstOption2, InstOption3, InstOption4, InstOption5, InstOption6,
        InstOption7, InstOption8;
    ChoiceField InstChoice9;
    FlagField HornSirenMode;
    ByteField InstValue10, InstValue11, InstValue12;
    ChoiceField InstChoice13;
    FlagField InstOption14, InstOption15, InstOption16;
    ChoiceField InstChoice17, InstChoice18;
    FlagField EngineType;
    FlagField InstOption19, InstOption20, InstOption21, InstOption22;
    ByteField InstValue23;
    FlagField InstOption24, InstOption25, InstOption26, InstOption27;
    WordIndex InstallerBlockFirst, InstallerBlockLast;
    // Second part.
    ByteField StarterVoltageThreshold;  // type 1: mask 0x0080, read as a flag (a disable bit)
    ByteField StarterTemperatureThreshold;
    FlagField StarterVoltageCheck, StarterTemperatureCheck;
    WordIndex StarterShutdownWord, StarterIntervalWord;
    FlagField StarterTimerEnable;
    WordIndex StarterTimerAWord, StarterTimerBWord;
    FlagField TesselOptionA, TesselOptionB, TesselOptionC, TesselOptionD;
};

}  // namespace orvel

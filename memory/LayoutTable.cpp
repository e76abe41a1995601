/*
 * Turns one table of word positions and bit masks into the layout record of a given ECU type. A
 * type number first becomes a column through LayoutColumnFor; FillLayout then walks the rows and
 * copies that column's cell into the record member the row points at. CompareFeatures reads the
 * same rows directly through LayoutTable, so a changed cell moves a feature both for users of the
 * record and for image comparison. The table is constant and shared, and it is matched to types
 * purely by cell position, so the column order here and the numeric values of LayoutColumn must
 * agree.
 */
#include "LayoutTable.h"

namespace orvel {

namespace {

// Cell builders: a dash, a plain word index, a flag / byte value / status-bits cell (word and
// one mask) and a choice (word, field mask, value masks).
constexpr LayoutCell _{};
// Leaves every mask at zero because a word row covers a whole word or marks a block bound. W(53)
// gives word 53, defined, with no masks. CompareFeatures therefore works out the bits of such a
// row itself, from what the masked rows of the same word leave over.
constexpr LayoutCell W(uint8_t word) {
    return {true, word, {0, 0, 0, 0}};
}
// Puts the single mask in the first slot, the one that Assign and MaskOf read for flags and bytes.
// F(54, 0x8000) is the top bit of word 54: on for 0x8001, off for 0x7FFF.
constexpr LayoutCell F(uint8_t word, uint16_t mask) {
    return {true, word, {mask, 0, 0, 0}};
}
// Same cell as a flag; the row's member type decides that the bits are a byte value. The mask also
// tells which half is meant, so two values can share a word: for type 2, word 58 holds InstValue10
// under 0xFF and InstValue23 under 0xFF00.
constexpr LayoutCell B(uint8_t word, uint16_t mask) {
    return F(word, mask);
}
// Here the word slot carries a byte number in the status reply, not an EEPROM word. Code that
// walks the cells must look at the row's member type before using the number as an image index;
// MaskOf returns 0 for these rows, so they mark no image bits. The mask has to fit in eight bits
// because Assign narrows it.
constexpr LayoutCell S(uint8_t frameByte, uint16_t mask) {
    return F(frameByte, mask);
}
// The field mask isolates the bits and a, b, c are the patterns to expect there, in the order of
// ChoiceField. With C(54, 0x6000, 0x0, 0x2000, 0x4000) a word of 0x3400 gives 0x3400 & 0x6000 =
// 0x2000, which is b. A zero for a can be a real pattern, as in this example, while c stays zero
// when a choice has two masks. DuskeyeMode passes 0 as field, and MaskOf then joins its value
// masks: 0x2 | 0x4 = 0x6.
constexpr LayoutCell C(uint8_t word, uint16_t field, uint16_t a, uint16_t b, uint16_t c = 0) {
    return {true, word, {field, a, b, c}};
}

// Takes both the row's name and its member pointer from one token, so the two cannot drift apart.
// The name is also data: CompareFeatures reports it, looks up the checksum rows by it and
// recognises word fields by the ending "Word", so renaming a record member can change comparison
// results while everything still compiles. The cells after it are positional, one per column;
// leaving one out shifts the following types onto a neighbour's position, so a type without the
// field needs its dash.
#define ROW(field, ...)                  \
    {                                    \
#field, &CLayoutRecord::field, { \
            { __VA_ARGS__ }              \
        }                                \
    }

// clang-format off
// Columns: 1 | 2 | 5 | 6 | 17-19, 22, 23 | 21, 24, 25 | 3, 4, 20 | 7, 8 | 9 | 118
const std::vector<LayoutRow> kTable = {
    ROW(ChecksumFirst,          _,        W(53),     W(51),     W(53),     W(53),     W(53),     W(55),     W(55),     W(55),     W(53)),
    ROW(ChecksumLast,           _,        W(59),     W(63),     W(59),     W(64),     W(64),     W(62),     W(62),     W(62),     W(59)),
    ROW(ChecksumWord,           _,        W(53),     W(51),     W(53),     W(53),     W(53),     W(55),     W(55),     W(55),     W(53)),
    ROW(ChecksumAWord,          W(64),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(ChecksumBWord,          W(62),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(ChecksumAFirst,         W(64),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(ChecksumALast,          W(70),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(ChecksumBFirst,         W(57),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(ChecksumBLast,          W(62),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(Variant,                F(60, 0x8000), F(55, 0x80), _, F(55, 0x80), _,       _,         F(57, 0x80), F(57, 0x80), F(55, 0x80), F(55, 0x80)),
    ROW(AlarmHistoryWord,       W(74),    W(74),     W(74),     W(74),     W(74),     W(74),     W(74),     W(74),     W(74),     W(74)),
    ROW(DuskeyeFirst,           W(52),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(DuskeyeLast,            W(67),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(DuskeyeMode,            C(62, 0, 0x2, 0x4), _, _,       _,         _,         _,         _,         _,         _,         _),
    ROW(DuskeyeLevelWord,       W(64),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(DuskeyeThresholdWord,   W(52),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(DuskeyeThreshold3Word,  W(53),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(DuskeyeSensitivityWord, W(59),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(ProximityWord,          W(66),    _,         _,         _,         _,         _,         _,         _,         _,         _),
    ROW(UserOption1,            F(61, 0x80), F(54, 0x8000), F(52, 0x8000), F(54, 0x8000), F(54, 0x8000), F(54, 0x8000), F(56, 0x8000), F(56, 0x8000), F(55, 0x80), F(54, 0x8000)),
    ROW(UserChoice2,            C(61, 0x60, 0x0, 0x20, 0x40), C(54, 0x6000, 0x0, 0x2000, 0x4000), C(52, 0x6000, 0x0, 0x2000, 0x4000), C(54, 0x6000, 0x0, 0x2000, 0x4000), C(54, 0x6000, 0x0, 0x2000, 0x4000), C(54, 0x6000, 0x0, 0x2000, 0x4000), C(56, 0x6000, 0x0, 0x2000, 0x4000), C(56, 0x6000, 0x0, 0x2000, 0x4000), C(55, 0x60, 0x0, 0x20, 0x40), C(57, 0x6000, 0x0, 0x2000, 0x4000)),
    ROW(UserChoice3,            C(61, 0x300, 0x200, 0x100), C(54, 0x3, 0x2, 0x1), C(52, 0x3, 0x2, 0x1), C(56, 0x300, 0x200, 0x100), C(54, 0x3, 0x2, 0x1), C(54, 0x3, 0x2, 0x1), C(56, 0x3, 0x2, 0x1), C(56, 0x3, 0x2, 0x1), C(54, 0x3, 0x2, 0x1), C(54, 0x3, 0x2, 0x1)),
    ROW(UserOption4,            F(61, 0x400), F(54, 0x4), F(52, 0x4), F(56, 0x400), F(54, 0x4), F(54, 0x4), F(56, 0x4), F(56, 0x4), F(54, 0x4), F(54, 0x4)),
    ROW(UserChoice5,            C(61, 0x3, 0x1, 0x2), C(54, 0x300, 0x100, 0x200), C(52, 0x300, 0x100, 0x200), C(54, 0x300, 0x100, 0x200), C(54, 0x300, 0x100, 0x200), C(54, 0x300, 0x100, 0x200), C(56, 0x300, 0x100, 0x200), C(56, 0x300, 0x100, 0x200), C(55, 0x3, 0x1, 0x2), C(54, 0x300, 0x100, 0x200)),
    ROW(UserOption6,            F(61, 0x4), _,       _,         _,         _,         _,         _,         _,         _,         _),
    ROW(UserOption7,            F(62, 0x8), F(53, 0x800), F(51, 0x800), F(53, 0x800), F(53, 0x800), F(53, 0x800), F(55, 0x800), F(55, 0x800), F(53, 0x800), F(53, 0x800)),
    ROW(StarterChecks,          C(61, 0x3000, 0x2000, 0x1000), C(54, 0x30, 0x20, 0x10), C(52, 0x30, 0x20, 0x10), C(56, 0x3000, 0x2000, 0x1000), C(54, 0x30, 0x20, 0x10), C(54, 0x30, 0x20, 0x10), C(56, 0x30, 0x20, 0x10), C(56, 0x30, 0x20, 0x10), C(54, 0x30, 0x20, 0x10), C(54, 0x30, 0x20, 0x10)),
    ROW(UserOption8,            F(61, 0x4000), F(54, 0x40), F(52, 0x40), F(54, 0x40), F(54, 0x40), F(54, 0x40), F(54, 0x40), F(54, 0x40), F(54, 0x40), F(54, 0x40)),
    ROW(UserOption9,            F(62, 0x40), F(53, 0x4000), F(51, 0x4000), F(56, 0x4), F(53, 0x4000), F(53, 0x4000), F(55, 0x4000), F(55, 0x4000), F(54, 0x40), F(53, 0x4000)),
    ROW(UserOption10,           _,        F(53, 0x100), F(51, 0x100), F(53, 0x100), F(53, 0x100), F(53, 0x100), F(53, 0x100), F(53, 0x100), F(53, 0x100), F(53, 0x100)),
    ROW(UserOption11,           F(62, 0x80), F(53, 0x8000), F(51, 0x8000), F(56, 0x8), F(53, 0x8000), F(53, 0x8000), F(55, 0x8000), F(55, 0x8000), F(53, 0x8000), F(53, 0x8000)),
    ROW(UserOption12,           F(61, 0x10), F(54, 0x1000), F(52, 0x1000), F(54, 0x1000), F(54, 0x1000), F(54, 0x1000), F(56, 0x1000), F(56, 0x1000), F(55, 0x10), F(54, 0x1000)),
    ROW(UserOption13,           _,        _,         _,         _,         F(54, 0x800), F(54, 0x800), F(56, 0x800), F(56, 0x800), _,     _),
    ROW(UserOption14,           _,        _,         _,         _,         F(63, 0x20), F(63, 0x20), _,         _,         _,         _),
    ROW(UserOption15,           F(62, 0x10), F(53, 0x1000), F(51, 0x1000), F(56, 0x1), F(53, 0x1000), F(53, 0x1000), F(55, 0x1000), F(55, 0x1000), F(54, 0x10), F(53, 0x1000)),
    ROW(ValetWord,              W(57),    _,         _,         _,         _,         _,         W(59),     W(59),     _,         _),
    ROW(ValetLowWord,           _,        W(58),     W(58),     W(58),     W(58),     W(58),     W(58),     W(58),     W(57),     W(59)),
    ROW(ValetHighWord,          _,        W(59),     W(58),     W(59),     W(59),     W(59),     W(59),     W(59),     W(58),     W(60)),
    ROW(RemoteWord1,            W(80),    W(80),     W(80),     W(80),     W(80),     W(80),     W(80),     W(80),     W(80),     W(80)),
    ROW(RemoteWord2,            W(88),    W(88),     W(88),     W(88),     W(88),     W(88),     W(88),     W(88),     W(88),     W(88)),
    ROW(RemoteWord3,            W(96),    W(96),     W(96),     W(96),     W(96),     W(96),     W(96),     W(96),     W(96),     W(96)),
    ROW(RemoteWord4,            W(104),   W(104),    W(104),    W(104),    W(104),    W(104),    W(104),    W(104),    W(104),    W(104)),
    ROW(SirenOptionsWord,       W(58),    W(56),     W(55),     W(56),     W(56),     W(56),     W(58),     W(58),     W(57),     W(59)),
    ROW(RemoteConfig1,          S(7, 0x0F), S(7, 0x0F), S(7, 0x0F), S(8, 0x0F), S(7, 0x0F), S(7, 0x0F), S(8, 0x0F), S(8, 0x0F), S(7, 0x0F), S(7, 0x0F)),
    ROW(RemoteConfig2,          S(8, 0x80), S(8, 0x80), S(8, 0x80), S(9, 0x80), S(8, 0x80), S(8, 0x80), S(9, 0x80), S(9, 0x80), S(8, 0x80), S(8, 0x80)),
    ROW(RemoteConfig3,          S(8, 0x20), S(8, 0x20), S(8, 0x20), S(9, 0x20), S(8, 0x20), S(8, 0x20), S(9, 0x20), S(9, 0x20), S(8, 0x20), S(8, 0x20)),
    ROW(RemoteConfig4,          S(8, 0xC0), S(8, 0xC0), S(8, 0xC0), S(9, 0xC0), S(8, 0xC0), S(8, 0xC0), S(9, 0xC0), S(9, 0xC0), S(8, 0xC0), S(8, 0xC0)),
    ROW(UserBlockFirst,         W(57),    W(53),     W(51),     W(56),     W(53),     W(53),     W(55),     W(55),     W(53),     W(56)),
    ROW(UserBlockLast,          W(62),    W(59),     W(65),     W(63),     W(64),     W(64),     W(62),     W(62),     W(59),     W(62)),
    ROW(LearnedValueWord,       W(60),    W(55),     W(53),     W(58),     W(55),     W(55),     W(55),     W(55),     W(55),     W(58)),
    ROW(InstOption1,            _,        F(56, 0x80), F(55, 0x80), F(57, 0x100), F(56, 0x80), F(56, 0x80), F(56, 0x80), F(56, 0x80), F(56, 0x80), F(56, 0x80)),
    ROW(InstOption2,            _,        _,         _,         _,         _,         _,         F(55, 0x200), F(55, 0x200), F(54, 0x2), _),
    ROW(InstOption3,            F(60, 0x1000), F(55, 0x10), F(53, 0x10), F(57, 0x8), F(55, 0x10), F(55, 0x10), F(57, 0x10), F(57, 0x10), F(55, 0x10), F(55, 0x10)),
    ROW(InstOption4,            F(60, 0x2000), F(55, 0x20), F(53, 0x20), F(57, 0x10), F(55, 0x20), F(55, 0x20), F(57, 0x20), F(57, 0x20), F(55, 0x20), F(55, 0x20)),
    ROW(InstOption5,            F(60, 0x800), F(55, 0x8), F(53, 0x8), F(57, 0x2), F(55, 0x8), F(55, 0x8), F(57, 0x8), F(57, 0x8), F(55, 0x8), F(55, 0x8)),
    ROW(InstOption6,            _,        _,         _,         _,         _,         _,         F(57, 0x8000), F(57, 0x8000), _,   _),
    ROW(InstOption7,            _,        F(54, 0x400), F(52, 0x400), F(57, 0x4), F(54, 0x400), F(54, 0x400), F(56, 0x400), F(56, 0x400), F(54, 0x400), F(57, 0x400)),
    ROW(InstOption8,            F(59, 0x40), F(56, 0x40), F(55, 0x40), F(56, 0x40), F(56, 0x40), F(56, 0x40), F(57, 0x1000), F(57, 0x1000), F(56, 0x40), F(56, 0x40)),
    ROW(InstChoice9,            _,        _,         _,         _,         C(63, 0x18, 0x8, 0x10), C(63, 0x18, 0x8, 0x10), C(57, 0x3000, 0x1000, 0x2000), C(57, 0x3000, 0x1000, 0x2000), _, _),
    ROW(HornSirenMode,          F(61, 0x8000), F(54, 0x80), F(52, 0x80), F(56, 0x1000), F(54, 0x80), F(54, 0x80), F(56, 0x40), F(56, 0x40), F(54, 0x4000), F(57, 0x80)),
    ROW(InstValue10,            B(58, 0xFF), B(58, 0xFF), B(57, 0xFF), B(58, 0xFF), B(58, 0xFF), B(58, 0xFF), B(58, 0xFF), B(58, 0xFF), B(56, 0xFF00), B(58, 0xFF)),
    ROW(InstValue11,            _,        _,         _,         _,         B(63, 0xFF00), B(63, 0xFF00), _,     _,         _,         _),
    ROW(InstValue12,            _,        _,         _,         _,         B(64, 0xFF), B(64, 0xFF), _,         _,         _,         _),
    ROW(InstChoice13,           C(59, 0x3, 0x1, 0x2), C(56, 0x3, 0x1, 0x2), C(55, 0x3, 0x1, 0x2), C(56, 0x3, 0x1, 0x2), C(56, 0x3, 0x1, 0x2), C(56, 0x3, 0x1, 0x2), C(57, 0x300, 0x100, 0x200), C(57, 0x300, 0x100, 0x200), C(56, 0x3, 0x1, 0x2), C(56, 0x3, 0x1, 0x2)),
    ROW(InstOption14,           _,        _,         _,         _,         F(63, 0x1), F(63, 0x1), F(57, 0x4000), F(57, 0x4000), _,   _),
    ROW(InstOption15,           _,        _,         _,         _,         F(63, 0x2), F(63, 0x2), _,         _,         _,         _),
    ROW(InstOption16,           _,        _,         _,         _,         F(63, 0x4), F(63, 0x4), _,         _,         _,         _),
    ROW(InstChoice17,           C(59, 0xC, 0x4, 0x8), C(56, 0xC, 0x4, 0x8), C(55, 0xC, 0x4, 0x8), C(56, 0xC, 0x4, 0x8), C(56, 0xC, 0x4, 0x8), C(56, 0xC, 0x4, 0x8), C(57, 0xC00, 0x400, 0x800), C(57, 0xC00, 0x400, 0x800), C(56, 0xC, 0x4, 0x8), C(56, 0xC, 0x4, 0x8)),
    ROW(InstChoice18,           C(59, 0x30, 0x10, 0x20), C(56, 0x30, 0x10, 0x20), C(55, 0x30, 0x10, 0x20), C(56, 0x30, 0x10, 0x20), C(56, 0x30, 0x10, 0x20), C(56, 0x30, 0x10, 0x20), C(56, 0x30, 0x10, 0x20), C(56, 0x30, 0x10, 0x20), C(56, 0x30, 0x10, 0x20), C(56, 0x30, 0x10, 0x20)),
    ROW(EngineType,             F(60, 0x4000), F(55, 0x40), F(53, 0x40), F(57, 0x20), F(55, 0x40), F(55, 0x40), F(57, 0x40), F(57, 0x40), F(55, 0x40), F(55, 0x40)),
    ROW(InstOption19,           F(62, 0x20), F(53, 0x2000), F(51, 0x2000), F(56, 0x2), F(53, 0x2000), F(53, 0x2000), F(55, 0x2000), F(55, 0x2000), F(54, 0x20), F(53, 0x2000)),
    ROW(InstOption20,           F(60, 0x100), F(55, 0x1), F(53, 0x1), F(57, 0x1), F(55, 0x1), F(55, 0x1), F(57, 0x1), F(57, 0x1), F(55, 0x1), F(55, 0x1)),
    ROW(InstOption21,           F(60, 0x200), F(55, 0x2), F(53, 0x2), F(55, 0x2), F(55, 0x2), F(55, 0x2), F(57, 0x2), F(57, 0x2), F(55, 0x2), F(55, 0x2)),
    ROW(InstOption22,           F(60, 0x400), F(55, 0x4), F(53, 0x4), F(55, 0x4), F(55, 0x4), F(55, 0x4), F(55, 0x4), F(55, 0x4), F(55, 0x4), F(55, 0x4)),
    ROW(InstValue23,            _,        B(58, 0xFF00), B(57, 0xFF00), B(58, 0xFF00), B(58, 0xFF00), B(58, 0xFF00), B(58, 0xFF00), B(58, 0xFF00), B(58, 0xFF00), B(58, 0xFF00)),
    ROW(InstOption24,           _,        _,         _,         _,         F(63, 0x40), F(63, 0x40), _,         _,         _,         _),
    ROW(InstOption25,           _,        _,         _,         _,         F(53, 0x200), F(53, 0x200), _,       _,         _,         _),
    ROW(InstOption26,           _,        _,         _,         _,         _,         F(56, 0x80), _,         _,         _,         _),
    ROW(InstOption27,           _,        _,         _,         _,         F(55, 0x80), F(55, 0x80), _,         _,         _,         _),
    ROW(InstallerBlockFirst,    W(58),    W(53),     W(51),     W(56),     W(53),     W(53),     W(55),     W(55),     W(53),     W(56)),
    ROW(InstallerBlockLast,     W(62),    W(58),     W(63),     W(63),     W(64),     W(64),     W(58),     W(58),     W(58),     W(62)),
    ROW(StarterVoltageThreshold, B(59, 0x80), B(62, 0xFF), B(62, 0xFF), B(62, 0xFF), B(62, 0xFF), B(62, 0xFF), B(62, 0xFF), B(62, 0xFF), B(62, 0xFF), B(62, 0xFF)),
    ROW(StarterTemperatureThreshold, _,   B(62, 0xFF00), B(62, 0xFF00), B(62, 0xFF00), B(62, 0xFF00), B(62, 0xFF00), B(62, 0xFF00), B(62, 0xFF00), B(62, 0xFF00), B(62, 0xFF00)),
    ROW(StarterVoltageCheck,    _,        F(55, 0x2), F(53, 0x2), F(57, 0x200), F(55, 0x2), F(55, 0x2), F(55, 0x2), F(55, 0x2), F(55, 0x2), F(55, 0x2)),
    ROW(StarterTemperatureCheck, _,       F(55, 0x4), F(53, 0x4), F(57, 0x400), F(55, 0x4), F(55, 0x4), F(55, 0x4), F(55, 0x4), F(55, 0x4), F(55, 0x4)),
    ROW(StarterShutdownWord,    _,        W(61),     W(61),     W(60),     W(61),     W(61),     W(61),     W(61),     W(61),     W(61)),
    ROW(StarterIntervalWord,    _,        W(63),     W(63),     W(63),     W(63),     W(63),     W(63),     W(63),     W(63),     W(63)),
    ROW(StarterTimerEnable,     _,        _,         _,         F(56, 0x10), _,        _,         _,         _,         _,         _),
    ROW(StarterTimerAWord,      _,        _,         _,         W(60),     _,         _,         _,         _,         _,         _),
    ROW(StarterTimerBWord,      _,        W(63),     W(63),     W(63),     W(63),     W(63),     W(63),     W(63),     W(63),     W(63)),
    ROW(TesselOptionA,          _,        _,         _,         _,         _,         _,         F(55, 0x400), F(55, 0x400), _,   F(58, 0x80)),
    ROW(TesselOptionB,          _,        _,         _,         _,         _,         _,         _,         F(57, 0x2), _,         _),
    ROW(TesselOptionC,          _,        _,         _,         _,         _,         _,         _,         F(56, 0x80), F(54, 0x8000), _),
    ROW(TesselOptionD,          _,        _,         _,         _,         _,         _,         F(57, 0x400), F(57, 0x400), _,   _),
};
// clang-format on

#undef ROW

// The overloads fill the field by position, so the order of the members in LayoutRecord.h is part
// of the contract. An undefined cell is copied too, which clears a defined flag left from an
// earlier fill.
void Assign(WordIndex& field, const LayoutCell& cell) {
    field = {cell.defined, cell.word};
}
// Only the first mask slot matters for a flag; the other three are dropped.
void Assign(FlagField& field, const LayoutCell& cell) {
    field = {cell.defined, cell.word, cell.m[0]};
}
// Has the same body as the flag overload but must exist separately, since FlagField and ByteField
// are distinct types and the call is resolved by the member's type.
void Assign(ByteField& field, const LayoutCell& cell) {
    field = {cell.defined, cell.word, cell.m[0]};
}
// Slot order is the one C writes: field mask first, then a, b, c. Changing it in one place alone
// would still compile and would swap the field mask with a value pattern.
void Assign(ChoiceField& field, const LayoutCell& cell) {
    field = {cell.defined, cell.word, cell.m[0], cell.m[1], cell.m[2], cell.m[3]};
}
// The cast is required: cell masks are 16 bits wide, and braces reject an implicit narrowing to
// uint8_t. The masks in the RemoteConfig rows, such as 0x0F and 0xC0, fit.
void Assign(StatusBitsField& field, const LayoutCell& cell) {
    field = {cell.defined, cell.word, static_cast<uint8_t>(cell.m[0])};
}

}  // namespace

// Types whose cells agree in every row share a column. On false the output is left untouched, and
// CompareFeatures passes in an uninitialised variable, so callers must test the result before
// using the column.
bool LayoutColumnFor(int ecuType, LayoutColumn& column) {
    switch (ecuType) {
        // The one column with two checksum blocks, A over words 64 to 70 and B over 57 to 62; its
        // plain checksum rows are dashes. The Duskeye rows and ProximityWord are defined for this
        // type alone.
        case 1:
            column = LayoutColumn::Type1;
            return true;
        case 2:
            column = LayoutColumn::Type2;
            return true;
        // Close to type 2 but not at a fixed offset: the checksum block starts at word 51 instead
        // of 53, the siren options are at 55 instead of 56, and RemoteWord1 is at 80 in both.
        // Positions cannot be derived by subtracting two.
        case 5:
            column = LayoutColumn::Type5;
            return true;
        // The only column that defines StarterTimerEnable and StarterTimerAWord.
        case 6:
            column = LayoutColumn::Type6;
            return true;
        // Kept apart from the group of 21, 24 and 25 because of a single row: InstOption26 is a
        // dash here and bit 0x80 of word 56 there.
        case 17:
        case 18:
        case 19:
        case 22:
        case 23:
            column = LayoutColumn::Types17;
            return true;
        case 21:
        case 24:
        case 25:
            column = LayoutColumn::Types21;
            return true;
        case 3:
        case 4:
        case 20:
            column = LayoutColumn::Types3;
            return true;
        // Matches the column of types 3, 4 and 20 except for TesselOptionB and TesselOptionC,
        // which are defined here and dashes there.
        case 7:
        case 8:
            column = LayoutColumn::Types7;
            return true;
        // InstValue10 is in the high byte of word 56 for this type, while every other column has
        // it in a low byte, so a reader must shift according to the mask rather than assume the
        // position.
        case 9:
            column = LayoutColumn::Type9;
            return true;
        case 118:
            column = LayoutColumn::Type118;
            return true;
        // Covers type 0 as well, which the document's host reports when the unit gives no reply.
        // CompareFeatures then names just the general words and lists other differing words by
        // number.
        default:
            return false;
    }
}

// Returns the shared table by reference, so callers can hold on to it without a copy. The vector
// is built during static initialisation, so it must not be called from the initialiser of a global
// in another source file. Row order is visible to users: CompareFeatures lists differing features
// in it.
const std::vector<LayoutRow>& LayoutTable() {
    return kTable;
}

// Every member of CLayoutRecord has a row, so a record that was filled before is fully
// overwritten. A member added without a row would keep its old value. For types 3, 4 and 20,
// ValetWord becomes word 59 and DuskeyeMode ends up undefined.
void FillLayout(CLayoutRecord& record, LayoutColumn column) {
    // The enumerator's value is the cell position, with no range check, so pass a column that
    // LayoutColumnFor has set.
    const size_t index = static_cast<size_t>(column);
    for (const LayoutRow& row : kTable) {
        // The row's variant holds a pointer to a member of one of the field types. The lambda is
        // instantiated for each of them and overload resolution picks the matching Assign, so a
        // new field type needs its own overload before this compiles.
        std::visit([&](auto member) { Assign(record.*member, row.cells[index]); }, row.field);
    }
}

}  // namespace orvel

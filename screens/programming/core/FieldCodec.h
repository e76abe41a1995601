#pragma once
// The encodings between a control's value and the bits of a feature in an EEPROM word. Each is
// a small pure function of (field, word) → value and (field, word, value) → word; a write
// changes only the bits under the field's masks. Screens never do bit arithmetic of their own.

#include <cstdint>

namespace orvel {

// A feature resolved from the layout record: its word and masks. For choices `mask` is the
// field mask and a, b, c the value masks in the layout record's order.
struct FieldSpec {
    bool defined = false;
    uint8_t word = 0;
    uint16_t mask = 0;
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
};

enum class Code {
    F,    // flag: 1 when any mask bit is set
    N,    // inverted flag: 0 when any mask bit is set
    C1,   // three-way choice: a → 1, a|b → 2, anything else → 0
    C2,   // three-way choice: a → 2, a|b → 1, anything else → 0
    Q,    // four-way choice on masks a, b: b only → 0, both → 1, a only → 2, neither → 3
    B,    // byte value under a byte mask (shifted down)
    U2,   // owner choice of three: value-2 mask → 2, value-1 mask → 1, else 0 (masks b, c)
    U2S,  // as U2, but the value-2 setting keeps the value-1 bits too: 2 writes b and c
    U3,   // owner choice: all of a → 2, field = b → 0, else 1
    U3T,  // owner choice, exact match: field = a → 2, field = b → 0, else 1
    U5,   // owner choice: any of b → 2, any of a → 0, else 1
};

// Value shown for the field's bits in word w.
int Decode(Code code, const FieldSpec& field, uint16_t w);
// Word w with the field's bits replaced by the encoding of value; all other bits kept.
uint16_t Encode(Code code, const FieldSpec& field, uint16_t w, int value);

// Number of the lowest set bit of a mask (0 for an empty mask).
int MaskShift(uint16_t mask);

}  // namespace orvel

/*
 * Converts between the bits of a sixteen-bit word and a small control value, with one switch case
 * per encoding in each direction. Decode matches the field against its masks and gives unmatched
 * patterns a fallback value; Encode clears the field and puts in the pattern that Decode reads as
 * the same value. A change to a case in one switch therefore needs the matching change in the
 * other. No state is kept, so a caller can pass the result of one Encode into the next.
 */
#include "FieldCodec.h"

namespace orvel {

namespace {

bool AnySet(uint16_t w, uint16_t mask) {
    return (w & mask) != 0;
}

uint16_t SetBits(uint16_t w, uint16_t mask, bool on) {
    return static_cast<uint16_t>(on ? (w | mask) : (w & ~mask));
}

// Replaces the bits under `clear` by `bits`.
uint16_t Replace(uint16_t w, uint16_t clear, uint16_t bits) {
    // bits is not cut to clear, so the value masks must lie inside the cleared bits or a
    // neighbouring field would be altered.
    return static_cast<uint16_t>((w & ~clear) | bits);
}

}  // namespace

int MaskShift(uint16_t mask) {
    // Without this the loop below would never meet a set bit and would not end. For mask 0xFF00
    // the loop shifts eight times and gives 8.
    if (mask == 0)
        return 0;
    int shift = 0;
    while ((mask & 1u) == 0) {
        mask = static_cast<uint16_t>(mask >> 1);
        ++shift;
    }
    return shift;
}

int Decode(Code code, const FieldSpec& f, uint16_t w) {
    const uint16_t field = static_cast<uint16_t>(w & f.mask);
    switch (code) {
        case Code::F:
            return AnySet(w, f.mask) ? 1 : 0;
        case Code::N:
            return AnySet(w, f.mask) ? 0 : 1;
        case Code::C1:
            if (field == f.a)
                return 1;
            if (field == (f.a | f.b))
                return 2;
            return 0;
        case Code::C2:
            if (field == f.a)
                return 2;
            if (field == (f.a | f.b))
                return 1;
            return 0;
        case Code::Q: {
            const bool a = AnySet(w, f.a);
            const bool b = AnySet(w, f.b);
            if (b && !a)
                return 0;
            if (a && b)
                return 1;
            if (a)
                return 2;
            return 3;
        }
        case Code::B:
            return (w & f.mask) >> MaskShift(f.mask);
        case Code::U2:
        case Code::U2S:
            // The c mask is tested first because U2S writes b and c together for 2; testing b
            // first would read that back as 1.
            if (AnySet(w, f.c & f.mask))
                return 2;
            if (AnySet(w, f.b & f.mask))
                return 1;
            return 0;
        case Code::U3:
            // Needs all bits of a but ignores extra ones: with mask 0x70, a 0x30 and b 0x40, field
            // 0x70 gives 2 here and 1 under U3T.
            if ((w & f.a) == f.a)
                return 2;
            if (field == f.b)
                return 0;
            return 1;
        case Code::U3T:
            if (field == f.a)
                return 2;
            if (field == f.b)
                return 0;
            return 1;
        case Code::U5:
            if (AnySet(w, f.b & f.mask))
                return 2;
            if (AnySet(w, f.a & f.mask))
                return 0;
            return 1;
    }
    return 0;
}

uint16_t Encode(Code code, const FieldSpec& f, uint16_t w, int value) {
    switch (code) {
        case Code::F:
            return SetBits(w, f.mask, value != 0);
        case Code::N:
            return SetBits(w, f.mask, value == 0);
        case Code::C1:
            return Replace(w, f.mask, value == 1 ? f.a : value == 2 ? (f.a | f.b) : 0);
        case Code::C2:
            return Replace(w, f.mask, value == 2 ? f.a : value == 1 ? (f.a | f.b) : 0);
        case Code::Q: {
            uint16_t bits = 0;
            if (value == 0)
                bits = f.b;
            if (value == 1)
                bits = static_cast<uint16_t>(f.a | f.b);
            if (value == 2)
                bits = f.a;
            // a and b are cleared along with the mask, since Decode reads them directly and a
            // stale bit would change the choice.
            return Replace(w, static_cast<uint16_t>(f.mask | f.a | f.b), bits);
        }
        case Code::B: {
            // Only the low eight bits of the value survive: 300 becomes 0x2C, stored as 0x2C00
            // under mask 0xFF00.
            const uint16_t shifted = static_cast<uint16_t>((value & 0xFF) << MaskShift(f.mask));
            return Replace(w, f.mask, static_cast<uint16_t>(shifted & f.mask));
        }
        case Code::U2:
            return Replace(w, f.mask, value == 1 ? f.b : value == 2 ? f.c : 0);
        case Code::U2S:
            return Replace(w, f.mask,
                           value == 1   ? f.b
                           : value == 2 ? static_cast<uint16_t>(f.b | f.c)
                                        : 0);
        case Code::U3:
        case Code::U3T:
            return Replace(w, f.mask, value == 0 ? f.b : value == 2 ? f.a : 0);
        case Code::U5:
            return Replace(w, f.mask, value == 0 ? f.a : value == 2 ? f.b : 0);
    }
    return w;
}

}  // namespace orvel

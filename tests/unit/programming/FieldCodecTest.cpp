/*
 * Pins the translation between a stored word and the value a control shows, in both directions,
 * and the text form of the valet code. Decode and Encode get the code, the field and the word as
 * arguments, so the tables need no unit or image. Codes differ in how they read the same bits, so
 * each has its own decode and encode rows. A round trip over all codes but the byte code then ties
 * the two directions together.
 */
#include <gtest/gtest.h>

#include "FieldCodec.h"
#include "ValetCodeText.h"

namespace orvel {
namespace {

// The name appears in the failure message. Several words have bits set outside the field, such as
// 0xFFEF for a clear flag, to show that Decode ignores them.
struct DecodeCase {
    const char* name;
    Code code;
    FieldSpec field;
    uint16_t word;
    int shown;
};

// Fields as the layouts define them: InstChoice13 of type 2 (56:3/1/2), InstChoice9 of the
// Pellin types (63:18/8/10), UserChoice3 of type 2 (54:3/2/1), UserChoice5 of type 2
// (54:300/100/200), UserChoice2 of type 2 (54:6000/0/2000/4000), InstValue10 of type 9
// (56:FF00).
constexpr FieldSpec kChoice13{true, 56, 0x0003, 0x0001, 0x0002, 0};
// In the case names "a" and "b" are the first and second value masks, here 0x0008 and 0x0010.
constexpr FieldSpec kChoice9{true, 63, 0x0018, 0x0008, 0x0010, 0};
// The first value mask is the higher bit here, so "a" means 0x0002 and "b" means 0x0001, the
// reverse of kChoice13.
constexpr FieldSpec kUser3{true, 54, 0x0003, 0x0002, 0x0001, 0};
constexpr FieldSpec kUser5{true, 54, 0x0300, 0x0100, 0x0200, 0};
// The only field here with three values. Its first mask is empty, so value 0 is stored as a clear
// field and only 1 and 2 have bits of their own.
constexpr FieldSpec kUser2{true, 54, 0x6000, 0x0000, 0x2000, 0x4000};
// A flag needs no value masks. F and N share this field and differ only in whether a set bit reads
// as 1 or 0.
constexpr FieldSpec kFlag{true, 55, 0x0010, 0, 0, 0};
// A byte field reads as a number shifted down to 0 to 255: the high byte of 0x2A17 gives 0x2A.
constexpr FieldSpec kHighByte{true, 56, 0xFF00, 0, 0, 0};
constexpr FieldSpec kLowByte{true, 58, 0x00FF, 0, 0, 0};

// C1 and C2 look at "a" first, so "b" alone reads as 0, and the two codes swap the meaning of 1
// and 2. Q gives each of the four patterns its own value. U3 and U3T part only where both masks
// are set: U3 reads 2, U3T reads 1.
const DecodeCase kDecodeCases[] = {
    {"flag set", Code::F, kFlag, 0xFFFF, 1},
    {"flag clear", Code::F, kFlag, 0xFFEF, 0},
    {"inverted flag set", Code::N, kFlag, 0x0010, 0},
    {"inverted flag clear", Code::N, kFlag, 0x0000, 1},
    {"C1 a", Code::C1, kChoice13, 0xFF01, 1},
    {"C1 a or b", Code::C1, kChoice13, 0x0003, 2},
    {"C1 b alone", Code::C1, kChoice13, 0x0002, 0},
    {"C1 empty", Code::C1, kChoice13, 0xFFFC, 0},
    {"C2 a", Code::C2, kChoice13, 0x0001, 2},
    {"C2 a or b", Code::C2, kChoice13, 0x0003, 1},
    {"C2 b alone", Code::C2, kChoice13, 0x0002, 0},
    {"Q b only", Code::Q, kChoice9, 0x0010, 0},
    {"Q both", Code::Q, kChoice9, 0x0018, 1},
    {"Q a only", Code::Q, kChoice9, 0x0008, 2},
    {"Q neither", Code::Q, kChoice9, 0xFFE7, 3},
    {"B high byte", Code::B, kHighByte, 0x2A17, 0x2A},
    {"B low byte", Code::B, kLowByte, 0x2A17, 0x17},
    {"U2 value 2", Code::U2, kUser2, 0x4000, 2},
    {"U2 both masks", Code::U2, kUser2, 0x6000, 2},
    {"U2 value 1", Code::U2, kUser2, 0x2000, 1},
    {"U2 none", Code::U2, kUser2, 0x9FFF, 0},
    {"U2S both masks", Code::U2S, kUser2, 0x6000, 2},
    {"U2S value 2 alone", Code::U2S, kUser2, 0x4000, 2},
    {"U2S value 1", Code::U2S, kUser2, 0x2000, 1},
    {"U2S none", Code::U2S, kUser2, 0x9FFF, 0},
    {"U3 both masks", Code::U3, kUser3, 0x0003, 2},
    {"U3 a", Code::U3, kUser3, 0x0002, 2},
    {"U3 b", Code::U3, kUser3, 0x0001, 0},
    {"U3 none", Code::U3, kUser3, 0x0000, 1},
    {"U3T both masks", Code::U3T, kUser3, 0x0003, 1},
    {"U3T a", Code::U3T, kUser3, 0x0002, 2},
    {"U3T b", Code::U3T, kUser3, 0x0001, 0},
    {"U5 both masks", Code::U5, kUser5, 0x0300, 2},
    {"U5 b", Code::U5, kUser5, 0x0200, 2},
    {"U5 a", Code::U5, kUser5, 0x0100, 0},
    {"U5 none", Code::U5, kUser5, 0xFCFF, 1},
};

TEST(FieldCodecTest, DecodesEveryPattern) {
    for (const DecodeCase& c : kDecodeCases) {
        EXPECT_EQ(Decode(c.code, c.field, c.word), c.shown) << c.name;
    }
}

// The result is the old word with the field cleared and the new bits put in. For "C1 1 writes a",
// 0xFFFF loses 0x0003 to become 0xFFFC, and adding 0x0001 gives 0xFFFD.
struct EncodeCase {
    const char* name;
    Code code;
    FieldSpec field;
    uint16_t before;
    int value;
    uint16_t after;
};

// Each write keeps every bit outside the field: the words around it are all ones or zeros.
const EncodeCase kEncodeCases[] = {
    {"flag on", Code::F, kFlag, 0x0000, 1, 0x0010},
    {"flag off", Code::F, kFlag, 0xFFFF, 0, 0xFFEF},
    {"inverted flag 0 sets", Code::N, kFlag, 0x0000, 0, 0x0010},
    {"inverted flag 1 clears", Code::N, kFlag, 0xFFFF, 1, 0xFFEF},
    {"C1 1 writes a", Code::C1, kChoice13, 0xFFFF, 1, 0xFFFD},
    {"C1 2 writes a or b", Code::C1, kChoice13, 0x0000, 2, 0x0003},
    {"C1 0 clears", Code::C1, kChoice13, 0xFFFF, 0, 0xFFFC},
    {"C2 2 writes a", Code::C2, kChoice13, 0xFFFF, 2, 0xFFFD},
    {"C2 1 writes a or b", Code::C2, kChoice13, 0x0000, 1, 0x0003},
    {"C2 0 clears", Code::C2, kChoice13, 0xFFFF, 0, 0xFFFC},
    {"Q 0 b only", Code::Q, kChoice9, 0xFFFF, 0, 0xFFF7},
    {"Q 1 both", Code::Q, kChoice9, 0x0000, 1, 0x0018},
    {"Q 2 a only", Code::Q, kChoice9, 0xFFFF, 2, 0xFFEF},
    {"Q 3 clears both", Code::Q, kChoice9, 0xFFFF, 3, 0xFFE7},
    {"B high byte", Code::B, kHighByte, 0x1234, 0x56, 0x5634},
    {"B low byte", Code::B, kLowByte, 0x1234, 0x56, 0x1256},
    {"B keeps only eight bits", Code::B, kLowByte, 0xAB00, 0x1FF, 0xABFF},
    {"U2 1", Code::U2, kUser2, 0xFFFF, 1, 0xBFFF},
    {"U2 2", Code::U2, kUser2, 0x0000, 2, 0x4000},
    {"U2 0 clears", Code::U2, kUser2, 0xFFFF, 0, 0x9FFF},
    {"U2S 1 writes b alone", Code::U2S, kUser2, 0xFFFF, 1, 0xBFFF},
    {"U2S 2 writes b and c", Code::U2S, kUser2, 0x0000, 2, 0x6000},
    {"U2S 0 clears", Code::U2S, kUser2, 0xFFFF, 0, 0x9FFF},
    {"U3 0 writes b", Code::U3, kUser3, 0xFFFF, 0, 0xFFFD},
    {"U3 2 writes a", Code::U3, kUser3, 0x0001, 2, 0x0002},
    {"U3 1 clears", Code::U3, kUser3, 0xFFFF, 1, 0xFFFC},
    {"U3T 1 clears", Code::U3T, kUser3, 0x0003, 1, 0x0000},
    {"U5 0 writes a", Code::U5, kUser5, 0x0000, 0, 0x0100},
    {"U5 2 writes b alone", Code::U5, kUser5, 0x0300, 2, 0x0200},
    {"U5 1 clears", Code::U5, kUser5, 0xFFFF, 1, 0xFCFF},
};

// U2 and U2S read alike but write differently: for value 2, U2 stores 0x4000 and U2S stores
// 0x6000. Exchanging the codes would pass the decode table and fail here.
TEST(FieldCodecTest, EncodesOnlyTheFieldsBits) {
    for (const EncodeCase& c : kEncodeCases) {
        EXPECT_EQ(Encode(c.code, c.field, c.before, c.value), c.after) << c.name;
    }
}

// The promise holds from value to word and back, not from word to word. C1 shows 0x0002 as 0 and
// writes 0 as a clear field, so programming can change a pattern the screen cannot express.
TEST(FieldCodecTest, EveryShownValueWritesBackToItself) {
    struct Field {
        Code code;
        FieldSpec spec;
        // Number of values the code can show, counted from 0. Q has four, the flags two and the
        // other choices three.
        int values;
    };
    const Field fields[] = {{Code::F, kFlag, 2},      {Code::N, kFlag, 2},
                            {Code::C1, kChoice13, 3}, {Code::C2, kChoice13, 3},
                            {Code::Q, kChoice9, 4},   {Code::U2, kUser2, 3},
                            {Code::U2S, kUser2, 3},   {Code::U3, kUser3, 3},
                            {Code::U3T, kUser3, 3},   {Code::U5, kUser5, 3}};
    for (const Field& f : fields) {
        for (int value = 0; value < f.values; ++value) {
            // With the surroundings all clear and then all set, a codec that read a bit outside
            // the field would fail in one of the two passes.
            for (uint16_t around : {uint16_t{0x0000}, uint16_t{0xFFFF}}) {
                const uint16_t w = Encode(f.code, f.spec, around, value);
                EXPECT_EQ(Decode(f.code, f.spec, w), value)
                    << "code " << static_cast<int>(f.code) << " value " << value;
            }
        }
    }
}

// Each hexadecimal digit is one character, and leading zeros turn into spaces so the text stays
// four wide: 0x0012 gives two spaces and "12". A code of zero is the exception and stays "0000".
TEST(ValetCodeTextTest, CodeToText) {
    const struct {
        uint16_t code;
        const char* text;
    } cases[] = {{0x0123, " 123"}, {0x1234, "1234"}, {0x0000, "0000"},
                 {0x0012, "  12"}, {0x0009, "   9"}, {0x1000, "1000"}};
    for (const auto& c : cases)
        EXPECT_EQ(ValetTextFromCode(c.code), c.text) << c.code;
}

// The code 0 has several sources: "0000", an empty or blank text, and a text that is too long. The
// trimmed text tells them apart, as it is "0" for blank input but keeps "12345".
TEST(ValetCodeTextTest, TextToCode) {
    const struct {
        const char* text;
        uint16_t code;
        const char* trimmed;
    } cases[] = {{" 123", 0x0123, "123"},
                 {"1234", 0x1234, "1234"},
                 {"0000", 0x0000, "0000"},
                 {"  12", 0x0012, "12"},
                 {"", 0, "0"},
                 {"    ", 0, "0"},
                 {"12345", 0, "12345"},
                 {" 9 ", 0x0009, "9"}};
    for (const auto& c : cases) {
        std::string trimmed;
        // The second argument receives the text without surrounding spaces, so one call yields
        // both results.
        EXPECT_EQ(ValetCodeFromText(c.text, &trimmed), c.code) << '"' << c.text << '"';
        EXPECT_EQ(trimmed, c.trimmed) << '"' << c.text << '"';
    }
}

// Padding goes on the left, which gives an entered "12" the same form as ValetTextFromCode gives
// 0x0012.
TEST(ValetCodeTextTest, EnteredCodeIsPaddedToFourCharacters) {
    EXPECT_EQ(PadValetText("12"), "  12");
    EXPECT_EQ(PadValetText("1234"), "1234");
}

}  // namespace
}  // namespace orvel

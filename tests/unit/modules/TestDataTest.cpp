// The test data reader: conversions, the line and field rules, the parse errors, the test cap
// and the file the program ships.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "TestData.h"

namespace orvel {
namespace {

// Decimal reading skips leading blanks, takes one sign, stops at the first non-digit and holds at
// the int limits instead of wrapping. A blank between sign and digit leaves no number, hence 0 for
// "- 4".
TEST(TestDataConversions, DecimalHexadecimalAndBitNumbers) {
    struct Decimal {
        const char* text;
        int32_t value;
    };
    for (const Decimal& c : std::initializer_list<Decimal>{{"7", 7},
                                                           {"  12", 12},
                                                           {"\t-3", -3},
                                                           {"+8x9", 8},
                                                           {"x1", 0},
                                                           {"", 0},
                                                           {"- 4", 0},
                                                           {"99999999999", INT_MAX},
                                                           {"-99999999999", INT_MIN}}) {
        EXPECT_EQ(ReadDecimal(c.text), c.value) << '"' << c.text << '"';
    }
    struct Hex {
        const char* text;
        uint8_t value;
    };
    // Only the low eight bits are kept, so "135" gives 0x35 and "fffe" gives 0xFE. A letter that
    // is no hex digit adds nothing, as "Z5" shows.
    for (const Hex& c : std::initializer_list<Hex>{
             {"1f", 0x1F}, {"135", 0x35}, {"Z5", 0x05}, {"3B", 0x3B}, {"", 0}, {"fffe", 0xFE}}) {
        EXPECT_EQ(ReadHexByte(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(BitMaskOf(0), 0x01);
    EXPECT_EQ(BitMaskOf(7), 0x80);
    // Bit numbers outside 0 to 7 give an empty mask, not a shifted or wrapped one.
    EXPECT_EQ(BitMaskOf(8), 0);
    EXPECT_EQ(BitMaskOf(-1), 0);
}

// Counting fields from 0, field 2 is the status byte, field 3 the bit number, field 6 the name and
// fields 7 to 10 the four texts. Bit number 2 is stored as the mask 0x04.
TEST(TestDataReader, ReadsTheLineOfTheDoorTest) {
    const TestDataContents contents = ReadTestData("x|in|7|2|0||Door|Closed|-|Open|-||0\r\n");
    ASSERT_EQ(contents.tests.size(), 1u);
    EXPECT_EQ(contents.stopError, TEST_PARSE_END_OF_FILE);  // the normal end of reading
    const CTestRecord& door = contents.tests[0];
    EXPECT_EQ(door.m_nDirection, TEST_INPUT);
    EXPECT_EQ(door.m_nStatusByte, 7);
    EXPECT_EQ(door.m_nBitMask, 0x04);
    EXPECT_EQ(door.m_nHold, 0);
    EXPECT_EQ(door.m_nChange, 0);
    EXPECT_EQ(door.m_strName, "Door");
    EXPECT_EQ(door.m_strClearText1, "Closed");
    EXPECT_EQ(door.m_strClearText2, "-");
    EXPECT_EQ(door.m_strSetText1, "Open");
    EXPECT_EQ(door.m_strSetText2, "-");
    // The reader leaves records unlinked; the running order is set by a separate chaining step.
    EXPECT_EQ(door.m_nNext, CTestRecord::kNoTest);
    EXPECT_EQ(door.m_nPrevious, CTestRecord::kNoTest);
}

TEST(TestDataReader, QuotesBarsAndLineEnds) {
    // A quoted field loses its quotes; a line feed inside quotes stays in the text; a bar inside
    // quotes still separates fields; an output test takes its code from field 5.
    const std::string file =
        "1|out|5|4|1|3b|\"Aux \"\"1\"|\"two\r\nlines\"|c2|s1|s2|unused|1\r\n"
        "2|in|6|0|0|zz|\"a|b\"|c|d|e|f||0\r\n";
    const TestDataContents contents = ReadTestData(file);
    ASSERT_EQ(contents.tests.size(), 2u);
    const CTestRecord& aux = contents.tests[0];
    EXPECT_TRUE(aux.IsOutput());
    EXPECT_EQ(aux.m_nOutputCode, 0x3B);
    EXPECT_EQ(aux.m_nHold, 1);
    EXPECT_EQ(aux.m_nChange, 1);
    // Only the outer quotes go; a doubled quote inside the field stays doubled.
    EXPECT_EQ(aux.m_strName, "Aux \"\"1");
    // The carriage return before the kept line feed is dropped.
    EXPECT_EQ(aux.m_strClearText1, "two\nlines");
    const CTestRecord& split = contents.tests[1];
    EXPECT_FALSE(split.IsOutput());
    EXPECT_EQ(split.m_nOutputCode, 0);        // read only for output tests
    EXPECT_EQ(split.m_strName, "");           // '"a' loses its first and last characters
    EXPECT_EQ(split.m_strClearText1, "b\"");  // the bar split the quoted text
    EXPECT_EQ(split.m_strSetText2, "e");

    // A file written with bare line feeds reads the same.
    const TestDataContents unix =
        ReadTestData("a|in|7|2|0||Door|C|-|O|-||0\nb|in|8|1|0||Hood|C|-|O|-||1\n");
    ASSERT_EQ(unix.tests.size(), 2u);
    EXPECT_EQ(unix.tests[1].m_strName, "Hood");
    EXPECT_EQ(unix.tests[1].m_nStatusByte, 8);
}

// Reading keeps the tests before the bad line and gives up there: where a good line follows the
// bad one, the count still stays at 1. Error 1 comes when the text runs out before a line is
// complete, 4 for a direction word other than in or out, and 5 for too few fields.
TEST(TestDataReader, TheFirstBadLineEndsReadingWithItsError) {
    const std::string good = "1|in|7|2|0||Door|C|-|O|-||0\r\n";
    struct Case {
        const char* name;
        std::string file;
        size_t tests;
        int32_t error;
    };
    const Case cases[] = {
        {"no line end on the only line", "1|in|7|2|0||Door|C|-|O|-||0", 0, 1},
        {"an unclosed quote", good + "2|in|\"7|2|0||Door|C|-|O|-||0\r\n", 1, 1},
        {"neither in nor out", good + "2|inout|7|2|0||Door|C|-|O|-||0\r\n" + good, 1, 4},
        {"fewer than 13 fields", good + "2|in|7|2|0||Door|C|-|O|-|\r\n" + good, 1, 5},
        {"a blank line", good + "\r\n" + good, 1, 5},
        {"an empty file", "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDataContents contents = ReadTestData(c.file);
        EXPECT_EQ(contents.tests.size(), c.tests);
        EXPECT_EQ(contents.stopError, c.error);
    }
}

// Of 300 lines numbered from 0, the first 256 are kept, which makes "Test 255" the last one. The
// flag tells a file that was cut short from one that fits exactly.
TEST(TestDataReader, KeepsAtMost256Tests) {
    std::string file;
    for (int i = 0; i < 300; ++i)
        file += std::to_string(i) + "|in|7|2|0||Test " + std::to_string(i) + "|C|-|O|-||0\r\n";
    const TestDataContents contents = ReadTestData(file);
    EXPECT_EQ(contents.tests.size(), kMaxTests);
    EXPECT_TRUE(contents.moreThanMax);
    EXPECT_EQ(contents.tests.back().m_strName, "Test 255");

    file.resize(file.find("256|"));
    const TestDataContents exactly = ReadTestData(file);
    EXPECT_EQ(exactly.tests.size(), kMaxTests);
    EXPECT_FALSE(exactly.moreThanMax);
}

TEST(TestDataReader, TheShippedFileReadsWhole) {
    // Binary mode passes the line ends to the reader just as they are stored.
    std::ifstream in(ORVEL_TEST_DATA_FILE, std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const TestDataContents contents = ReadTestData(bytes.str());
    ASSERT_EQ(contents.tests.size(), 16u);
    EXPECT_EQ(contents.stopError, TEST_PARSE_END_OF_FILE);
    for (const CTestRecord& test : contents.tests) {
        SCOPED_TRACE(test.m_strName);
        // A zero mask would mean a bit number outside 0 to 7, and such a test could never see its
        // bit set.
        EXPECT_NE(test.m_nBitMask, 0);
        // Data bytes 2..8 of the status reply: frame bytes 5..11.
        EXPECT_GE(test.m_nStatusByte, 5);
        EXPECT_LE(test.m_nStatusByte, 11);
        EXPECT_FALSE(test.m_strName.empty());
        EXPECT_EQ(test.m_nHold, 0);
        // In this file input tests have the change flag set and output tests have it clear, so a
        // new line has to keep to that.
        EXPECT_EQ(test.m_nChange != 0, !test.IsOutput());
    }
    EXPECT_EQ(contents.tests.back().m_nOutputCode, 0x35);  // the siren
}

}  // namespace
}  // namespace orvel

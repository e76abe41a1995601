#pragma once
// The diagnostics tests and the reader of the test data file.
//
// A test data file holds one test per line, each line ended by CR LF (a lone LF is taken as
// well). A line feed inside double quotes does not end the line. Fields are separated by "|"
// (inside quotes too); a field that starts with a double quote loses its first and last
// characters. A line has at least 13 fields:
//
//   0 not read        4 hold flag (decimal)        8 clear text 2     12 change flag (decimal)
//   1 "in" or "out"   5 output code (hexadecimal)  9 set text 1
//   2 status byte     6 name                      10 set text 2
//   3 bit number      7 clear text 1              11 not used
//
// Reading stops at the first line that cannot be read; the tests before it stay. The error of
// that line tells why (TestParseError). At most kMaxTests tests are kept.
//
// Standard library only, so the reader also runs under the fuzzer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

enum TestDirection : int32_t { TEST_INPUT = 0, TEST_OUTPUT = 1 };

enum TestParseError : int32_t {
    TEST_PARSE_OK = 0,
    TEST_PARSE_END_OF_FILE = 1,    // the file ended before the line did (also after the last line)
    TEST_PARSE_SHORT_READ = 2,     // fewer characters than counted could be read
    TEST_PARSE_LINE_TOO_LONG = 3,  // the counted line is not shorter than the whole file
    TEST_PARSE_BAD_DIRECTION = 4,  // field 1 is neither "in" nor "out"
    TEST_PARSE_TOO_FEW_FIELDS = 5  // the line has fewer than 13 fields
};

// One test of the sequence. Next and previous are list indices that chain the tests into the
// running order (kNoTest: none).
struct CTestRecord {
    static constexpr int32_t kNoTest = -1;

    int32_t m_nDirection = TEST_INPUT;
    int32_t m_nStatusByte = 0;  // frame byte of the status reply (header = 0)
    uint8_t m_nBitMask = 0;     // 1 << bit number
    int32_t m_nHold = 0;        // the bit counts as set until 6 polls in a row found it clear
    int32_t m_nChange = 0;      // an input test passes once the bit has changed
    uint8_t m_nOutputCode = 0;  // sent after 0x3B by the output command
    std::string m_strName;
    std::string m_strSetText1;
    std::string m_strSetText2;
    std::string m_strClearText1;
    std::string m_strClearText2;
    int32_t m_nNext = kNoTest;
    int32_t m_nPrevious = kNoTest;
    int32_t m_nParseError = TEST_PARSE_OK;

    bool IsOutput() const { return m_nDirection == TEST_OUTPUT; }
};

inline constexpr size_t kMaxTests = 256;
inline constexpr size_t kTestFieldCount = 13;

// Optional leading blanks, an optional sign, then the digits up to the first other character;
// 0 without digits. Values beyond the 32-bit range stop at its ends.
int32_t ReadDecimal(std::string_view text);
// Upper-cased, character by character: 0-9 and A-F count as hexadecimal digits, any other
// character as 0; value = (value << 4) | digit kept in 8 bits, so the last two digits count.
uint8_t ReadHexByte(std::string_view text);
// 1 << bit for bits 0..7; 0 for any other number.
uint8_t BitMaskOf(int32_t bit);
// The fields of one line, split at every "|" and unquoted.
std::vector<std::string> SplitTestFields(std::string_view line);

// Reads lines one after the other from the bytes of a test data file.
class CTestDataReader {
public:
    explicit CTestDataReader(std::string_view bytes) : m_bytes(bytes) {}

    // Reads the next line into record (which is reset first). False when the line could not be
    // read; record.m_nParseError says why and the reader stays where it was.
    bool ReadLine(CTestRecord& record);
    size_t Position() const { return m_position; }

private:
    // The character at pos as a text-mode read sees it (CR LF reads as one LF); returns the
    // number of bytes it takes.
    size_t CharAt(size_t pos, char& c) const;
    int32_t Fill(CTestRecord& record, std::string_view line) const;

    std::string_view m_bytes;
    size_t m_position = 0;
};

struct TestDataContents {
    std::vector<CTestRecord> tests;     // in file order, unchained
    int32_t stopError = TEST_PARSE_OK;  // error of the line that ended reading
    bool moreThanMax = false;           // a further test followed the kMaxTests-th
};

// Reads every test of a data file's bytes.
TestDataContents ReadTestData(std::string_view bytes);

// The bytes of a file, read as they are; reading stops once more than `limit` bytes are in.
// False with errno in error when the file cannot be opened or read.
bool ReadFileBytes(const std::string& path, size_t limit, std::string& bytes, int& error);

}  // namespace orvel

/*
 * Turns the bytes of a test data file into test records. ReadTestData drives a CTestDataReader:
 * ReadLine finds where a line ends, copies its characters and hands them to Fill, which splits
 * them at the bars and converts the fields with the small helpers. The reader's position is the
 * only state carried from line to line, and it advances only after a line was filled without
 * error. ReadFileBytes stands apart: it loads raw bytes and knows nothing of the format, so the
 * order file is read through it too.
 */
#include "TestData.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <limits>

namespace orvel {

namespace {

// Indices into the result of SplitTestFields. The highest is 12, so the check against
// kTestFieldCount in Fill covers them all.
enum Field : size_t {
    FIELD_DIRECTION = 1,
    FIELD_STATUS_BYTE = 2,
    FIELD_BIT = 3,
    FIELD_HOLD = 4,
    FIELD_OUTPUT_CODE = 5,
    FIELD_NAME = 6,
    FIELD_CLEAR_TEXT_1 = 7,
    FIELD_CLEAR_TEXT_2 = 8,
    FIELD_SET_TEXT_1 = 9,
    FIELD_SET_TEXT_2 = 10,
    FIELD_CHANGE = 12,
};

}  // namespace

int32_t ReadDecimal(std::string_view text) {
    size_t i = 0;
    // The casts to unsigned char matter: the character classification functions are undefined for
    // negative char values, which bytes above 0x7F can be.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // One more than the largest int32_t, so that the magnitude of the smallest one fits. Clamping
    // after each digit keeps value far from int64_t overflow however long the number is.
    // "-2147483648" comes out exactly, while "2147483648" becomes 2147483647.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value < kLimit ? value : kLimit - 1);
}

uint8_t ReadHexByte(std::string_view text) {
    uint8_t value = 0;
    for (char raw : text) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        // The cast drops the older digits: "123" goes 0x01, 0x12, 0x23.
        value = static_cast<uint8_t>((value << 4) | digit);
    }
    return value;
}

uint8_t BitMaskOf(int32_t bit) {
    // The range is tested first because shifting by a negative or too large count is undefined.
    return bit >= 0 && bit <= 7 ? static_cast<uint8_t>(1u << bit) : 0;
}

std::vector<std::string> SplitTestFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t bar = line.find('|', start);
        std::string_view field = line.substr(
            start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        // The last character goes whatever it is: "abc" with only an opening quote becomes "ab". A
        // lone quote is handled separately because size() - 2 would wrap around.
        if (!field.empty() && field.front() == '"')
            field = field.size() >= 2 ? field.substr(1, field.size() - 2) : std::string_view();
        // Empty fields are kept so that later ones hold their index: "a||b" gives three fields,
        // and an empty line gives one empty field.
        fields.emplace_back(field);
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return fields;
}

// The caller must make sure that pos is inside the bytes. A CR without an LF after it is an
// ordinary character.
size_t CTestDataReader::CharAt(size_t pos, char& c) const {
    c = m_bytes[pos];
    if (c == '\r' && pos + 1 < m_bytes.size() && m_bytes[pos + 1] == '\n') {
        c = '\n';
        return 2;
    }
    return 1;
}

bool CTestDataReader::ReadLine(CTestRecord& record) {
    record = CTestRecord{};
    const size_t start = m_position;

    // Count the line's characters up to the line feed that ends it.
    bool inQuotes = false;
    // Counts characters after CR LF folding, not bytes, so a quoted CR LF adds one. The second
    // pass also steps with CharAt and therefore arrives at the same count.
    size_t length = 0;
    size_t pos = start;
    bool ended = false;
    size_t lineEnd = 0;
    while (pos < m_bytes.size()) {
        char c;
        const size_t width = CharAt(pos, c);
        if (c == '"') {
            inQuotes = !inQuotes;
            ++length;
        } else if (c == '\n' && !inQuotes) {
            ended = true;
            lineEnd = pos + width;
            break;
        } else {
            ++length;
        }
        pos += width;
    }
    // A last line without a line feed ends here and yields no test. So does a quote that is never
    // closed, since it takes in the line feeds after it.
    if (!ended) {
        record.m_nParseError = TEST_PARSE_END_OF_FILE;
        return false;
    }
    if (length >= m_bytes.size()) {
        record.m_nParseError = TEST_PARSE_LINE_TOO_LONG;
        return false;
    }

    // Read the counted characters again from the start of the line.
    std::string text;
    text.reserve(length);
    pos = start;
    while (text.size() < length && pos < m_bytes.size()) {
        char c;
        pos += CharAt(pos, c);
        text.push_back(c);
    }
    if (text.size() < length) {
        record.m_nParseError = TEST_PARSE_SHORT_READ;
        return false;
    }

    const int32_t error = Fill(record, text);
    if (error != TEST_PARSE_OK) {
        record.m_nParseError = error;
        return false;
    }
    // Past the line end, whether it was CR LF or a lone LF.
    m_position = lineEnd;
    return true;
}

int32_t CTestDataReader::Fill(CTestRecord& record, std::string_view line) const {
    const std::vector<std::string> fields = SplitTestFields(line);
    if (fields.size() < kTestFieldCount)
        return TEST_PARSE_TOO_FEW_FIELDS;
    record.m_nStatusByte = ReadDecimal(fields[FIELD_STATUS_BYTE]);
    record.m_nBitMask = BitMaskOf(ReadDecimal(fields[FIELD_BIT]));
    record.m_nHold = ReadDecimal(fields[FIELD_HOLD]);
    record.m_strName = fields[FIELD_NAME];
    record.m_strClearText1 = fields[FIELD_CLEAR_TEXT_1];
    record.m_strClearText2 = fields[FIELD_CLEAR_TEXT_2];
    record.m_strSetText1 = fields[FIELD_SET_TEXT_1];
    record.m_strSetText2 = fields[FIELD_SET_TEXT_2];
    const std::string& direction = fields[FIELD_DIRECTION];
    // The match is exact: "In" or " in" is a bad direction. On that error the fields set above
    // stay in the record, which ReadTestData then does not keep.
    if (direction == "in") {
        record.m_nDirection = TEST_INPUT;
    } else if (direction == "out") {
        record.m_nDirection = TEST_OUTPUT;
        record.m_nOutputCode = ReadHexByte(fields[FIELD_OUTPUT_CODE]);
    } else {
        return TEST_PARSE_BAD_DIRECTION;
    }
    record.m_nChange = ReadDecimal(fields[FIELD_CHANGE]);
    return TEST_PARSE_OK;
}

TestDataContents ReadTestData(std::string_view bytes) {
    TestDataContents contents;
    CTestDataReader reader(bytes);
    CTestRecord record;
    while (reader.ReadLine(record)) {
        // Checked only after a further line was read successfully, so exactly 256 tests do not set
        // the flag. When it is set, stopError stays TEST_PARSE_OK.
        if (contents.tests.size() == kMaxTests) {
            contents.moreThanMax = true;
            return contents;
        }
        contents.tests.push_back(record);
    }
    // A file read to its end also arrives here, with TEST_PARSE_END_OF_FILE rather than
    // TEST_PARSE_OK.
    contents.stopError = record.m_nParseError;
    return contents;
}

bool ReadFileBytes(const std::string& path, size_t limit, std::string& bytes, int& error) {
    error = 0;
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    char buffer[4096];
    // The size is tested before each read, so up to 4096 bytes beyond the limit can come in.
    // Callers recognise a file that is too large by bytes.size() > limit.
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Saved at once, because close may change errno. Bytes read before the failure stay in the
        // output.
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return error == 0;
}

}  // namespace orvel

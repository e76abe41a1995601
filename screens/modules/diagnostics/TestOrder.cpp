/*
 * Converts the running order between two forms, the previous and next links inside the test
 * records and a plain array of indices, and stores the array in a text file. ChainInListOrder and
 * ChainInOrder write the links; OrderOfChain reads them back. ReadOrderFile loads the file and
 * lets ParseOrderFile decide whether it belongs to the current tests. CTestOrder edits its own
 * array and leaves the links alone, so its result takes effect only once it is passed to
 * ChainInOrder.
 */
#include "TestOrder.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace orvel {

namespace {

constexpr const char* kOrderHeader = "Orvel test order 1";
// An order file is a few lines; anything much larger is not one.
constexpr size_t kMaxOrderFileSize = 8192;

}  // namespace

void ChainInListOrder(std::vector<CTestRecord>& tests) {
    const int32_t count = static_cast<int32_t>(tests.size());
    for (int32_t i = 0; i < count; ++i) {
        // For the first test i - 1 is -1, which is kNoTest. Three tests get the previous links -1,
        // 0, 1 and the next links 1, 2, -1.
        tests[static_cast<size_t>(i)].m_nPrevious = i - 1;
        tests[static_cast<size_t>(i)].m_nNext = i + 1 < count ? i + 1 : CTestRecord::kNoTest;
    }
}

// Order 2 0 1 links test 2 to 0 and 0 to 1. Tests that the order does not name keep their old
// links, so only a permutation gives one consistent chain.
void ChainInOrder(std::vector<CTestRecord>& tests, const TestOrder& order) {
    const size_t count = order.size();
    for (size_t k = 0; k < count; ++k) {
        if (order[k] >= tests.size())
            continue;
        CTestRecord& test = tests[order[k]];
        test.m_nPrevious = k > 0 ? order[k - 1] : CTestRecord::kNoTest;
        test.m_nNext = k + 1 < count ? order[k + 1] : CTestRecord::kNoTest;
    }
}

int32_t FirstOfChain(const std::vector<CTestRecord>& tests) {
    for (size_t i = 0; i < tests.size(); ++i) {
        if (tests[i].m_nPrevious == CTestRecord::kNoTest)
            return static_cast<int32_t>(i);
    }
    return CTestRecord::kNoTest;
}

TestOrder OrderOfChain(const std::vector<CTestRecord>& tests) {
    const size_t count = tests.size();
    TestOrder order;
    order.reserve(count);
    std::vector<bool> placed(count, false);
    int32_t first = CTestRecord::kNoTest;
    for (size_t i = 0; i < count; ++i) {
        if (tests[i].m_nPrevious == CTestRecord::kNoTest)
            first = static_cast<int32_t>(i);
    }
    // The placed flags end the walk when links form a loop, which would otherwise never finish.
    for (int32_t at = first; at >= 0 && static_cast<size_t>(at) < count && !placed[at];
         at = tests[static_cast<size_t>(at)].m_nNext) {
        placed[static_cast<size_t>(at)] = true;
        // The cast loses nothing while the list holds at most kMaxTests tests, whose indices end
        // at 255.
        order.push_back(static_cast<uint8_t>(at));
    }
    for (size_t i = 0; i < count; ++i) {
        if (!placed[i])
            order.push_back(static_cast<uint8_t>(i));
    }
    return order;
}

// With the right size, every index in range and no repeats, no index can be absent, so one pass is
// enough. For three tests, 0 2 2 fails at the second 2.
bool IsPermutation(const TestOrder& order, size_t count) {
    if (order.size() != count)
        return false;
    std::vector<bool> seen(count, false);
    for (uint8_t index : order) {
        if (index >= count || seen[index])
            return false;
        seen[index] = true;
    }
    return true;
}

// Depends only on the names and their sequence. Editing a status byte or a label text keeps a
// saved order usable; renaming a test changes the hash, barring a collision.
uint64_t NamesFingerprint(const std::vector<CTestRecord>& tests) {
    // FNV-1a over each name followed by a separator that no name byte sequence can fake
    // (its length).
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    for (const CTestRecord& test : tests) {
        for (char c : test.m_strName)
            mix(static_cast<uint8_t>(c));
        const uint64_t length = test.m_strName.size();
        // Taking the bytes by shifting, lowest first, gives the same hash on machines of either
        // byte order.
        for (int shift = 0; shift < 64; shift += 8)
            mix(static_cast<uint8_t>(length >> shift));
    }
    return hash;
}

std::string FormatOrderFile(const std::vector<CTestRecord>& tests, const TestOrder& order) {
    std::ostringstream out;
    // 16 digits and the terminating null. The zero padding matters because ParseOrderFile compares
    // the fingerprint as text.
    char fingerprint[17];
    std::snprintf(fingerprint, sizeof fingerprint, "%016" PRIx64, NamesFingerprint(tests));
    out << kOrderHeader << "\n"
        << "tests " << tests.size() << " " << fingerprint << "\n";
    for (size_t k = 0; k < order.size(); ++k)
        out << (k > 0 ? " " : "") << static_cast<unsigned>(order[k]);
    out << "\n";
    return out.str();
}

bool ParseOrderFile(std::string_view text, const std::vector<CTestRecord>& tests,
                    TestOrder& order) {
    std::istringstream in{std::string(text)};
    std::string header;
    // The whole line must match, so even a CR left before the line feed makes the file unfit.
    if (!std::getline(in, header) || header != kOrderHeader)
        return false;
    std::string word;
    size_t count = 0;
    std::string fingerprint;
    if (!(in >> word) || word != "tests" || !(in >> count) || !(in >> fingerprint))
        return false;
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016" PRIx64, NamesFingerprint(tests));
    if (count != tests.size() || fingerprint != expected)
        return false;
    TestOrder read;
    unsigned index = 0;
    // Reads at most one index more than needed, enough to show that the list is too long: with
    // three tests, a fourth number ends the loop and fails the size check.
    while (read.size() <= count && in >> index) {
        // Tested before narrowing, since 256 would otherwise turn into index 0.
        if (index > 0xFF)
            return false;
        read.push_back(static_cast<uint8_t>(index));
    }
    if (!in.eof() || !IsPermutation(read, count))
        return false;
    // Assigned only after every check, so a rejected file leaves the caller's order as it was.
    order = read;
    return true;
}

OrderFileResult ReadOrderFile(const std::string& path, const std::vector<CTestRecord>& tests,
                              TestOrder& order, int& error) {
    std::string text;
    if (!ReadFileBytes(path, kMaxOrderFileSize, text, error))
        return error == ENOENT ? OrderFileResult::Missing : OrderFileResult::Failed;
    // Reading stopped early in this case, so the text may be cut off and is not parsed.
    if (text.size() > kMaxOrderFileSize)
        return OrderFileResult::DoesNotFit;
    return ParseOrderFile(text, tests, order) ? OrderFileResult::Used : OrderFileResult::DoesNotFit;
}

bool WriteOrderFile(const DataFolders& folders, const std::string& name,
                    const std::vector<CTestRecord>& tests, const TestOrder& order, int& error) {
    std::string reason;
    return folders.Save(name, FormatOrderFile(tests, order), reason, &error);
}

// ---------------------------------------------------------------------------------------------
// CTestOrder

CTestOrder::CTestOrder(const std::vector<CTestRecord>& tests)
    : m_tests(tests), m_order(OrderOfChain(tests)) {
    // The names run parallel to m_order, position by position; each later change has to touch
    // both.
    for (uint8_t index : m_order)
        m_names.push_back(tests[index].m_strName);
}

// Does no range check; MoveDown and MoveUp make sure that both positions exist.
void CTestOrder::Swap(int a, int b) {
    std::swap(m_order[static_cast<size_t>(a)], m_order[static_cast<size_t>(b)]);
    std::swap(m_names[static_cast<size_t>(a)], m_names[static_cast<size_t>(b)]);
}

int CTestOrder::MoveDown(int s) {
    if (s < 0 || s + 1 >= static_cast<int>(m_order.size()))
        return s;
    // Order 2 0 1 with s = 0 becomes 0 2 1, and the returned 1 is where test 2 now stands.
    Swap(s, s + 1);
    return s + 1;
}

int CTestOrder::MoveUp(int s) {
    if (s < 1 || s >= static_cast<int>(m_order.size()))
        return s;
    Swap(s, s - 1);
    return s - 1;
}

// Goes back to the list order, not to the order the dialog opened with. It reads m_tests, a
// reference, so the test list must outlive this object.
void CTestOrder::RestoreDefault() {
    m_order.clear();
    m_names.clear();
    for (size_t i = 0; i < m_tests.size(); ++i) {
        m_order.push_back(static_cast<uint8_t>(i));
        m_names.push_back(m_tests[i].m_strName);
    }
}

}  // namespace orvel

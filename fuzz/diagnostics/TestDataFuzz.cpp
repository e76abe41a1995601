// The diagnostics test data reader and the order file parser under arbitrary bytes. Checks that
// every test kept is well formed, that reading ends for a stated reason, and that the running
// order built from the tests survives the order file unchanged.

#include <cstdlib>
#include <string_view>

#include "TestData.h"
#include "TestOrder.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orvel::TestDataContents contents = orvel::ReadTestData(bytes);
    std::vector<orvel::CTestRecord>& tests = contents.tests;

    Check(tests.size() <= orvel::kMaxTests);
    if (contents.moreThanMax) {
        Check(tests.size() == orvel::kMaxTests);
        Check(contents.stopError == orvel::TEST_PARSE_OK);
    } else {
        Check(contents.stopError >= orvel::TEST_PARSE_END_OF_FILE &&
              contents.stopError <= orvel::TEST_PARSE_TOO_FEW_FIELDS);
    }
    for (const orvel::CTestRecord& test : tests) {
        Check(test.m_nDirection == orvel::TEST_INPUT || test.m_nDirection == orvel::TEST_OUTPUT);
        Check((test.m_nBitMask & (test.m_nBitMask - 1)) == 0);
        Check(test.IsOutput() || test.m_nOutputCode == 0);
        Check(test.m_nParseError == orvel::TEST_PARSE_OK);
        Check(test.m_nNext == orvel::CTestRecord::kNoTest);
        Check(test.m_nPrevious == orvel::CTestRecord::kNoTest);
        // Every field came from the file, so no text can be longer than it.
        Check(test.m_strName.size() <= size && test.m_strSetText1.size() <= size &&
              test.m_strClearText2.size() <= size);
    }

    orvel::ChainInListOrder(tests);
    const orvel::TestOrder order = orvel::OrderOfChain(tests);
    Check(orvel::IsPermutation(order, tests.size()));
    Check(tests.empty() || orvel::FirstOfChain(tests) == order.front());

    // A reversed order written to the order file reads back the same, and chains the same.
    const orvel::TestOrder reversed(order.rbegin(), order.rend());
    orvel::TestOrder read;
    Check(orvel::ParseOrderFile(orvel::FormatOrderFile(tests, reversed), tests, read));
    Check(read == reversed);
    orvel::ChainInOrder(tests, read);
    Check(orvel::OrderOfChain(tests) == reversed);

    // The input itself as an order file: whatever it says, a fitting order is a permutation.
    orvel::TestOrder parsed;
    if (orvel::ParseOrderFile(bytes, tests, parsed))
        Check(orvel::IsPermutation(parsed, tests.size()));
    return 0;
}

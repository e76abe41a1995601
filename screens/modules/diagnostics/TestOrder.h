#pragma once
// The running order of the diagnostics tests: the links that chain the test list, the logic of
// the test order dialog, and the order file that keeps a chosen order between runs.
//
// An order is an array of test indices, one byte each, position 0 first. The order file is a
// small text file:
//
//   Orvel test order 1
//   tests N NAMES
//   I0 I1 ... IN-1
//
// N is the number of tests, NAMES a fingerprint of the test names (16 hexadecimal digits) and
// the Ik the test index at each position. A file whose count or fingerprint differs from the
// current test list, or whose indices are not each test once, does not fit and is not used.
// It is saved in the user's folder (written whole, so it is the old file or the new one) and
// read from there, else from the data folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DataFolders.h"
#include "TestData.h"

namespace orvel {

using TestOrder = std::vector<uint8_t>;

// Test i gets previous i - 1 and next i + 1 (none at the ends).
void ChainInListOrder(std::vector<CTestRecord>& tests);
// The test at position k gets the tests at k - 1 and k + 1 as previous and next.
void ChainInOrder(std::vector<CTestRecord>& tests, const TestOrder& order);
// The running order that the links describe: from the first test of the chain (the last one
// without a previous test) along the next links. Tests the chain does not reach (inconsistent
// links) follow in list order, so the result always holds every test once.
TestOrder OrderOfChain(const std::vector<CTestRecord>& tests);
// The first test of the running order: the first list index without a previous test (-1 when
// the list is empty).
int32_t FirstOfChain(const std::vector<CTestRecord>& tests);
// Whether order holds every index of a list of `count` tests exactly once.
bool IsPermutation(const TestOrder& order, size_t count);

// The order file.
uint64_t NamesFingerprint(const std::vector<CTestRecord>& tests);
std::string FormatOrderFile(const std::vector<CTestRecord>& tests, const TestOrder& order);
// True, with the order, when the text is an order file that fits the tests.
bool ParseOrderFile(std::string_view text, const std::vector<CTestRecord>& tests, TestOrder& order);

enum class OrderFileResult {
    Used,        // the file fits: order holds it
    Missing,     // there is no order file
    DoesNotFit,  // the file is not an order of these tests
    Failed,      // it could not be read (error holds errno)
};
OrderFileResult ReadOrderFile(const std::string& path, const std::vector<CTestRecord>& tests,
                              TestOrder& order, int& error);
// Saves the order as name in the folders' save folder, making its folder when needed. False
// with errno in error when it was not written (an existing file then stays as it was).
bool WriteOrderFile(const DataFolders& folders, const std::string& name,
                    const std::vector<CTestRecord>& tests, const TestOrder& order, int& error);

// CTestOrder: the test order dialog without its window. The list shows the names of the tests
// in running order; the user moves the selected test up or down, or restores the file order.
class CTestOrder {
public:
    // Set-up from the test list's links.
    explicit CTestOrder(const std::vector<CTestRecord>& tests);

    // Move the test at list position s one place down or up; the selection follows it. Nothing
    // happens at the ends or without a selection (-1). Return the new selection.
    int MoveDown(int s);
    int MoveUp(int s);
    void RestoreDefault();

    const TestOrder& Order() const { return m_order; }
    const std::vector<std::string>& Names() const { return m_names; }

private:
    void Swap(int a, int b);
    const std::vector<CTestRecord>& m_tests;
    TestOrder m_order;
    std::vector<std::string> m_names;
};

}  // namespace orvel

// The running order: chaining, the order dialog's moves, and the order file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Processes.h"
#include "TestOrder.h"

namespace orvel {
namespace {

// Makes records that have just a name and links in list order, which is all that the chain and
// order file tests look at.
std::vector<CTestRecord> Tests(std::initializer_list<const char*> names) {
    std::vector<CTestRecord> tests;
    for (const char* name : names) {
        CTestRecord test;
        test.m_strName = name;
        tests.push_back(test);
    }
    ChainInListOrder(tests);
    return tests;
}

// A chain is a doubly linked list by index, with -1 at both ends. The order {2, 0, 3, 1} links 2
// to 0, 0 to 3 and 3 to 1, so test 1 has 3 before it and nothing after it.
TEST(TestChain, ListOrderAndAChosenOrder) {
    std::vector<CTestRecord> tests = Tests({"A", "B", "C", "D"});
    EXPECT_EQ(tests[0].m_nPrevious, -1);
    EXPECT_EQ(tests[0].m_nNext, 1);
    EXPECT_EQ(tests[3].m_nNext, -1);
    EXPECT_EQ(FirstOfChain(tests), 0);
    EXPECT_EQ(OrderOfChain(tests), (TestOrder{0, 1, 2, 3}));

    ChainInOrder(tests, {2, 0, 3, 1});
    EXPECT_EQ(FirstOfChain(tests), 2);
    EXPECT_EQ(tests[2].m_nNext, 0);
    EXPECT_EQ(tests[1].m_nPrevious, 3);
    EXPECT_EQ(tests[1].m_nNext, -1);
    EXPECT_EQ(OrderOfChain(tests), (TestOrder{2, 0, 3, 1}));

    // Links that loop still give every test once.
    tests[1].m_nNext = 2;
    EXPECT_EQ(OrderOfChain(tests), (TestOrder{2, 0, 3, 1}));
    EXPECT_TRUE(IsPermutation({2, 0, 3, 1}, 4));
    // A permutation needs each index from 0 to 3 exactly once, so a repeated 3, a short list and
    // the index 4 all fail.
    EXPECT_FALSE(IsPermutation({2, 0, 3, 3}, 4));
    EXPECT_FALSE(IsPermutation({2, 0, 3}, 4));
    EXPECT_FALSE(IsPermutation({2, 0, 3, 4}, 4));
}

// The dialog works on positions in the shown list, while the order holds indices into the test
// vector. Each move returns the position where the moved test now stands, so the selection can
// follow it. A move past either end, or with -1 for no selection, changes nothing and returns its
// argument.
TEST(TestOrderDialogLogic, MovesKeepNamesAndIndicesTogether) {
    std::vector<CTestRecord> tests = Tests({"A", "B", "C"});
    // The chain runs B, C, A, so the dialog must start from the links and not from the vector.
    ChainInOrder(tests, {1, 2, 0});
    CTestOrder order(tests);
    // Every test of the chain is listed, the last one too.
    EXPECT_EQ(order.Names(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(order.MoveDown(1), 2);  // the second-last test moves down
    EXPECT_EQ(order.Order(), (TestOrder{1, 0, 2}));
    EXPECT_EQ(order.Names(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(order.MoveDown(2), 2);  // the last one cannot
    EXPECT_EQ(order.MoveDown(-1), -1);
    EXPECT_EQ(order.MoveUp(0), 0);
    EXPECT_EQ(order.MoveUp(2), 1);
    EXPECT_EQ(order.Names(), (std::vector<std::string>{"B", "C", "A"}));
    // The default is the vector's own order, not the chain the dialog was opened with.
    order.RestoreDefault();
    EXPECT_EQ(order.Order(), (TestOrder{0, 1, 2}));
    EXPECT_EQ(order.Names(), (std::vector<std::string>{"A", "B", "C"}));
}

// The file ties the indices to the test names, so an order saved for another list is refused even
// when its indices would be valid.
TEST(TestOrderFile, FitsOnlyTheSameTests) {
    const std::vector<CTestRecord> tests = Tests({"Door", "Hood", "Trunk"});
    const std::string text = FormatOrderFile(tests, {2, 0, 1});
    TestOrder order;
    ASSERT_TRUE(ParseOrderFile(text, tests, order)) << text;
    EXPECT_EQ(order, (TestOrder{2, 0, 1}));

    struct Case {
        const char* name;
        std::string text;
        std::vector<CTestRecord> tests;
    };
    // Each row spoils one thing in a file that otherwise fits. FormatOrderFile writes the indices
    // it is given without checking them, which is how the repeated and out-of-range rows are made.
    const Case misfits[] = {
        {"another test list", text, Tests({"Door", "Hood", "Trunks"})},
        {"a longer list", text, Tests({"Door", "Hood", "Trunk", "Brake"})},
        {"an index twice", FormatOrderFile(tests, {2, 0, 0}), tests},
        {"an index too many", text + " 1\n", tests},
        {"an index out of range", FormatOrderFile(tests, {2, 0, 3}), tests},
        {"a word after the indices", text.substr(0, text.size() - 1) + " x\n", tests},
        {"another header", "Orvel test order 2" + text.substr(text.find('\n')), tests},
        {"an empty file", "", tests},
    };
    for (const Case& c : misfits) {
        SCOPED_TRACE(c.name);
        // The 9 is no index of these tests, so finding it afterwards proves that a failed parse
        // leaves the caller's order alone.
        TestOrder untouched{9};
        EXPECT_FALSE(ParseOrderFile(c.text, c.tests, untouched));
        EXPECT_EQ(untouched, TestOrder{9});
    }
}

// Follows one order file from absent, through written and read back, to a write that fails. The
// results keep a missing file, a file for other tests and a read error apart.
TEST(TestOrderFile, WrittenWholeAndReadBack) {
    testing::TempFolder folder("orvel-order");
    const std::vector<CTestRecord> tests = Tests({"Door", "Hood", "Trunk"});
    // The relative name is resolved against the second folder given here, which is why path is
    // built from folder.Path().
    const DataFolders folders(folder.Path() + "/data", folder.Path());
    const std::string name = "Test Inputs/TestOrder.dat";
    const std::string path = folder.Path() + "/" + name;
    TestOrder order;
    int error = 0;
    EXPECT_EQ(ReadOrderFile(path, tests, order, error), OrderFileResult::Missing);

    ASSERT_TRUE(WriteOrderFile(folders, name, tests, {1, 2, 0}, error)) << error;
    EXPECT_EQ(ReadOrderFile(path, tests, order, error), OrderFileResult::Used);
    EXPECT_EQ(order, (TestOrder{1, 2, 0}));
    EXPECT_EQ(ReadOrderFile(path, Tests({"Door"}), order, error), OrderFileResult::DoesNotFit);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() + "/Test Inputs"),
                            std::filesystem::directory_iterator()),
              1);  // nothing half-written beside it

    // A folder in its place cannot be read; a file in place of its folder cannot be written,
    // and the order file that was there stays.
    EXPECT_EQ(ReadOrderFile(folder.Path(), tests, order, error), OrderFileResult::Failed);
    EXPECT_NE(error, 0);
    // The existing order file stands where this path needs a folder, so the system reports
    // ENOTDIR. Reading the first path again must still give {1, 2, 0} and not the {0, 1, 2} of
    // this attempt.
    EXPECT_FALSE(WriteOrderFile(folders, name + "/TestOrder.dat", tests, {0, 1, 2}, error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_EQ(ReadOrderFile(path, tests, order, error), OrderFileResult::Used);
    EXPECT_EQ(order, (TestOrder{1, 2, 0}));
}

}  // namespace
}  // namespace orvel

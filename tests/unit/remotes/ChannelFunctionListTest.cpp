// The channel-function list of every system type and the factory assignment of every remote
// kind, checked as the channels the unit receives: each default row's list index is turned
// into the channel value of that record (16 is "Not Used", 5 on type 6).

#include <gtest/gtest.h>

#include "AssignmentWords.h"
#include "ChannelFunctionList.h"

using namespace orvel;

namespace {

// Compares the channel-function lists with a table of expected results. A table row holds a system
// type, an alpha code, the list size and the factory channels for three kinds of remote; the first
// test builds the list for that row, converts its default indices through Channels and compares.
// The other tests cover what the table leaves out: types that give no list, a record name that
// depends on the alpha code, and one list spelled out record by record. The tests share only
// constants, so their order does not matter.
struct DefaultsCase {
    int systemType;
    // Matters for the defaults too: type 8 appears twice, and between "NMQ" and "NPQ" only the
    // three-button channels differ.
    const char* alphaCode;
    // Counts the closing "Not Used" record as well, so type 6 with five real functions has size 6.
    size_t listSize;
    std::vector<int> threeButton;  // channel values, rows from the top
    std::vector<int> fourButton;
    std::vector<int> fiveButton;
};

// The defaults store positions in the list, and a position need not equal its channel: type 2 has
// no channel 8, so index 8 gives channel 9 and index 11 gives 16. The range checks only record a
// failure; a bad index then makes at() throw, since a negative one becomes a huge size_t.
std::vector<int> Channels(const ChannelFunctionSet& set, const std::vector<int>& indices) {
    std::vector<int> values;
    for (int index : indices) {
        EXPECT_GE(index, 0);
        EXPECT_LT(index, static_cast<int>(set.functions.size()));
        values.push_back(set.functions.at(static_cast<size_t>(index)).value);
    }
    return values;
}

// Must stay above kCases, whose initializer reads it: namespace-scope objects in one source file
// are initialized in the order of their definitions.
const std::vector<int> kFifteenUnused(15, 16);

// Puts channel 0 on the top row; with the fifteen unused values this gives the sixteen rows of a
// five-button remote.
std::vector<int> ArmThen(const std::vector<int>& rest) {
    std::vector<int> all{0};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// clang-format off
const std::vector<DefaultsCase> kCases = {
    {1, "KHQ", 14, {0, 3, 2, 4, 1, 5}, {0, 3, 2, 1, 4, 5, 9, 8, 7, 10},
     {0, 3, 2, 4, 1, 5, 7, 8, 9, 10, 6, 16, 16, 16, 11, 12}},
    {2, "MAQ", 12, {0, 3, 2, 4, 5, 7}, {0, 3, 2, 1, 4, 5, 9, 16, 7, 10},
     {0, 3, 2, 4, 1, 5, 7, 16, 9, 10, 6, 16, 16, 16, 11, 16}},
    {3, "", 9, {0, 3, 2, 4, 5, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 16, 16},
     {0, 3, 2, 4, 16, 5, 1, 16, 9, 16, 6, 16, 16, 16, 16, 16}},
    {4, "", 9, {0, 3, 2, 4, 5, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 16, 16},
     {0, 3, 2, 4, 16, 5, 1, 16, 9, 16, 6, 16, 16, 16, 16, 16}},
    {11, "", 9, {0, 3, 2, 4, 5, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 16, 16},
     {0, 3, 2, 4, 16, 5, 1, 16, 9, 16, 6, 16, 16, 16, 16, 16}},
    {5, "MBQ", 9, {0, 3, 2, 4, 5, 9}, {0, 3, 2, 6, 4, 5, 9, 16, 16, 16},
     {0, 3, 2, 4, 16, 5, 16, 16, 9, 16, 6, 16, 16, 16, 11, 16}},
    {6, "", 6, {0, 1, 5, 2, 3, 4}, {0, 1, 5, 4, 2, 3, 5, 5, 5, 5},
     {0, 1, 5, 2, 5, 3, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5}},
    {7, "", 10, {0, 16, 16, 16, 16, 16}, {0, 7, 4, 2, 3, 9, 6, 5, 1, 16}, ArmThen(kFifteenUnused)},
    {8, "NMQ", 10, {0, 2, 5, 7, 9, 4}, {0, 7, 4, 2, 3, 9, 6, 5, 1, 16}, ArmThen(kFifteenUnused)},
    {8, "NPQ", 10, {0, 16, 16, 16, 16, 16}, {0, 7, 4, 2, 3, 9, 6, 5, 1, 16},
     ArmThen(kFifteenUnused)},
    {17, "", 14, {0, 3, 2, 4, 10, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 7, 10},
     {0, 3, 2, 4, 1, 5, 7, 8, 9, 10, 6, 16, 16, 16, 11, 12}},
    {18, "", 14, {0, 3, 2, 4, 10, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 7, 10},
     {0, 3, 2, 4, 1, 5, 7, 8, 9, 10, 6, 16, 16, 16, 11, 12}},
    {22, "", 14, {0, 3, 2, 4, 10, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 7, 10},
     {0, 3, 2, 4, 1, 5, 7, 8, 9, 10, 6, 16, 16, 16, 11, 12}},
    {23, "", 14, {0, 3, 2, 4, 10, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 7, 10},
     {0, 3, 2, 4, 1, 5, 7, 8, 9, 10, 6, 16, 16, 16, 11, 12}},
    {19, "", 13, {0, 3, 2, 4, 10, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 16, 10},
     {0, 3, 2, 4, 1, 5, 16, 8, 9, 10, 6, 16, 16, 16, 11, 12}},
    {20, "", 9, {0, 3, 2, 4, 10, 9}, {0, 3, 2, 16, 4, 5, 9, 6, 16, 10},
     {0, 3, 2, 4, 16, 5, 16, 16, 9, 10, 6, 16, 16, 16, 16, 16}},
    {21, "", 13, {0, 3, 2, 4, 10, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 16, 10},
     {0, 3, 2, 4, 1, 5, 16, 8, 9, 10, 6, 16, 16, 16, 11, 12}},
    {24, "", 13, {0, 3, 2, 4, 10, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 16, 10},
     {0, 3, 2, 4, 1, 5, 16, 8, 9, 10, 6, 16, 16, 16, 11, 12}},
    {25, "", 13, {0, 3, 2, 4, 10, 9}, {0, 3, 2, 1, 4, 5, 9, 6, 16, 10},
     {0, 3, 2, 4, 1, 5, 16, 8, 9, 10, 6, 16, 16, 16, 11, 12}},
};
// clang-format on

}  // namespace

TEST(ChannelFunctionList, FactoryAssignmentOfEveryKindOnEveryType) {
    for (const DefaultsCase& c : kCases) {
        SCOPED_TRACE("type " + std::to_string(c.systemType) + " " + c.alphaCode);
        const std::optional<ChannelFunctionSet> set =
            BuildChannelFunctionList(c.systemType, c.alphaCode);
        // Has to be an ASSERT, because the lines below dereference the optional. A failure here
        // ends the test and leaves the later cases unchecked.
        ASSERT_TRUE(set.has_value());
        EXPECT_EQ(set->functions.size(), c.listSize);
        // "Not Used" has to come last: the assignment tests take size() - 1 as its index.
        EXPECT_EQ(set->functions.back().name, "Not Used");
        EXPECT_EQ(Channels(*set, set->defaults.threeButton), c.threeButton);
        EXPECT_EQ(Channels(*set, set->defaults.fourButton), c.fourButton);
        EXPECT_EQ(Channels(*set, set->defaults.fiveButton), c.fiveButton);
        // Channel values are unique in a list, so a value names one record.
        for (size_t i = 0; i < set->functions.size(); ++i) {
            for (size_t j = i + 1; j < set->functions.size(); ++j)
                EXPECT_NE(set->functions[i].value, set->functions[j].value);
        }
    }
}

TEST(ChannelFunctionList, TypesWithoutAssignmentsHaveNoList) {
    // Together with the types in kCases these cover 0 to 26 without a gap; 118 and -1 lie outside
    // that range. A new type with a list has to move from here to the table.
    for (int type : {0, 9, 10, 12, 13, 14, 15, 16, 26, 118, -1})
        EXPECT_FALSE(BuildChannelFunctionList(type, "").has_value()) << type;
}

TEST(ChannelFunctionList, ChannelOneOfTheFirstListIsNamedByTheAlphaCode) {
    for (const char* code : {"KMQ", "KNQ", "KPQ", "KRQ", "KXQ"})
        EXPECT_EQ(BuildChannelFunctionList(1, code)->functions[1].name, "Parking Lot Highlight");
    for (const char* code : {"KHQ", "", "MBQ"})
        EXPECT_EQ(BuildChannelFunctionList(1, code)->functions[1].name, "Headlights");
    // The alpha code changes the name only; the record keeps channel 1.
    EXPECT_EQ(BuildChannelFunctionList(1, "KNQ")->functions[1].value, 1);
}

TEST(ChannelFunctionList, TypeSixMarksNotUsedWithChannelFive) {
    // Channel 5 is a real function on other lists, such as Glidera on type 2, so neither 5 nor 16
    // identifies "Not Used" without knowing the type.
    const std::vector<CChannelFunction> expected = {{"Arm/Disarm", 0},
                                                    {"Aux Output", 1},
                                                    {"Remote Start", 2},
                                                    {"Glidera", 3},
                                                    {"AutoStart/Manual Enable", 4},
                                                    {"Not Used", 5}};
    EXPECT_EQ(BuildChannelFunctionList(6, "")->functions, expected);
}

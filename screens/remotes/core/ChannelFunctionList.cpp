/*
 * Holds the fixed channel-function lists and turns a system type and alpha code into one list with
 * its factory tables. BuildChannelFunctionList searches kListChoices and copies the records and
 * tables it finds; FillChannelFunctionList moves that result into the document. The tables hold
 * positions in a list, not channel numbers, so a list and its tables must be changed together.
 */
#include "ChannelFunctionList.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "EEPROMDoc.h"

namespace orvel {
namespace {

// One record of a list. A few systems call channel 1 of list A differently; they are named by
// their alpha codes.
struct ListRecord {
    // The text shown unless the alpha code selects the alternative name below.
    const char* name;
    int value;
    // Null means the record has one name for all alpha codes.
    const char* nameForParkingLotCodes = nullptr;
};

const std::array<const char*, 5> kParkingLotCodes = {"KMQ", "KNQ", "KPQ", "KRQ", "KXQ"};

// clang-format off
// The lists, one row per record in list order.
const std::vector<ListRecord> kListA = {
    {"Arm/Disarm", 0},
    {"Headlights", 1, "Parking Lot Highlight"},
    {"Silent Arm/Disarm", 2},
    {"Aux Output A", 3},
    {"Remote Start", 4},
    {"Glidera 4", 5},
    {"AutoStart/Manual Enable", 6},
    {"Aux Output B", 7},
    {"Aux Output C", 8},
    {"Remote Valet", 9},
    {"Proximity Sensor Override", 10},
    {"Allvue Sensitivity Adjust", 11},
    {"Proximity Sensitivity Adjust", 12},
    {"Not Used", 16},
};

// Channel 8 has no record, so positions and channels part from there on: "Remote Valet" is index 8
// but channel 9, and "Not Used" is index 11.
const std::vector<ListRecord> kListB = {
    {"Arm/Disarm", 0},
    {"Aux Output B", 1},
    {"Silent Arm/Disarm", 2},
    {"Aux Output A", 3},
    {"Remote Start", 4},
    {"Glidera", 5},
    {"AutoStart/Manual Enable", 6},
    {"Aux Output C", 7},
    {"Remote Valet", 9},
    {"Sensor Disable", 10},
    {"Impact Sensor Adjust", 11},
    {"Not Used", 16},
};

// Channels 7 and 8 have no record, which makes index 7 channel 9 and index 8 "Not Used".
const std::vector<ListRecord> kListC = {
    {"Arm/Disarm", 0},
    {"Aux Output B", 1},
    {"Silent Arm/Disarm", 2},
    {"Aux Output A", 3},
    {"Remote Start", 4},
    {"Glidera", 5},
    {"Manual Trans/AutoStart", 6},
    {"Remote Valet", 9},
    {"Not Used", 16},
};

// Channel 1 has no record, so the shift starts early: index 1 is channel 2 and index 2 is channel
// 3.
const std::vector<ListRecord> kListD = {
    {"Arm/Disarm", 0},
    {"Silent Arm/Disarm", 2},
    {"Aux Output", 3},
    {"Remote Start", 4},
    {"Glidera", 5},
    {"AutoStart/Manual Enable", 6},
    {"Remote Valet", 9},
    {"Impact Sensor Adjust", 11},
    {"Not Used", 16},
};

// "Not Used" has value 5 here, which is also a valid channel number. It still claims no channel,
// because EncodeAssignments drops the last index before it looks at the value.
const std::vector<ListRecord> kListE = {
    {"Arm/Disarm", 0},
    {"Aux Output", 1},
    {"Remote Start", 2},
    {"Glidera", 3},
    {"AutoStart/Manual Enable", 4},
    {"Not Used", 5},
};

// The records are not in channel order: index 1 is channel 7 and index 4 is channel 1. "Unlock &
// Disarm" must stay at index 1, because CRemoteAssignment fixes that position on types 7 and 8.
const std::vector<ListRecord> kListF = {
    {"Lock & Arm", 0},
    {"Unlock & Disarm", 7},
    {"Panic/Locate", 2},
    {"Trunk/Output A", 3},
    {"Output B", 1},
    {"Remote Valet", 9},
    {"Remote Start", 4},
    {"Manual Trans/AutoStart", 6},
    {"Glidera", 5},
    {"Not Used", 16},
};

// Channels 0 to 12 are all present and in order, so here an index equals its channel; index 13 is
// "Not Used".
const std::vector<ListRecord> kListG = {
    {"Arm/Disarm", 0},
    {"Aux Output B", 1},
    {"Silent Arm/Disarm", 2},
    {"Aux Output A", 3},
    {"Remote Start", 4},
    {"Glidera", 5},
    {"AutoStart/Manual Enable", 6},
    {"Aux Output C", 7},
    {"Channel 8", 8},
    {"Remote Valet", 9},
    {"Sensor Disable", 10},
    {"5-Button Impact Adjust", 11},
    {"5-Button Proximity Adjust", 12},
    {"Not Used", 16},
};

// Also list J.
const std::vector<ListRecord> kListH = {
    {"Arm/Disarm", 0},
    {"Aux Output B", 1},
    {"Silent Arm/Disarm", 2},
    {"Aux Output A", 3},
    {"Remote Start", 4},
    {"Glidera", 5},
    {"AutoStart/Manual Enable", 6},
    {"Channel 8", 8},
    {"Remote Valet", 9},
    {"Sensor Disable", 10},
    {"5-Button Impact Adjust", 11},
    {"5-Button Proximity Adjust", 12},
    {"Not Used", 16},
};

// Index 8 is "Not Used", so each 8 in this list's default tables leaves a row without a function.
const std::vector<ListRecord> kListI = {
    {"Arm/Disarm", 0},
    {"Silent Arm/Disarm", 2},
    {"Aux Output A", 3},
    {"Remote Start", 4},
    {"Glidera", 5},
    {"Manual Trans/AutoStart", 6},
    {"Remote Valet", 9},
    {"Sensor Disable", 10},
    {"Not Used", 16},
};

// Which list a system type has, and the factory default tables of that list: 3-button (6
// rows), 4-button (10), 5-button (16). List F has a 3-button table of its own for "NMQ".
struct ListChoice {
    // A type belongs in one choice only, since the search stops at the first match.
    std::vector<int> systemTypes;
    // Points at one of the static lists above, so two choices can share the same records.
    const std::vector<ListRecord>* records;
    // Entry r is the list index for row r of the dialog. In list D the second entry is 2, so the
    // second row gets "Aux Output", which is channel 3.
    std::vector<int> threeButton;
    std::vector<int> fourButton;
    std::vector<int> fiveButton;
    // Empty means that "NMQ" gets the ordinary 3-button table.
    std::vector<int> threeButtonForNmq = {};
};

// Inserting or removing a record in a list shifts the indices after it, so each table of that list
// must be renumbered, including the entries that mean "Not Used".
const std::vector<ListChoice> kListChoices = {
    // A
    {{1}, &kListA,
     {0, 3, 2, 4, 1, 5},
     {0, 3, 2, 1, 4, 5, 9, 8, 7, 10},
     {0, 3, 2, 4, 1, 5, 7, 8, 9, 10, 6, 13, 13, 13, 11, 12}},
    // B
    {{2}, &kListB,
     {0, 3, 2, 4, 5, 7},
     {0, 3, 2, 1, 4, 5, 8, 11, 7, 9},
     {0, 3, 2, 4, 1, 5, 7, 11, 8, 9, 6, 11, 11, 11, 10, 11}},
    // C
    {{3, 4, 11}, &kListC,
     {0, 3, 2, 4, 5, 7},
     {0, 3, 2, 1, 4, 5, 7, 6, 8, 8},
     {0, 3, 2, 4, 8, 5, 1, 8, 7, 8, 6, 8, 8, 8, 8, 8}},
    // D
    {{5}, &kListD,
     {0, 2, 1, 3, 4, 6},
     {0, 2, 1, 5, 3, 4, 6, 8, 8, 8},
     {0, 2, 1, 3, 8, 4, 8, 8, 6, 8, 5, 8, 8, 8, 7, 8}},
    // E
    {{6}, &kListE,
     {0, 1, 5, 2, 3, 4},
     {0, 1, 5, 4, 2, 3, 5, 5, 5, 5},
     {0, 1, 5, 2, 5, 3, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5}},
    // F
    {{7, 8}, &kListF,
     {0, 9, 9, 9, 9, 9},
     {0, 1, 6, 2, 3, 5, 7, 8, 4, 9},
     {0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
     {0, 2, 8, 1, 5, 6}},
    // G
    {{17, 18, 22, 23}, &kListG,
     {0, 3, 2, 4, 10, 9},
     {0, 3, 2, 1, 4, 5, 9, 6, 7, 10},
     {0, 3, 2, 4, 1, 5, 7, 8, 9, 10, 6, 13, 13, 13, 11, 12}},
    // H
    {{19}, &kListH,
     {0, 3, 2, 4, 9, 8},
     {0, 3, 2, 1, 4, 5, 8, 6, 12, 9},
     {0, 3, 2, 4, 1, 5, 12, 7, 8, 9, 6, 12, 12, 12, 10, 11}},
    // I
    {{20}, &kListI,
     {0, 2, 1, 3, 7, 6},
     {0, 2, 1, 8, 3, 4, 6, 5, 8, 7},
     {0, 2, 1, 3, 8, 4, 8, 8, 6, 7, 5, 8, 8, 8, 8, 8}},
    // J: the records and tables of list H
    {{21, 24, 25}, &kListH,
     {0, 3, 2, 4, 9, 8},
     {0, 3, 2, 1, 4, 5, 8, 6, 12, 9},
     {0, 3, 2, 4, 1, 5, 12, 7, 8, 9, 6, 12, 12, 12, 10, 11}},
};
// clang-format on

bool IsParkingLotCode(const std::string& alphaCode) {
    // The comparison is exact, so a code in lower case does not match.
    return std::find(kParkingLotCodes.begin(), kParkingLotCodes.end(), alphaCode) !=
           kParkingLotCodes.end();
}

}  // namespace

std::optional<ChannelFunctionSet> BuildChannelFunctionList(int systemType,
                                                           const std::string& alphaCode) {
    // A type found in no choice falls through to the empty result at the end.
    for (const ListChoice& choice : kListChoices) {
        if (std::find(choice.systemTypes.begin(), choice.systemTypes.end(), systemType) ==
            choice.systemTypes.end()) {
            continue;
        }
        ChannelFunctionSet set;
        const bool parkingLot = IsParkingLotCode(alphaCode);
        for (const ListRecord& record : *choice.records) {
            // Only the text differs; the channel value is the same. Type 1 with "KMQ" shows
            // "Parking Lot Highlight" for channel 1, and what gets programmed does not change.
            const char* name = (parkingLot && record.nameForParkingLotCodes != nullptr)
                                   ? record.nameForParkingLotCodes
                                   : record.name;
            set.functions.push_back({name, record.value});
        }
        // Of the choices above only list F fills the special table, so "NMQ" has an effect here
        // for types 7 and 8 alone.
        set.defaults.threeButton = (alphaCode == "NMQ" && !choice.threeButtonForNmq.empty())
                                       ? choice.threeButtonForNmq
                                       : choice.threeButton;
        set.defaults.fourButton = choice.fourButton;
        set.defaults.fiveButton = choice.fiveButton;
        return set;
    }
    return std::nullopt;
}

bool FillChannelFunctionList(CEEPROMDoc& document, int systemType, const std::string& alphaCode) {
    // The whole result is built before the document is touched, so an unknown type cannot leave a
    // new list beside old default tables.
    std::optional<ChannelFunctionSet> set = BuildChannelFunctionList(systemType, alphaCode);
    if (!set)
        return false;
    // The set is local and not used afterwards, so its vectors can be moved out instead of copied.
    document.m_channelFunctions = std::move(set->functions);
    document.m_remoteDefaults = std::move(set->defaults);
    return true;
}

}  // namespace orvel

/*
 * Describes each remote kind that has an assignment dialog in one static table, and answers
 * questions about system types that affect those dialogs. CRemoteAssignment looks up its kind with
 * FindKindTable, then takes rows, pictures and factory selections from it. In a table the rows,
 * pictures and fixed selections run in parallel, so entry r of each belongs to the same row.
 */
#include "RemoteKinds.h"

namespace orvel {
namespace {

// clang-format off
const std::vector<RemoteKindTable> kKinds = {
    {RemoteDialog::FiveButton, 138, "5-BtnDefaults.def", 0, FactorySource::DocumentFiveButton,
     {},
     {{"no push; button 1", 0},
      {"no push; button 2", 1},
      {"no push; button 3", 2},
      {"no push; button 4", 3},
      {"one push; button 1", 4},
      {"one push; button 2", 5},
      {"one push; button 3", 6},
      {"one push; button 4", 7},
      {"two pushes; button 1", 8},
      {"two pushes; button 2", 9},
      {"two pushes; button 3", 10},
      {"two pushes; button 4", 11},
      {"three pushes; button 1", 12},
      {"three pushes; button 2", 13},
      {"three pushes; button 3", 14},
      {"three pushes; button 4", 15}},
     {}},
    {RemoteDialog::FourButton, 139, "4-BtnDefaults.def", 4, FactorySource::DocumentFourButton,
     {},
     {{"lock/unlock", 4},
      {"trunk", 8},
      {"lock/unlock & *", 6},
      {"headlights", 1},
      {"*", 2},
      {"lock/unlock & trunk", 12},
      {"headlights & *", 3},
      {"headlights & trunk", 9},
      {"trunk & *", 10},
      {"lock/unlock & headlights", 5}},
     {142, 143, 144, 145, 146, 147, 148, 149, 150, 410}},
    {RemoteDialog::ThreeButton, 140, "3-BtnDefaults.def", 2, FactorySource::DocumentThreeButton,
     {},
     {{"lock/unlock", 2},
      {"trunk", 8},
      {"lock/unlock & *", 6},
      {"*", 4},
      {"lock/unlock & trunk", 10},
      {"trunk & *", 12}},
     {388, 389, 390, 391, 392, 387}},
    {RemoteDialog::Pacera, 194, "4-BtnPaceraDefaults.def", 2, FactorySource::Fixed,
     {0, 1, 6, 2, 3, 5, 7, 8, 4, 9},
     {{"Lock", 2},
      {"Unlock", 4},
      {"Lock & Unlock", 6},
      {"Panic", 1},
      {"*/Opt", 8},
      {"Unlock & */Opt", 12},
      {"Lock & Panic", 3},
      {"Panic & */Opt", 9},
      {"Lock & */Opt", 10},
      {"Panic & Unlock", 5}},
     {174, 170, 172, 173, 171, 175, 176, 177, 178, 179}},
};
// clang-format on

}  // namespace

// The pointer leads into the static table, so it stays valid while the program runs and the caller
// must not free it.
const RemoteKindTable* FindKindTable(RemoteDialog dialog) {
    for (const RemoteKindTable& table : kKinds) {
        if (table.dialog == dialog)
            return &table;
    }
    return nullptr;
}

// Used for both the 5-button row pictures and the 5-button slot of the learning dialog, so a
// change here affects the two together.
bool HasLaterRemotePictures(int systemType) {
    return systemType >= 17 && systemType <= 25;
}

// Besides the choice of dialog, this decides whether the function at list index 1 is locked in
// CRemoteAssignment.
bool IsPaceraSystem(int systemType) {
    return systemType == 7 || systemType == 8;
}

// A picture depends on the button and not on the number of pushes. For type 20, row 5 (one push,
// button 2) is the second picture of the second group, 171.
std::vector<int> FiveButtonPictures(int systemType) {
    const std::vector<int> bank = HasLaterRemotePictures(systemType)
                                      ? std::vector<int>{170, 171, 173, 174}
                                      : std::vector<int>{396, 397, 398, 399};
    std::vector<int> pictures;
    // Four groups of four pictures match the sixteen rows of the 5-button table.
    for (int group = 0; group < 4; ++group)
        pictures.insert(pictures.end(), bank.begin(), bank.end());
    return pictures;
}

// The result holds list indices in row order and may be empty when the document's tables are; the
// caller handles short tables.
std::vector<int> FactorySelections(const RemoteKindTable& table,
                                   const CRemoteDefaultTables& defaults) {
    switch (table.factorySource) {
        case FactorySource::DocumentFiveButton:
            return defaults.fiveButton;
        case FactorySource::DocumentFourButton:
            return defaults.fourButton;
        case FactorySource::DocumentThreeButton:
            return defaults.threeButton;
        // Ignores the document's tables. On the Pacera dialog row 2, "Lock & Unlock", gets index
        // 6, which is "Remote Start" in list F.
        case FactorySource::Fixed:
            break;
    }
    return table.fixedFactorySelections;
}

}  // namespace orvel

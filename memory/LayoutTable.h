#pragma once
// The layout table: for every field of the layout record, its value in each ECU-type group
// (one row per field, one column per group). The memory classes fill their record from it;
// tests walk it to decode every field of an image.

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "LayoutRecord.h"

namespace orvel {

// Columns of the table, in order.
enum class LayoutColumn {
    Type1,    // 1
    Type2,    // 2
    Type5,    // 5
    Type6,    // 6
    Types17,  // 17-19, 22, 23
    Types21,  // 21, 24, 25
    Types3,   // 3, 4, 20
    Types7,   // 7, 8
    Type9,    // 9
    Type118,  // 118
};
inline constexpr size_t kLayoutColumns = 10;

// Column of an ECU type; false when the type has no layout.
bool LayoutColumnFor(int ecuType, LayoutColumn& column);

// One cell: a dash (not defined) or a word index with up to four masks, read according to the
// field's kind (flag: m[0]; choice: field, a, b, c; byte value: m[0]; status bits: m[0]).
struct LayoutCell {
    bool defined = false;
    uint8_t word = 0;
    std::array<uint16_t, 4> m{};
};

using LayoutFieldRef = std::variant<WordIndex CLayoutRecord::*, FlagField CLayoutRecord::*,
                                    ChoiceField CLayoutRecord::*, ByteField CLayoutRecord::*,
                                    StatusBitsField CLayoutRecord::*>;

struct LayoutRow {
    const char* name;
    LayoutFieldRef field;
    std::array<LayoutCell, kLayoutColumns> cells;
};

const std::vector<LayoutRow>& LayoutTable();

// Fills every field of record from the column (dashes leave the field undefined).
void FillLayout(CLayoutRecord& record, LayoutColumn column);

}  // namespace orvel

/*
 * Checks the layout table from three sides: chosen cells against values written out by hand, all
 * cells against general rules, and the layout of each memory class against its column of the
 * table. An ECU type is first turned into a column, and the column then picks one cell from each
 * row. Rows carry a pointer to a member of the layout record, so visiting it gives the kind of
 * field and with it the rules or the comparison to use.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "EEPROMClass.h"
#include "LayoutTable.h"

namespace orvel {
namespace {

// There is one overload for each kind of field, and the visitor in the last test picks one by
// type. A new kind needs its own overload here, or that visitor does not compile.
bool Same(const WordIndex& a, const WordIndex& b) {
    return a.defined == b.defined && a.word == b.word;
}
bool Same(const FlagField& a, const FlagField& b) {
    return a.defined == b.defined && a.word == b.word && a.mask == b.mask;
}
bool Same(const ByteField& a, const ByteField& b) {
    return a.defined == b.defined && a.word == b.word && a.mask == b.mask;
}
bool Same(const StatusBitsField& a, const StatusBitsField& b) {
    return a.defined == b.defined && a.frameByte == b.frameByte && a.mask == b.mask;
}
bool Same(const ChoiceField& a, const ChoiceField& b) {
    return a.defined == b.defined && a.word == b.word && a.field == b.field && a.a == b.a &&
           a.b == b.b && a.c == b.c;
}

// Searches by name and returns null for a name the table does not have, which the caller must
// check before using the row.
const LayoutRow* Row(const std::string& name) {
    for (const LayoutRow& row : LayoutTable()) {
        if (name == row.name)
            return &row;
    }
    return nullptr;
}

// One expected cell. The masks stand in the cell's order: for a choice the first covers the whole
// field and the others are its values, so 0x60, 0x0, 0x20, 0x40 is a two-bit field with three
// settings. For an undefined spot the word and masks are not compared.
struct Spot {
    int ecuType;
    const char* field;
    bool defined;
    int word;
    std::array<uint16_t, 4> masks;
};

// Cells read off the layout table, chosen across every column and every kind of field.
TEST(LayoutTable, CellsAsListed) {
    const Spot spots[] = {
        {1, "ChecksumAWord", true, 64, {}},
        {1, "ChecksumFirst", false, 0, {}},
        {1, "Variant", true, 60, {0x8000}},
        {1, "DuskeyeMode", true, 62, {0, 0x2, 0x4}},
        {1, "UserChoice2", true, 61, {0x60, 0x0, 0x20, 0x40}},
        {1, "StarterVoltageThreshold", true, 59, {0x80}},
        {1, "ValetWord", true, 57, {}},
        {1, "ValetLowWord", false, 0, {}},
        {2, "ChecksumLast", true, 59, {}},
        {2, "InstValue23", true, 58, {0xFF00}},
        {2, "UserOption13", false, 0, {}},
        {5, "ChecksumFirst", true, 51, {}},
        {5, "ValetHighWord", true, 58, {}},
        {5, "UserBlockLast", true, 65, {}},
        {5, "Variant", false, 0, {}},
        {6, "UserOption9", true, 56, {0x4}},
        {6, "StarterTimerAWord", true, 60, {}},
        {6, "StarterTimerEnable", true, 56, {0x10}},
        {6, "RemoteConfig2", true, 9, {0x80}},
        {6, "InstOption21", true, 55, {0x2}},
        {17, "InstChoice9", true, 63, {0x18, 0x8, 0x10}},
        {18, "InstValue12", true, 64, {0xFF}},
        {19, "InstOption26", false, 0, {}},
        {22, "UserOption14", true, 63, {0x20}},
        {23, "InstOption27", true, 55, {0x80}},
        {21, "InstOption26", true, 56, {0x80}},
        {24, "InstValue11", true, 63, {0xFF00}},
        {25, "ChecksumLast", true, 64, {}},
        {3, "InstChoice9", true, 57, {0x3000, 0x1000, 0x2000}},
        {4, "InstOption8", true, 57, {0x1000}},
        {20, "TesselOptionD", true, 57, {0x400}},
        {3, "TesselOptionB", false, 0, {}},
        {7, "TesselOptionB", true, 57, {0x2}},
        {8, "TesselOptionC", true, 56, {0x80}},
        {8, "InstChoice17", true, 57, {0xC00, 0x400, 0x800}},
        {9, "InstValue10", true, 56, {0xFF00}},
        {9, "HornSirenMode", true, 54, {0x4000}},
        {9, "TesselOptionC", true, 54, {0x8000}},
        {9, "ValetLowWord", true, 57, {}},
        {118, "UserChoice2", true, 57, {0x6000, 0x0, 0x2000, 0x4000}},
        {118, "TesselOptionA", true, 58, {0x80}},
        {118, "ValetHighWord", true, 60, {}},
        {118, "SirenOptionsWord", true, 59, {}},
    };
    for (const Spot& spot : spots) {
        // The column is an output that is valid just when the call returns true, hence the fatal
        // assertion before it is used as an index.
        LayoutColumn column;
        ASSERT_TRUE(LayoutColumnFor(spot.ecuType, column)) << spot.ecuType;
        const LayoutRow* row = Row(spot.field);
        ASSERT_NE(row, nullptr) << spot.field;
        const LayoutCell& cell = row->cells[static_cast<size_t>(column)];
        const std::string where =
            std::string(spot.field) + " of type " + std::to_string(spot.ecuType);
        EXPECT_EQ(cell.defined, spot.defined) << where;
        if (!spot.defined)
            continue;
        EXPECT_EQ(cell.word, spot.word) << where;
        EXPECT_EQ(cell.m, spot.masks) << where;
    }
}

TEST(LayoutTable, EveryCellIsWellFormed) {
    std::set<std::string> names;
    for (const LayoutRow& row : LayoutTable()) {
        // Insertion reports false for a name already present. This also makes the final count
        // meaningful, since a duplicate cannot stand in for a missing row.
        EXPECT_TRUE(names.insert(row.name).second) << "duplicate row " << row.name;
        for (size_t column = 0; column < kLayoutColumns; ++column) {
            const LayoutCell& cell = row.cells[column];
            const std::string where = std::string(row.name) + " column " + std::to_string(column);
            if (!cell.defined) {
                // An undefined cell must keep word 0, so a position filled in without marking the
                // cell as defined is caught.
                EXPECT_EQ(cell.word, 0) << where;
                continue;
            }
            std::visit(
                [&](auto member) {
                    using Field = std::remove_reference_t<decltype(CLayoutRecord().*member)>;
                    // The position means different things by kind. RemoteConfig2 of type 6 sits at
                    // 9, which is valid as a frame byte but would be far too low for an EEPROM
                    // word, where 51 is the lowest accepted.
                    if constexpr (std::is_same_v<Field, StatusBitsField>) {
                        EXPECT_LT(cell.word, 19) << where;  // a frame byte
                        EXPECT_NE(cell.m[0], 0) << where;
                    } else {
                        EXPECT_GE(cell.word, 51) << where;
                        EXPECT_LT(cell.word, 128) << where;
                    }
                    if constexpr (std::is_same_v<Field, FlagField> ||
                                  std::is_same_v<Field, ByteField>) {
                        // A flag or byte with a zero mask would select no bits, so it is refused,
                        // whereas a choice may have a zero field mask.
                        EXPECT_NE(cell.m[0], 0) << where;
                    }
                    if constexpr (std::is_same_v<Field, ChoiceField>) {
                        // Value masks lie inside the field mask (DuskeyeMode has none).
                        const uint16_t field = cell.m[0];
                        for (size_t k = 1; k < 4 && field != 0; ++k) {
                            // No value may use a bit outside the field. With a field of 0x60 a
                            // value of 0x20 passes, but 0x80 would leave a bit over and fail.
                            EXPECT_EQ(cell.m[k] & ~field, 0) << where;
                        }
                    }
                },
                row.field);
        }
    }
    // One row for each of the 94 fields of the layout record.
    EXPECT_EQ(names.size(), 94u);
}

TEST(LayoutTable, EachClassFillsItsTypesColumn) {
    OfflineUnitLink offline;
    // The layout is there as soon as the object is created, so it can be read without an upload.
    MemoryServices services;
    services.link = &offline;
    for (int type : {1, 2, 5, 6, 17, 18, 19, 21, 22, 23, 24, 25, 3, 4, 20, 7, 8, 9, 118}) {
        auto memory = CreateEEPROMClass(type, services);
        ASSERT_NE(memory, nullptr) << type;
        CLayoutRecord expected;
        LayoutColumn column;
        ASSERT_TRUE(LayoutColumnFor(type, column));
        // Filled straight from the table, this record is the reference. Rows that the column
        // leaves undefined are compared too, so a class that sets an extra field fails as surely
        // as one that misses a field.
        FillLayout(expected, column);
        const CLayoutRecord& actual = memory->Layout();
        for (const LayoutRow& row : LayoutTable()) {
            std::visit(
                [&](auto member) {
                    const auto& a = actual.*member;
                    const auto& e = expected.*member;
                    EXPECT_TRUE(Same(a, e)) << row.name << " type " << type;
                },
                row.field);
        }
    }
    LayoutColumn column;
    // Types without a column are refused. The value -128 is the byte 0x80 read as signed, the form
    // in which a type can arrive from the unit.
    EXPECT_FALSE(LayoutColumnFor(10, column));
    EXPECT_FALSE(LayoutColumnFor(-128, column));
}

}  // namespace
}  // namespace orvel

/*
 * Checks the system table for its overall shape, for a sample of exact rows and for its two
 * lookups, then checks the serial number test that takes the table as its source of known codes.
 * Entries are reached through SystemTable(), and pointers obtained by separate calls are expected
 * to agree. A table change that alters the count, a sampled row or a code used in a serial number
 * has to be matched here.
 */
#include <gtest/gtest.h>

#include <set>

#include "SystemTable.h"

namespace orvel {
namespace {

TEST(SystemTable, FiftyTwoSystemsWithUniqueUpperCaseKeys) {
    const auto& entries = SystemTable().Entries();
    EXPECT_EQ(entries.size(), 52u);
    std::set<std::string> keys;
    std::set<std::string> names;
    for (const CSystemEntry& entry : entries) {
        EXPECT_TRUE(keys.insert(entry.key).second) << entry.key;
        EXPECT_TRUE(names.insert(entry.displayName).second) << entry.displayName;
        ASSERT_EQ(entry.key.size(), 3u);
        for (char c : entry.key)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        EXPECT_TRUE(entry.variant == 0 || entry.variant == 1) << entry.key;
    }
}

TEST(SystemTable, RowsAsListed) {
    struct Row {
        const char* key;
        const char* name;
        int type;
        int variant;
        const char* file;
    };
    // The file is listed for each row because it does not follow from the name: Model 48 uses
    // config.orx, where the pattern of its neighbours would give model48.orx.
    const Row rows[] = {
        {"KBQ", "Model 01", 3, 0, "model01.orx"}, {"MBQ", "Model 05", 24, 0, "model05.orx"},
        {"MFQ", "Pellin", 18, 0, "Pellin.orx"},   {"KLQ", "Model 10", 2, 1, "model10.orx"},
        {"R7E", "Model 23", 1, 1, "model23.orx"}, {"NDQ", "Model 35", 5, 1, "model35.orx"},
        {"SNQ", "Model 46", 6, 0, "model46.orx"}, {"NKQ", "Kestav", 118, 0, "Kestav.orx"},
        {"NLQ", "Model 48", 4, 0, "config.orx"},  {"R7M", "Model 51", 9, 0, "model51.orx"},
        {"R7N", "Model 52", 8, 0, "model52.orx"},
    };
    for (const Row& row : rows) {
        const CSystemEntry* entry = SystemTable().Lookup(row.key);
        ASSERT_NE(entry, nullptr) << row.key;
        EXPECT_EQ(entry->displayName, row.name);
        EXPECT_EQ(entry->ecuType, row.type) << row.key;
        EXPECT_EQ(entry->variant, row.variant) << row.key;
        EXPECT_EQ(entry->defaultsFile, row.file);
        // Compares addresses, so both lookups must lead to the same entry and not to an equal
        // copy.
        EXPECT_EQ(SystemTable().FindByDisplayName(row.name), entry);
    }
    EXPECT_EQ(SystemTable().Lookup("kbq"), nullptr);  // lookups are exact
    EXPECT_EQ(SystemTable().FindByDisplayName("pellin"), nullptr);
    for (const CSystemEntry& entry : SystemTable().Entries())
        EXPECT_NE(entry.ecuType, 10);
}

TEST(SerialNumber, ShapeAndKnownCode) {
    // Counting from 0, characters 0..2 are the code, 3..7 digits, 8 a letter A..X and 9 a digit;
    // two or three letters follow, so the length is 12 or 13.
    const std::pair<const char*, bool> cases[] = {
        {"MBQ12345A6BC", true},    {"MBQ12345X6BCD", true},
        {"mbq12345a6bc", true},                              // code and character 8 in any case
        {"MBQ12345a6bc", true},    {"MBQ12345Y6BC", false},  // Y and Z are beyond X
        {"MBQ12345Z6BC", false},   {"ZZZ12345A6BC", false},  // shape right, code unknown
        {"MBQ1234XA6BC", false},                             // digits 3..7
        {"MBQ12345A6B1", false},                             // letters at the end
        {"MBQ12345AXBC", false},                             // digit 9
        {"MBQ12345A6BC1", false},  {"MBQ12345A6B", false},   // length
        {"MBQ12345A6BCDE", false}, {"", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(IsValidSerialNumber(SystemTable(), text), valid) << text;
    }
}

}  // namespace
}  // namespace orvel

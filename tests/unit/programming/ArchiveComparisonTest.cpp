/*
 * Tests the comparison of a saved configuration archive with the settings of a control unit. The
 * unit holds a factory image, and the archives are written to a temp folder with the program's own
 * section writer, some altered in known places or given a wrong header or code. The results are
 * then checked on three levels: whether the two can be compared at all, whether the archive could
 * also be loaded, and which rows differ. A refused comparison has no rows either, so the tests
 * look at the compared flag before they read anything into an empty list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Archive.h"
#include "ArchiveComparison.h"
#include "FactoryImage.h"
#include "FeatureCatalog.h"
#include "SystemTable.h"

namespace orvel {
namespace {

std::vector<uint16_t> Factory(const std::string& key) {
    // The key has to be in the system table, because the entry is dereferenced right away.
    const CSystemEntry* entry = SystemTable().Lookup(key);
    return sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry));
}

int TypeOf(const std::string& key) {
    return SystemTable().Lookup(key)->ecuType;
}

// A Model 06 (KHQ, ECU type 2) unit with its factory image.
ArchiveComparison Model06Unit() {
    // The unit side is the unchanged factory image, so differences in a test come from what that
    // test put into the archive.
    return ArchiveComparison(TypeOf("KHQ"), "KHQ", Factory("KHQ"));
}

// Keeps the order of the rows, which is part of what the first test checks.
std::vector<std::string> Names(const ComparisonResult& result) {
    std::vector<std::string> names;
    for (const ComparisonRow& row : result.rows)
        names.push_back(row.name);
    return names;
}

// Gives the first row of that name, or nullptr. The pointer leads into result, so it is good as
// long as result lives and its rows stay as they are.
const ComparisonRow* Row(const ComparisonResult& result, const std::string& name) {
    for (const ComparisonRow& row : result.rows) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

class TempFolder {
public:
    TempFolder() {
        // The name is built from the run's seed and the running test's name, so the tests of one
        // run do not share a folder. It needs a running test, as there is no current test info
        // outside one.
        m_path =
            std::filesystem::temp_directory_path() /
            ("orvel-compare-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::string WriteArchive(const TempFolder& folder, const std::string& name,
                         const std::string& header, const std::string& code,
                         const std::vector<uint16_t>& words) {
    const std::string path = folder.File(name);
    std::ofstream out(path, std::ios::binary);
    // Header and code are written as given, which lets tests make archives of another program or
    // an unknown system. The stream closes when the function returns, so the caller gets the path
    // of a finished file.
    WriteArchiveSection(out, header, code, words.data(), static_cast<int>(words.size()));
    return path;
}

TEST(ArchiveComparison, ListsExactlyTheDifferencesAndWhatLoadingChanges) {
    std::vector<uint16_t> archive = Factory("KHQ");
    const FeatureCatalog catalog = *FeatureCatalog::ForType(2);
    auto set = [&](const char* name, long value) {
        const Feature& feature = *catalog.Find(name);
        auto& word = archive[static_cast<size_t>(feature.word)];
        // Encode takes the present word along with the value, and its result replaces the whole
        // word.
        word = catalog.Encode(feature, word, value);
    };
    // The present value is read first so that the test can pick the other one; a fixed value might
    // equal the factory setting and give no difference.
    const long userOption1 = catalog.Decode(*catalog.Find("UserOption1"), archive).number;
    set("UserOption1", userOption1 == 0 ? 1 : 0);  // word 54, in the feature block
    set("InstValue10", 42);                        // word 58, low byte
    // Exclusive-or changes the bits whatever the factory value is, so a difference is certain.
    // This flips the whole low byte, while 0x0101 in the next step flips the lowest bit in both
    // characters of the word, turning a '0' (0x30) into '1' (0x31), for instance.
    archive[59] ^= 0x00FF;                         // the valet code's low byte
    archive[13] ^= 0x0101;                         // the serial number's last characters
    // A bit that no feature names, outside the block, and one inside it.
    const std::vector<uint16_t>& named = catalog.NamedBits();
    int outside = -1;
    int inside = -1;
    for (int i = 0; i < 128; ++i) {
        // 0xFFFF means that features name every bit of the word, which leaves nothing to flip.
        if (named[static_cast<size_t>(i)] == 0xFFFF)
            continue;
        // The feature block is words 48 to 71. The test for a negative index keeps the first word
        // found on either side.
        if ((i < 48 || i > 71) && outside < 0)
            outside = i;
        if (i >= 48 && i <= 71 && inside < 0)
            inside = i;
    }
    ASSERT_GE(outside, 0);
    ASSERT_GE(inside, 0);
    const auto free = [&](int i) {
        const auto bits = static_cast<uint16_t>(~named[static_cast<size_t>(i)]);
        // In two's complement this keeps the lowest set bit: with named bits 0xFFF3, bits is
        // 0x000C, its negative ends in 0xFFF4, and the two together give 0x0004. The result is not
        // 0, because fully named words were skipped above.
        return static_cast<uint16_t>(bits & -bits);  // its lowest unnamed bit
    };
    archive[static_cast<size_t>(outside)] ^= free(outside);
    archive[static_cast<size_t>(inside)] ^= free(inside);

    TempFolder folder;
    const std::string path = WriteArchive(folder, "fleet.orx", "Lorvan Orvel PRO", "KHQ", archive);
    const ComparisonResult result = Model06Unit().Compare(path, "fleet.orx");
    ASSERT_TRUE(result.compared) << result.reason;
    EXPECT_TRUE(result.loadable);
    EXPECT_EQ(result.unitSystem, "Model 06 (KHQ)");
    EXPECT_EQ(result.archiveSystem, "Model 06 (KHQ)");

    const std::string outsideName = "word " + std::to_string(outside);
    const std::string insideName = "word " + std::to_string(inside);
    // Rows with a feature name come first, here in the order of their words 13, 54, 58 and 59; the
    // bits without a name follow as "word N" in ascending order.
    std::vector<std::string> expected = {"SerialNumber", "UserOption1", "InstValue10",
                                         "ValetCode",    outsideName,   insideName};
    // The outside word may lie before word 48 or after word 71, so its place relative to the
    // inside word depends on the catalog.
    if (outside > inside)
        std::swap(expected[4], expected[5]);
    EXPECT_EQ(Names(result), expected);

    struct Expected {
        std::string name;
        bool loadChanges;
    };
    const Expected loads[] = {
        {"UserOption1", true},
        {"InstValue10", true},
        {insideName, true},
        // An open keeps the unit's valet code and touches nothing outside the feature block.
        {"ValetCode", false},
        {"SerialNumber", false},
        {outsideName, false},
    };
    for (const Expected& e : loads) {
        const ComparisonRow* row = Row(result, e.name);
        ASSERT_NE(row, nullptr) << e.name;
        EXPECT_EQ(row->loadChanges, e.loadChanges) << e.name;
    }
    // Cannot be null here, since the loop above has already required a row of this name.
    const ComparisonRow* value = Row(result, "InstValue10");
    EXPECT_EQ(value->archive, "42");
    EXPECT_NE(value->unit, "42");
}

TEST(ArchiveComparison, TheSameSettingsGiveNoRows) {
    TempFolder folder;
    const std::string path =
        WriteArchive(folder, "model06.orx", "Lorvan Orvel PRO", "KHQ", Factory("KHQ"));
    const ComparisonResult result = Model06Unit().Compare(path, "model06.orx");
    ASSERT_TRUE(result.compared) << result.reason;
    EXPECT_TRUE(result.loadable);
    EXPECT_TRUE(result.rows.empty());
}

// Another system of the same family compares, but opening it would be refused.
TEST(ArchiveComparison, AnotherSystemOfTheFamilyComparesButDoesNotLoad) {
    // Guards the premise of the test: both keys must have the same ECU type, or the comparison
    // itself would be refused.
    ASSERT_EQ(TypeOf("KJQ"), TypeOf("KHQ"));
    TempFolder folder;
    const std::string path =
        WriteArchive(folder, "model09.orx", "Lorvan Orvel PRO", "KJQ", Factory("KJQ"));
    const ComparisonResult result = Model06Unit().Compare(path, "model09.orx");
    ASSERT_TRUE(result.compared) << result.reason;
    EXPECT_FALSE(result.loadable);
    // This text is kept apart from reason, which explains a comparison that was not made.
    EXPECT_EQ(result.notLoadable,
              "This archive is of Model 09 (KJQ): only an archive of Model 06 (KHQ) can be "
              "loaded into this control unit.");
    EXPECT_NE(Row(result, "SerialNumber"), nullptr);
}

TEST(ArchiveComparison, RefusesWhatDoesNotCompare) {
    TempFolder folder;
    const std::vector<uint16_t> image = Factory("KHQ");
    struct Case {
        const char* what;
        std::string path;
        std::string reason;
    };
    // The bytes 0x10 and 0x03 are the lengths of the texts after them, 16 and 3. Header and code
    // are therefore complete, and the file ends where the words should begin.
    std::ofstream(folder.File("short.orx"), std::ios::binary) << "\x10Lorvan Orvel PRO\x03KHQ";
    // The header is matched exactly, so "pro" in small letters already counts as another program's
    // file. A reason that ends in a line break is just the start of the expected text.
    const Case cases[] = {
        {"another family", WriteArchive(folder, "a.orx", "Lorvan Orvel PRO", "KMQ", Factory("KMQ")),
         "x.orx is an archive of Model 12 (KMQ), ECU type 1, but this control unit is Model 06 "
         "(KHQ), ECU type 2.\nOnly an archive of the same family can be compared with it."},
        {"another program's file", WriteArchive(folder, "b.orx", "Lorvan Orvel pro", "KHQ", image),
         "x.orx is not an Orvel configuration archive."},
        {"unknown system", WriteArchive(folder, "c.orx", "Lorvan Orvel PRO", "ZZZ", image),
         "x.orx holds the alpha security code \"ZZZ\", which is not a system this program "
         "knows."},
        {"truncated", folder.File("short.orx"),
         "x.orx could not be read as a configuration archive.\n"},
        {"missing", folder.File("gone.orx"),
         "x.orx could not be read as a configuration archive.\n"},
    };
    // Every file is shown to the user as x.orx, so the reasons read alike.
    for (const Case& c : cases) {
        const ComparisonResult result = Model06Unit().Compare(c.path, "x.orx");
        EXPECT_FALSE(result.compared) << c.what;
        EXPECT_TRUE(result.rows.empty()) << c.what;
        // Compares the start alone, which suits both kinds of reason; the branch below then asks
        // for more text or for an exact match.
        EXPECT_EQ(result.reason.substr(0, c.reason.size()), c.reason) << c.what;
        // A file that cannot be read goes on with the reader's own reason.
        if (c.reason.back() == '\n')
            EXPECT_GT(result.reason.size(), c.reason.size()) << c.what;
        else
            EXPECT_EQ(result.reason, c.reason) << c.what;
    }
}

}  // namespace
}  // namespace orvel

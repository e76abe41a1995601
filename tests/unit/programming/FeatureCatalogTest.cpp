/*
 * Checks how the catalog of an ECU type finds, decodes, parses and compares the features inside a
 * 128-word unit image, and how NAME=VALUE texts become a write plan. Most tests start from the
 * factory image of a system table row picked by its key, so the expected values depend on that
 * table. The image either goes straight to Decode or Compare, or texts pass through
 * ParseAssignments and then PlanFeatureWrite. The planned block is then laid over a copy of the
 * image, which must hold right checksums and the requested values. Each test builds its own
 * catalogs and images, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "FactoryImage.h"
#include "FeatureCatalog.h"
#include "FeatureWrite.h"
#include "SystemTable.h"

namespace orvel {
namespace {

// An unknown key gives an empty vector, not a failure, so a test that indexes the result should
// check its size first, as DecodesEveryKind does. The row index goes in with the entry because the
// image depends on both.
std::vector<uint16_t> Factory(const std::string& key) {
    const CSystemEntry* entry = SystemTable().Lookup(key);
    return entry != nullptr ? sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry))
                            : std::vector<uint16_t>();
}

// Needs a type that has a layout. Types without one, such as 0 and 10, are asked through ForType
// directly.
FeatureCatalog CatalogOf(int type) {
    std::optional<FeatureCatalog> catalog = FeatureCatalog::ForType(type);
    EXPECT_TRUE(catalog.has_value()) << type;
    return *catalog;
}

// Keeps the order of the differences, so a test can check content and order in one comparison. A
// difference without a feature stands for bits that no feature names and turns into its word
// number, such as "word 20".
std::vector<std::string> Names(const std::vector<FeatureDifference>& differences) {
    std::vector<std::string> names;
    for (const FeatureDifference& difference : differences) {
        names.push_back(difference.feature != nullptr ? difference.feature->name
                                                      : "word " + std::to_string(difference.word));
    }
    return names;
}

// Both word bounds are inclusive and equal for a feature that fits in one word. Where a value is
// spread over two words, the mask is that of the first: 0xFF00 for the valet code of type 2, whose
// other half is the low byte of word 59.
struct CatalogCase {
    int type;
    const char* name;
    FeatureKind kind;
    int word;
    int lastWord;
    uint16_t mask;
    bool settable;
};

// The same name can lie elsewhere on another type: ValetCode is in words 58 and 59 on type 2, in
// 57 on type 1 and in 59 on type 3. A wrong layout therefore shows up even when the name is found.
TEST(FeatureCatalog, FeaturesOfATypeWithTheirWordsAndMasks) {
    const CatalogCase cases[] = {
        {2, "UserOption1", FeatureKind::Flag, 54, 54, 0x8000, true},
        {2, "InstChoice13", FeatureKind::Choice, 56, 56, 0x0003, true},
        {2, "InstValue10", FeatureKind::Byte, 58, 58, 0x00FF, true},
        {2, "Variant", FeatureKind::Flag, 55, 55, 0x0080, false},
        // The siren option byte is what word 56 holds besides the installer features in it.
        {2, "SirenOptionsWord", FeatureKind::Word, 56, 56, 0xFF00, false},
        {2, "ChecksumWord", FeatureKind::Checksum, 53, 53, 0x00FF, false},
        {2, "ProgrammingDate", FeatureKind::Date, 2, 4, 0xFFFF, false},
        {2, "SerialNumber", FeatureKind::Serial, 8, 13, 0xFFFF, false},
        // Found by writing through the memory class: high byte of 58, low byte of 59.
        {2, "ValetCode", FeatureKind::ValetCode, 58, 59, 0xFF00, true},
        {2, "SirenTones", FeatureKind::SirenTones, 61, 62, 0xFF00, true},
        // Type 1: a disable bit where the other types keep a byte, a choice without a field
        // mask, the valet code in one word with its bytes swapped, checksum B in a high byte.
        {1, "StarterVoltageThreshold", FeatureKind::Flag, 59, 59, 0x0080, true},
        {1, "DuskeyeMode", FeatureKind::Choice, 62, 62, 0x0006, true},
        {1, "ValetCode", FeatureKind::ValetCode, 57, 57, 0xFFFF, true},
        {1, "ChecksumBWord", FeatureKind::Checksum, 62, 62, 0xFF00, false},
        {3, "ValetCode", FeatureKind::ValetCode, 59, 59, 0xFFFF, true},
        {118, "HornSirenMode", FeatureKind::Flag, 57, 57, 0x0080, true},
    };
    for (const CatalogCase& c : cases) {
        const FeatureCatalog catalog = CatalogOf(c.type);
        const Feature* feature = catalog.Find(c.name);
        // A missing feature ends the test here, because the checks below read through the pointer.
        ASSERT_NE(feature, nullptr) << c.type << " " << c.name;
        EXPECT_EQ(feature->kind, c.kind) << c.type << " " << c.name;
        EXPECT_EQ(feature->word, c.word) << c.type << " " << c.name;
        EXPECT_EQ(feature->lastWord, c.lastWord) << c.type << " " << c.name;
        EXPECT_EQ(feature->mask, c.mask) << c.type << " " << c.name;
        EXPECT_EQ(feature->Settable(), c.settable) << c.type << " " << c.name;
    }
}

// Find answers for one type, IsKnownName for the names of the whole catalog. InstOption14 is known
// but absent on type 2, and ParseAssignments needs that distinction to tell a misspelt name from
// one the type lacks.
TEST(FeatureCatalog, OnlyWhatTheTypeDefinesAndNoBlockBoundsOrStatusBits) {
    const FeatureCatalog type2 = CatalogOf(2);
    EXPECT_EQ(type2.Find("InstOption14"), nullptr);  // a dash in the layout of type 2
    EXPECT_EQ(type2.Find("InstallerBlockFirst"), nullptr);
    EXPECT_EQ(type2.Find("RemoteConfig1"), nullptr);
    EXPECT_EQ(type2.Find("ChecksumFirst"), nullptr);
    EXPECT_NE(CatalogOf(24).Find("InstOption14"), nullptr);
    EXPECT_TRUE(FeatureCatalog::IsKnownName("InstOption14"));
    EXPECT_FALSE(FeatureCatalog::IsKnownName("InstOption99"));
    EXPECT_FALSE(FeatureCatalog::ForType(10).has_value());  // no layout
    EXPECT_FALSE(FeatureCatalog::ForType(0).has_value());
    // The bounds are inclusive and the two blocks overlap, which is why one change can widen a
    // plan to cover both.
    EXPECT_EQ(type2.InstallerBlock().first, 53);
    EXPECT_EQ(type2.InstallerBlock().last, 58);
    EXPECT_EQ(type2.UserBlock().last, 59);
}

// Bits are set by clearing the field and then writing it, so the rows below do not depend on what
// the factory image held there, and neighbouring features keep their values.
TEST(FeatureCatalog, DecodesEveryKind) {
    const FeatureCatalog catalog = CatalogOf(2);
    std::vector<uint16_t> image = Factory("KHQ");
    ASSERT_EQ(image.size(), 128u);
    image[56] = static_cast<uint16_t>((image[56] & ~0x0003) | 0x0003);  // InstChoice13: a and b
    image[54] = static_cast<uint16_t>((image[54] & ~0x0300) | 0x0200);  // UserChoice5: b
    // The valet code is stored as one hexadecimal digit per decimal digit. The last two digits,
    // 34, go into the high byte of word 58 and the first two, 12, into the low byte of word 59.
    // The low byte of 58 must survive because InstValue10 lives there.
    image[58] = static_cast<uint16_t>((image[58] & 0x00FF) | 0x3400);   // valet code 0x1234 ...
    image[59] = static_cast<uint16_t>((image[59] & 0xFF00) | 0x0012);   // ... over two words

    // The number and the text are checked separately. A date or a serial number is carried by its
    // text alone and has the number 0. Siren tones are packed four bits each with the first tone
    // lowest, so 1,2,3,4,5,6 is 0x654321.
    const struct {
        const char* name;
        long number;
        const char* text;
    } cases[] = {
        {"UserOption1", 1, "on"},
        {"InstOption8", 0, "off"},
        {"InstChoice13", 3, "3 (a+b)"},
        {"UserChoice5", 2, "2 (b)"},
        {"UserChoice2", 0, "0 (a)"},  // its first value mask is empty: value 0
        {"InstValue10", 10, "10"},
        {"ProgrammingDate", 0, "2004-01-15 09:30"},
        {"SerialNumber", 0, "KHQ00006A0AA"},
        {"ValetCode", 0x1234, "1234"},
        {"SirenTones", 0x654321, "1,2,3,4,5,6"},
    };
    for (const auto& c : cases) {
        const Feature* feature = catalog.Find(c.name);
        ASSERT_NE(feature, nullptr) << c.name;
        const FeatureValue value = catalog.Decode(*feature, image);
        EXPECT_EQ(value.number, c.number) << c.name;
        EXPECT_EQ(value.text, c.text) << c.name;
    }
    // Unprintable serial bytes are escaped.
    image[13] = 0x41FF;
    // The serial number fills words 8 to 13 with two characters each, high byte first. Word 13 now
    // holds 0x41, an "A", and 0xFF, which has no printable form, so the text ends in "A" followed
    // by a backslash, "x" and "FF".
    EXPECT_EQ(catalog.Decode(*catalog.Find("SerialNumber"), image).text, "KHQ00006A0A\\xFF");
}

// Besides syntax and range, the rows cover features that cannot be set at all, each with its own
// reason. A valet code with a leading zero is refused although it has four digits. A tone may go
// up to 15, which is what four bits can hold: 15,1,2,3,4,5 becomes 0x54321F.
TEST(FeatureCatalog, ParsesValuesAndRefusesWithAReason) {
    const FeatureCatalog catalog = CatalogOf(2);
    const struct {
        const char* name;
        const char* text;
        bool ok;
        long value;
        const char* reason;
    } cases[] = {
        {"UserOption1", "off", true, 0, ""},
        {"UserOption1", "ON", true, 1, ""},
        {"UserOption1", "2", false, 0, "UserOption1 is a flag: on or off, not \"2\""},
        {"InstChoice13", "3", true, 3, ""},
        {"InstChoice13", "4", false, 0, "InstChoice13 takes 0 to 3, not \"4\""},
        {"InstValue10", "0xFF", true, 255, ""},
        {"InstValue10", "256", false, 0, "InstValue10 takes 0 to 255, not \"256\""},
        {"InstValue10", "-1", false, 0, "InstValue10 takes 0 to 255, not \"-1\""},
        {"InstValue10", "", false, 0, "InstValue10 takes 0 to 255, not \"\""},
        {"ValetCode", "1234", true, 0x1234, ""},
        {"ValetCode", "0123", false, 0, "ValetCode takes one to four digits"},
        {"ValetCode", "12345", false, 0, "ValetCode takes one to four digits"},
        {"ValetCode", "12a4", false, 0, "ValetCode takes one to four digits"},
        {"SirenTones", "15,1,2,3,4,5", true, 0x54321F, ""},
        {"SirenTones", "1,2,3,4,5", false, 0, "SirenTones takes six tones"},
        {"SirenTones", "1,2,3,4,5,16", false, 0, "SirenTones takes six tones"},
        {"SirenTones", "0,2,3,4,5,6", false, 0, "SirenTones takes six tones"},
        {"SerialNumber", "X", false, 0, "SerialNumber is written by the System Information"},
        {"Variant", "on", false, 0, "Variant follows the system identification table"},
        {"ChecksumWord", "1", false, 0, "ChecksumWord is computed from its block"},
        {"SirenOptionsWord", "1", false, 0, "SirenOptionsWord is a whole word"},
    };
    for (const auto& c : cases) {
        // No accepted row expects -1, so a Parse that returned true without storing a value would
        // be noticed.
        long value = -1;
        std::string reason;
        const bool ok = catalog.Parse(*catalog.Find(c.name), c.text, value, reason);
        EXPECT_EQ(ok, c.ok) << c.name << "=" << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.name << "=" << c.text;
        } else {
            // Tests only that the message starts with the expected text, so a row may give just
            // the beginning of a longer reason.
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        }
    }
}

// ProgrammingDate is not in the expected list, so both factory images have to carry the same date.
// A new difference between the two rows of the table would make this test fail.
TEST(FeatureCatalog, TwoFactoryImagesOfOneFamilyDifferInSerialVariantAndChecksum) {
    // Model 01 and Model 03 are both ECU type 3; the table gives Model 03 the regional variant.
    const FeatureCatalog catalog = CatalogOf(3);
    const std::vector<uint16_t> model01 = Factory("KBQ");
    const std::vector<uint16_t> model03 = Factory("KFQ");
    const std::vector<FeatureDifference> differences = catalog.Compare(model01, model03);
    EXPECT_EQ(Names(differences),
              (std::vector<std::string>{"SerialNumber", "ChecksumWord", "Variant"}));
    // Index 2 is Variant because the list above fixes the order. The member first belongs to the
    // first image passed to Compare, second to the other one.
    EXPECT_EQ(differences[2].first.text, "off");
    EXPECT_EQ(differences[2].second.text, "on");
    EXPECT_TRUE(catalog.Compare(model01, model01).empty());
}

// Compare looks at the stored bits and does not recompute anything: word 56 lies in the installer
// block, yet the untouched checksum word is not reported. Bits without a feature come after the
// named ones, so "word 20" follows a difference in word 56.
TEST(FeatureCatalog, BitsThatNoFeatureNamesAreComparedAsWords) {
    const FeatureCatalog catalog = CatalogOf(2);
    const std::vector<uint16_t> image = Factory("KHQ");
    std::vector<uint16_t> other = image;
    other[20] = 0x0001;                                      // no feature lives in word 20
    other[56] = static_cast<uint16_t>(other[56] ^ 0x0100);  // siren option byte: a word's bits
    const std::vector<FeatureDifference> differences = catalog.Compare(image, other);
    EXPECT_EQ(Names(differences), (std::vector<std::string>{"SirenOptionsWord", "word 20"}));
    EXPECT_EQ(differences[1].first.text, "0x0000");
    EXPECT_EQ(differences[1].second.text, "0x0001");
}

// Words of `plan` that differ from the image, by index.
std::vector<int> ChangedWords(const FeatureWritePlan& plan) {
    std::vector<int> changed;
    for (size_t i = 0; i < plan.block.size(); ++i) {
        // The members block and before run in parallel, both starting at word plan.first, so
        // position i stands for word first + i of the image.
        if (plan.block[i] != plan.before[i])
            changed.push_back(plan.first + static_cast<int>(i));
    }
    return changed;
}

// A row has to assign values that differ from the factory image of its key, since the last check
// expects each assignment to move one feature.
TEST(FeatureWrite, PlansTheScreensBlockWithTheNewBitsAndARightChecksum) {
    const struct {
        const char* key;
        std::vector<std::string> texts;
        // The inclusive range first to last is everything the plan writes, while changed lists
        // only the words in it that get a new value. For SHQ 13 words are written, 51 to 63, and
        // two of them change.
        int first;
        int last;
        std::vector<int> changed;
    } cases[] = {
        // Type 2: the installer block 53..58 and the user block 53..59; checksum in word 53.
        {"KHQ", {"InstOption3=off", "UserChoice5=2"}, 53, 59, {53, 54, 55}},
        // Type 5: the installer block is 53..63, its checksum word 51 widens the write.
        {"SHQ", {"InstOption8=on"}, 51, 63, {51, 55}},
        // Type 6 keeps UserOption1 in word 54, in neither block: that word alone, and the
        // checksum word of its block.
        {"SNQ", {"UserOption1=off"}, 53, 54, {53, 54}},
        // Type 1: checksum B of block 57..62 sits in the high byte of word 62.
        {"KMQ", {"InstOption3=off"}, 58, 62, {60, 62}},
        // Type 24: word 64 closes the checksum block but is not summed, so only it changes.
        {"MBQ", {"InstValue12=99"}, 53, 64, {64}},
    };
    for (const auto& c : cases) {
        const std::vector<uint16_t> image = Factory(c.key);
        // The key alone picks both the image and, through its table row, the type whose catalog
        // applies.
        const CSystemEntry* entry = SystemTable().Lookup(c.key);
        const FeatureCatalog catalog = CatalogOf(entry->ecuType);
        std::vector<FeatureAssignment> assignments;
        std::string reason;
        ASSERT_TRUE(ParseAssignments(catalog, c.texts, assignments, reason)) << reason;
        const FeatureWritePlan plan = PlanFeatureWrite(catalog, image, assignments);
        ASSERT_TRUE(plan.HasBlock()) << c.key;
        EXPECT_EQ(plan.first, c.first) << c.key;
        // The block holds only its words, so the last one is computed: for KHQ seven words from 53
        // on end at 59.
        EXPECT_EQ(plan.first + static_cast<int>(plan.block.size()) - 1, c.last) << c.key;
        EXPECT_EQ(ChangedWords(plan), c.changed) << c.key;

        // Builds the image the unit would hold after the write, with the words outside the block
        // unchanged.
        std::vector<uint16_t> after = image;
        std::copy(plan.block.begin(), plan.block.end(), after.begin() + plan.first);
        // The checksums of the new image are right: recomputing them changes nothing.
        EXPECT_EQ(catalog.WithChecksums(after), after) << c.key;
        for (const FeatureAssignment& assignment : assignments) {
            EXPECT_EQ(catalog.Decode(*assignment.feature, after).number, assignment.value)
                << c.key << " " << assignment.feature->name;
        }
        // Nothing else the catalog names moved.
        std::vector<std::string> moved = Names(catalog.Compare(image, after));
        // Checksum words move as a consequence of an assignment, so they are taken out before
        // counting. Erasing a name that is not there does nothing, which covers MBQ, where only
        // word 64 changes.
        std::erase(moved, "ChecksumWord");
        std::erase(moved, "ChecksumBWord");
        // For KHQ this leaves InstOption3 and UserChoice5. A third name would mean that the plan
        // had disturbed a neighbouring feature.
        EXPECT_EQ(moved.size(), assignments.size()) << c.key;
    }
}

// The valet code and the siren tones travel in members of their own, so a plan made of these alone
// has no block, even though both features occupy words of the image.
TEST(FeatureWrite, OperationsAreNotPartOfTheBlock) {
    const FeatureCatalog catalog = CatalogOf(2);
    std::vector<FeatureAssignment> assignments;
    std::string reason;
    ASSERT_TRUE(ParseAssignments(catalog, {"ValetCode=42", "SirenTones=6,5,4,3,2,1"}, assignments,
                                 reason));
    const FeatureWritePlan plan = PlanFeatureWrite(catalog, Factory("KHQ"), assignments);
    EXPECT_FALSE(plan.HasBlock());
    // The typed digits are kept as hexadecimal digits: "42" becomes 0x42, not forty-two.
    EXPECT_EQ(plan.valetCode, 0x42);
    EXPECT_EQ(plan.sirenTones, (SirenTones{6, 5, 4, 3, 2, 1}));
}

// One bad text refuses the whole list, even after a good one, as the last row shows. A name given
// twice is refused too, so neither value silently wins.
TEST(FeatureWrite, RefusedAssignmentsSayWhy) {
    const FeatureCatalog catalog = CatalogOf(2);
    const struct {
        std::vector<std::string> texts;
        const char* reason;
    } cases[] = {
        {{"InstOption3"}, "\"InstOption3\" is not NAME=VALUE"},
        {{"=1"}, "\"=1\" is not NAME=VALUE"},
        {{"Bogus=1"}, "no feature is called Bogus"},
        {{"InstOption14=on"}, "ECU type 2 has no InstOption14"},
        {{"InstOption3=on", "InstOption3=off"}, "InstOption3 is given twice"},
        {{"InstOption3=on", "InstValue10=300"}, "InstValue10 takes 0 to 255, not \"300\""},
    };
    for (const auto& c : cases) {
        std::vector<FeatureAssignment> assignments;
        std::string reason;
        EXPECT_FALSE(ParseAssignments(catalog, c.texts, assignments, reason));
        // The whole message has to match here, while the Parse test above compares only its
        // beginning.
        EXPECT_EQ(reason, c.reason);
    }
}

}  // namespace
}  // namespace orvel

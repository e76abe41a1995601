// One suite run over an image of every ECU type that has a memory class: the image uploads
// intact, every field of the type's layout reads from it, and programming it back unchanged
// leaves the unit's words as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "EEPROMDoc.h"
#include "FakeHost.h"
#include "LayoutTable.h"
#include "MemoryTestSupport.h"
#include "SystemTable.h"

namespace orvel {
namespace {

using testing::FixtureImage;
using testing::MemoryRig;

// Several systems can share a type, and the first one in table order supplies the key. A type that
// no system uses gets the placeholder.
std::string KeyOfType(int ecuType) {
    for (const CSystemEntry& entry : SystemTable().Entries()) {
        if (entry.ecuType == ecuType)
            return entry.key;
    }
    return "???";
}

// A first mask of zero stands for the whole word, so such a cell is compared in all 16 bits.
uint16_t FieldBits(const LayoutCell& cell, uint16_t word) {
    return static_cast<uint16_t>(word & (cell.m[0] != 0 ? cell.m[0] : 0xFFFF));
}

// An image of a system: a built-in fixture, or the system's factory-defaults archive.
struct ImageSource {
    int type;
    std::string key;
    bool factory;
};

void PrintTo(const ImageSource& s, std::ostream* out) {
    *out << s.key << " (ECU type " << s.type << (s.factory ? ", factory archive)" : ")");
}

#ifdef ORVEL_FACTORY_DEFAULTS_DIR
// The key must be in the system table, since the entry is used without a null check. A bad archive
// is recorded as a failure but the words are still returned, because gtest's fatal assertions
// cannot be used in a function that returns a value. The size check in SetUp then stops the test.
std::vector<uint16_t> FactoryWords(const std::string& key) {
    const CSystemEntry* entry = SystemTable().Lookup(key);
    ArchiveContents contents;
    std::string reason;
    const std::string path = std::string(ORVEL_FACTORY_DEFAULTS_DIR) + "/" + entry->defaultsFile;
    EXPECT_TRUE(ReadArchiveFile(path, contents, reason)) << key << ": " << reason;
    EXPECT_EQ(contents.header, "Lorvan Orvel PRO") << key;
    EXPECT_EQ(contents.code, key);
    return contents.words;
}
#endif

// Each test starts with the same words in three places: the fake unit, the memory object's image
// after its upload, and the untouched reference copy. Members are destroyed in reverse order, so
// the memory object goes before the rig whose services it was created with.
class GoldenImage : public ::testing::TestWithParam<ImageSource> {
protected:
    void SetUp() override {
        type = GetParam().type;
        // Type 1 is the one type run with the unit's reversed byte order.
        rig = std::make_unique<MemoryRig>(type == 1);
#ifdef ORVEL_FACTORY_DEFAULTS_DIR
        original = GetParam().factory ? FactoryWords(GetParam().key)
                                      : FixtureImage(type, GetParam().key, 7);
#else
        original = FixtureImage(type, GetParam().key, 7);
#endif
        ASSERT_EQ(original.size(), 128u);
        rig->unit.Words() = original;
        memory = CreateEEPROMClass(type, rig->services);
        ASSERT_NE(memory, nullptr);
        ASSERT_TRUE(memory->Upload());
        // The upload's own traffic is dropped, so a test body starts with an empty log.
        rig->unit.TakeLog();
    }

    int type = 0;
    std::unique_ptr<MemoryRig> rig;
    std::vector<uint16_t> original;
    std::unique_ptr<CBaseEEPROMClass> memory;
};

TEST_P(GoldenImage, UploadsIntactAndEveryFieldReadsFromIt) {
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(memory->Word(i), original[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(memory->GetAlphaCode(), GetParam().key);

    LayoutColumn column;
    ASSERT_TRUE(LayoutColumnFor(type, column));
    const CLayoutRecord& layout = memory->Layout();
    int defined = 0;
    for (const LayoutRow& row : LayoutTable()) {
        const LayoutCell& cell = row.cells[static_cast<size_t>(column)];
        if (!cell.defined)
            continue;
        ++defined;
        // Each row holds a pointer to a member of the layout record. Visiting it gives the field's
        // real type, and the branches below choose how that kind is compared with the raw word.
        std::visit(
            [&](auto member) {
                const auto& field = layout.*member;
                using Field = std::remove_cvref_t<decltype(field)>;
                // A failure here leaves the lambda, not the test, so the remaining rows are still
                // checked.
                ASSERT_TRUE(field.defined) << row.name;
                if constexpr (std::is_same_v<Field, FlagField>) {
                    EXPECT_EQ(memory->IsSet(field), FieldBits(cell, original[cell.word]) != 0)
                        << row.name;
                } else if constexpr (std::is_same_v<Field, ByteField>) {
                    EXPECT_EQ(memory->Word(field.word) & field.mask,
                              FieldBits(cell, original[cell.word]))
                        << row.name;
                } else if constexpr (std::is_same_v<Field, ChoiceField>) {
                    // A field mask of zero means the whole word, the same rule FieldBits applies
                    // to the table cell, so both sides cover the same bits.
                    EXPECT_EQ(memory->Word(field.word) & (field.field ? field.field : 0xFFFF),
                              FieldBits(cell, original[cell.word]))
                        << row.name;
                } else if constexpr (std::is_same_v<Field, WordIndex>) {
                    EXPECT_EQ(memory->Word(field.word), original[cell.word]) << row.name;
                } else {
                    // This kind points to a byte of a status frame, not to an EEPROM word. The
                    // image has nothing to compare it with, so just the position is checked.
                    EXPECT_EQ(field.frameByte, cell.word) << row.name;
                }
            },
            row.field);
    }
    // Keeps the test from passing on a column that is nearly empty, where the loop would have
    // skipped almost every row.
    EXPECT_GT(defined, 40);
}

TEST_P(GoldenImage, ProgrammingTheBlocksBackUnchangedWritesIdenticalWords) {
    const CLayoutRecord& layout = memory->Layout();
    const uint16_t* image = memory->GetWordPtr(0, false);
    const int userFirst = layout.UserBlockFirst.word;
    const int instFirst = layout.InstallerBlockFirst.word;
    // Both ends belong to the block, hence the + 1 in the count: a block from word 60 to word 65
    // has 6 words.
    EXPECT_TRUE(memory->WriteRange(userFirst, image + userFirst,
                                   layout.UserBlockLast.word - userFirst + 1));
    EXPECT_TRUE(memory->WriteRange(instFirst, image + instFirst,
                                   layout.InstallerBlockLast.word - instFirst + 1));
    EXPECT_TRUE(memory->WriteRange(48, image + 48, 16));
    EXPECT_TRUE(memory->Commit());
    // All 128 words are compared, so damage to a neighbour of a written block would show as well
    // as a wrong word inside it.
    EXPECT_EQ(rig->unit.Words(), original);
}

// Each setter is given what its getter returns, so a pair that disagrees on masks or encoding
// would change a word.
TEST_P(GoldenImage, SharedOperationsWithTheirOwnValuesChangeNothingButTheDate) {
    EXPECT_TRUE(memory->SetSirenTones(memory->GetSirenTones()));
    EXPECT_TRUE(memory->SetSirenOptions(memory->GetSirenOptions()));
    EXPECT_TRUE(memory->SetValetCode(memory->GetValetCode()));
    if (memory->Layout().Variant.defined) {
        EXPECT_TRUE(memory->SetVariant(memory->IsSet(memory->Layout().Variant)));
    }
    // These three types are left out of the horn and siren mode check; the other operations still
    // run for them.
    const bool tesselWithoutMode = type == 3 || type == 4 || type == 20;
    if (!tesselWithoutMode) {
        EXPECT_TRUE(memory->SetHornSirenMode(memory->GetHornSirenMode()));
    }
    EXPECT_TRUE(rig->messages.Texts().empty());

    // Every word but the programming date is as it was, the checksum bytes included: a
    // checksum recomputed over an unchanged block comes out the same.
    for (int i = 0; i < 128; ++i) {
        if (i >= 2 && i <= 4)
            continue;
        EXPECT_EQ(rig->unit.Word(i), original[static_cast<size_t>(i)]) << "word " << i;
    }
    // The date is stamped even when the values did not change, so word 3 must read 2004 whatever
    // the image held before.
    EXPECT_EQ(rig->unit.Word(3), 2004);
}

// Test names must be unique within a suite. Fixtures have one source per type, so the type is
// enough (fixture_type24), while factory systems can share a type and need the key too
// (factory_KLQtype2).
std::string SourceName(const ::testing::TestParamInfo<ImageSource>& info) {
    return (info.param.factory ? "factory_" + info.param.key : "fixture_") + "type" +
           std::to_string(info.param.type);
}

// A type added to CreateEEPROMClass is not picked up by itself; it has to be entered in this list
// to be tested.
std::vector<ImageSource> Fixtures() {
    std::vector<ImageSource> sources;
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 18, 19, 20, 21, 22, 23, 24, 25, 118}) {
        sources.push_back({type, KeyOfType(type), false});
    }
    return sources;
}

INSTANTIATE_TEST_SUITE_P(EveryType, GoldenImage, ::testing::ValuesIn(Fixtures()), SourceName);

#ifdef ORVEL_FACTORY_DEFAULTS_DIR
std::vector<ImageSource> FactoryArchives() {
    std::vector<ImageSource> sources;
    for (const CSystemEntry& entry : SystemTable().Entries()) {
        sources.push_back({entry.ecuType, entry.key, true});
    }
    return sources;
}

INSTANTIATE_TEST_SUITE_P(FactoryArchive, GoldenImage, ::testing::ValuesIn(FactoryArchives()),
                         SourceName);

// Offline start of every system: its factory-defaults archive loads without a message.
TEST(FactoryDefaults, EverySystemLoadsOffline) {
    for (const CSystemEntry& entry : SystemTable().Entries()) {
        OfflineUnitLink offline;
        testing::FakeHost host(offline);
        host.offline = true;
        host.code = entry.key;
        ScriptedMessages messages;
        VirtualClock clock;
        MemoryServices services;
        services.link = &offline;
        services.messages = &messages;
        services.clock = &clock;
        CEEPROMDoc doc(host, services);
        ASSERT_NE(doc.m_pEEPROM, nullptr) << entry.key;
        // The loader is given the folder above the defaults folder, while FactoryWords opens files
        // in the defaults folder itself. The configured path must not end in a separator, or
        // parent_path would strip just that and return the same folder.
        EXPECT_TRUE(doc.LoadFactoryDefaults(
            std::filesystem::path(ORVEL_FACTORY_DEFAULTS_DIR).parent_path().string(),
            entry.defaultsFile))
            << entry.key;
        EXPECT_TRUE(messages.Texts().empty()) << entry.key;
        EXPECT_TRUE(doc.m_bArchiveLoaded) << entry.key;
        const std::vector<uint16_t> file = FactoryWords(entry.key);
        for (int i = 48; i <= 71; ++i) {
            // The word that holds the variant bit is exempt from the comparison. Types whose
            // layout has no variant are compared in all 24 words.
            if (doc.m_pEEPROM->Layout().Variant.defined &&
                doc.m_pEEPROM->Layout().Variant.word == i) {
                continue;
            }
            EXPECT_EQ(doc.m_pEEPROM->Word(i), file[static_cast<size_t>(i)])
                << entry.key << " " << i;
        }
    }
}
#endif

}  // namespace
}  // namespace orvel

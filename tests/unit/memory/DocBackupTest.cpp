// The EEPROM document's backups, its programming actions' read-back and the restore of a
// backup, over the fake unit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "EEPROMDoc.h"
#include "FakeHost.h"
#include "MemoryTestSupport.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;
using testing::FakeHost;
using testing::FixtureImage;
using testing::MemoryRig;

struct BackupRig : MemoryRig {
    explicit BackupRig(int ecuType = 24, const std::string& code = "MBQ")
        : host(unit), store(MakeFolder(), CBackupStore::kDefaultKept) {
        services.verifyWrites = true;
        unit.ecuType = static_cast<uint8_t>(ecuType);
        unit.Words() = FixtureImage(ecuType, code, 3);
        host.backups = &store;
    }
    ~BackupRig() { fs::remove_all(folder); }
    std::string MakeFolder() {
        std::string pattern = ::testing::TempDir() + "orvel-docbackupXXXXXX";
        folder = ::mkdtemp(pattern.data());
        return folder + "/backups";
    }
    std::unique_ptr<CEEPROMDoc> Create() { return std::make_unique<CEEPROMDoc>(host, services); }
    std::vector<BackupEntry> Backups() { return store.List(host.code, "MBQ12345A6BC"); }
    UnitBackup Read(const std::string& path) {
        UnitBackup backup;
        std::string reason;
        EXPECT_TRUE(CBackupStore::Read(path, backup, reason)) << reason;
        return backup;
    }
    // Changes words 48..63 of the image and programs them as Program Alarm does.
    bool Program(CEEPROMDoc& doc, uint16_t value) {
        uint16_t* words = doc.m_pEEPROM->GetWordPtr(0, false);
        for (int i = 48; i < 52; ++i)
            words[i] = value;
        return doc.ProgramAlarm();
    }

    std::string folder;
    FakeHost host;
    CBackupStore store;
};

// A backup after the upload, none again while the unit holds what the last one holds, and
// before the first write of a later action one of the unit as that action found it.
TEST(DocBackups, TheUnitIsBackedUpAfterTheUploadAndBeforeItChanges) {
    BackupRig rig;
    const std::vector<uint16_t> uploaded = rig.unit.Words();
    auto doc = rig.Create();
    ASSERT_EQ(rig.Backups().size(), 1u);
    const UnitBackup first = rig.Read(rig.Backups()[0].path);
    EXPECT_EQ(first.alphaCode, "MBQ");
    EXPECT_EQ(first.words, uploaded);
    EXPECT_EQ(doc->LastBackupPath(), rig.Backups()[0].path);

    ASSERT_TRUE(rig.Program(*doc, 0x1111));
    EXPECT_EQ(rig.Backups().size(), 1u);  // the unit was as the first backup holds it
    const std::vector<uint16_t> programmed = rig.unit.Words();
    ASSERT_TRUE(rig.Program(*doc, 0x2222));
    ASSERT_EQ(rig.Backups().size(), 2u);
    EXPECT_EQ(rig.Read(rig.Backups()[0].path).words, programmed);
    EXPECT_TRUE(rig.host.backupProblems.empty());

    // The next session backs up what the last action left; a session after it finds that
    // backup on disk and writes none.
    auto next = rig.Create();
    ASSERT_EQ(rig.Backups().size(), 3u);
    EXPECT_EQ(rig.Read(rig.Backups()[0].path).words, rig.unit.Words());
    auto again = rig.Create();
    EXPECT_EQ(rig.Backups().size(), 3u);
}

TEST(DocBackups, ABackupThatCannotBeWrittenNeverStopsProgrammingAndIsToldOnce) {
    BackupRig rig;
    std::ofstream(rig.folder + "/backups") << "a file where the folder should be";
    auto doc = rig.Create();
    ASSERT_NE(doc->m_pEEPROM, nullptr);
    EXPECT_TRUE(rig.Program(*doc, 0x1111));
    EXPECT_TRUE(rig.Program(*doc, 0x2222));
    EXPECT_EQ(rig.unit.Word(48), 0x2222);
    ASSERT_EQ(rig.host.backupProblems.size(), 1u);
    EXPECT_NE(rig.host.backupProblems[0].find("cannot create the folder"), std::string::npos);
    EXPECT_TRUE(doc->LastBackupPath().empty());
}

TEST(DocBackups, NoBackupOfflineOrOfAnImageThatWasNotReadCompletely) {
    {
        BackupRig rig;
        rig.host.offline = true;
        rig.host.code = "MBQ";
        auto doc = rig.Create();
        EXPECT_TRUE(rig.Program(*doc, 0x1111));
        EXPECT_FALSE(fs::exists(rig.folder + "/backups"));
    }
    {
        BackupRig rig;
        rig.unit.failWhen = [](const std::string& e) { return e == "R5"; };
        auto doc = rig.Create();
        EXPECT_FALSE(doc->UploadComplete());
        EXPECT_FALSE(fs::exists(rig.folder + "/backups"));
        rig.unit.failWhen = nullptr;
        EXPECT_TRUE(doc->RetryUpload());
        EXPECT_EQ(rig.Backups().size(), 1u);
    }
}

// A programming action reads back after its commit; the words that did not read back as
// written are named, each once.
TEST(DocProgramming, WordsTheUnitDidNotKeepAreNamed) {
    BackupRig rig;
    auto doc = rig.Create();
    rig.unit.ignoredPages = {12};
    rig.unit.TakeLog();
    const std::vector<uint16_t> before = rig.unit.Words();
    EXPECT_FALSE(rig.Program(*doc, 0x1111));
    const Log commands = rig.unit.Commands();
    ASSERT_GE(commands.size(), 5u);
    EXPECT_EQ(Log(commands.end() - 5, commands.end()), (Log{"A15", "R15", "R14", "R13", "R12"}));
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "C") - commands.begin(), 5);

    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "word 48: written 1111, read %04X\nword 49: written 1111, read %04X\n"
                  "word 50: written 1111, read %04X\nword 51: written 1111, read %04X",
                  before[48], before[49], before[50], before[51]);
    EXPECT_EQ(doc->TakeWriteFailure(), expected);
    EXPECT_EQ(doc->TakeWriteFailure(), "");

    rig.unit.ignoredPages.clear();
    rig.unit.failWhen = [](const std::string& e) { return e == "R13"; };
    EXPECT_FALSE(doc->ProgramAlarm());
    EXPECT_EQ(doc->TakeWriteFailureLine(), "words 52 to 55: no answer when read back");
}

TEST(DocRestore, WritesThePagesTheUnitDoesNotHoldAndOnlyForItsOwnUnit) {
    BackupRig rig;
    auto doc = rig.Create();
    const UnitBackup backup = rig.Read(rig.Backups()[0].path);
    ASSERT_TRUE(rig.Program(*doc, 0x1111));  // page 12 changes
    rig.unit.Words()[100] ^= 0x0F0F;         // and a word the unit changed by itself
    ASSERT_TRUE(doc->RetryUpload());

    const std::vector<CEEPROMDoc::BackupChoice> choices = doc->ListBackups();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_TRUE(choices[1].readable);
    EXPECT_EQ(choices[0].differences, "no difference");
    EXPECT_EQ(choices[1].differences, "other words 48, 49, 50, 51, 100");

    UnitBackup foreign = backup;
    foreign.words[12] = ('X' << 8) | 'Y';
    std::string reason, notes;
    int written = -1;
    rig.unit.TakeLog();
    EXPECT_FALSE(doc->RestoreBackup(foreign, reason, written, notes));
    EXPECT_EQ(reason, "the backup is of the unit MBQ MBQ12345XYBC, the connected one is MBQ "
                      "MBQ12345A6BC");
    EXPECT_TRUE(rig.unit.Log().empty());

    EXPECT_TRUE(doc->RestoreBackup(backup, reason, written, notes)) << reason;
    EXPECT_EQ(rig.unit.Words(), backup.words);
    EXPECT_EQ(written, 2);  // page 12 (words 48..51) and page 25 (word 100)
    const Log commands = rig.unit.Commands();
    EXPECT_EQ(commands, (Log{"A12", "W12", "A25", "W25", "C", "A25", "R25", "A12", "R12"}));
    EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace orvel

/*
 * Checks the store that keeps backups of a unit's words and its modules' words, and the comparison
 * that names the features in which two images differ. A write creates an .orx archive plus a
 * .modules side file in a folder named after the unit's alpha code and serial number. It skips
 * content equal to the newest backup and removes the oldest beyond a limit. The tests pass in the
 * time themselves, so file names and order do not depend on the real clock.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Backups.h"
#include "FeatureCompare.h"
#include "MemoryTestSupport.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Temporary folder that is deleted with the object. Tests declare it before the store, so it is
// removed only after the store is gone.
struct Folder {
    Folder() {
        std::string pattern = ::testing::TempDir() + "orvel-backupsXXXXXX";
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    std::string path;
};

// The seed decides the unit's words, while the module words are fixed. Equal seeds thus give equal
// backups, and different seeds give backups that are not skipped as duplicates.
UnitBackup Backup(uint32_t seed, bool withModules = true) {
    UnitBackup backup{"MBQ", testing::FixtureImage(24, "MBQ", seed), {}};
    if (withModules) {
        backup.modules.push_back({"starter", 0xB1, 0, std::vector<uint16_t>(12, 0x1200)});
        backup.modules.push_back({"window", 0xA1, 3, std::vector<uint16_t>(128, 0xA003)});
    }
    return backup;
}

// Counts from a fixed moment, so a test controls exactly how far apart two backups are, down to
// the millisecond.
Clock::time_point At(int second, int millis = 0) {
    return Clock::time_point(std::chrono::seconds(1800000000 + second) +
                             std::chrono::milliseconds(millis));
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Backups, AWrittenBackupReadsBackWholeAndPrivate) {
    Folder root;
    CBackupStore store(root.path + "/backups", 50);
    const UnitBackup written = Backup(1);
    std::string path, error;
    ASSERT_EQ(store.Write(written, At(0, 5), path, error), CBackupStore::WriteResult::Written)
        << error;

    const std::string unit = store.UnitFolder("MBQ", "MBQ12345A6BC");
    EXPECT_EQ(unit, root.path + "/backups/MBQ-MBQ12345A6BC");
    EXPECT_EQ(fs::path(path).parent_path().string(), unit);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the owner may read or write the file, and only the owner may enter the unit's folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(unit.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    UnitBackup read;
    ASSERT_TRUE(CBackupStore::Read(path, read, error)) << error;
    EXPECT_EQ(read, written);
    // The archive alone is an ordinary configuration file of 128 words.
    EXPECT_EQ(fs::file_size(path), 1u + 16 + 1 + 3 + 256);

    const std::vector<BackupEntry> list = store.List("MBQ", "MBQ12345A6BC");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, path);
    EXPECT_EQ(list[0].time.size(), 19u);
    // The name starts with 19 characters of time, followed by the milliseconds as three digits: 5
    // becomes 005.
    EXPECT_EQ(fs::path(path).filename().string().substr(19), "-005.orx");
}

TEST(Backups, TheSameContentIsNotWrittenTwice) {
    Folder root;
    CBackupStore store(root.path, 50);
    std::string first, again, error;
    ASSERT_EQ(store.Write(Backup(1), At(0), first, error), CBackupStore::WriteResult::Written);
    EXPECT_EQ(store.Write(Backup(1), At(1), again, error), CBackupStore::WriteResult::SameAsNewest);
    // A skipped write still fills in a path, that of the existing backup with the same content.
    EXPECT_EQ(again, first);
    // A module's words count as much as the unit's.
    UnitBackup changed = Backup(1);
    // One word of the second module changes from 0xA003 to 0 while the unit's own words stay the
    // same.
    changed.modules[1].words[7] = 0;
    EXPECT_EQ(store.Write(changed, At(2), again, error), CBackupStore::WriteResult::Written);
    EXPECT_EQ(store.List("MBQ", "MBQ12345A6BC").size(), 2u);
}

TEST(Backups, TheOldestGoBeyondTheLimitAndForeignFilesStay) {
    Folder root;
    CBackupStore store(root.path, 3);
    const std::string unit = store.UnitFolder("MBQ", "MBQ12345A6BC");
    fs::create_directories(unit);
    std::ofstream(unit + "/notes.txt") << "mine";
    std::vector<std::string> paths;
    // Integer division pairs the times: rounds 0 and 1 use second 0, rounds 2 and 3 second 60,
    // round 4 second 120. The two backups of a pair must not overwrite each other.
    for (int i = 0; i < 5; ++i) {
        std::string path, error;
        // Two in the same millisecond get names of their own.
        ASSERT_EQ(store.Write(Backup(static_cast<uint32_t>(10 + i)), At(i / 2 * 60), path, error),
                  CBackupStore::WriteResult::Written)
            << error;
        paths.push_back(path);
    }
    const std::vector<BackupEntry> list = store.List("MBQ", "MBQ12345A6BC");
    ASSERT_EQ(list.size(), 3u);
    // Newest first. Backups 2 and 3 share their time, yet the one written later must still be
    // listed before the other.
    EXPECT_EQ(list[0].path, paths[4]);
    EXPECT_EQ(list[1].path, paths[3]);
    EXPECT_EQ(list[2].path, paths[2]);
    // Archives and their side files of the two oldest are gone, nothing else.
    std::vector<std::string> expected = {"notes.txt"};
    // The three kept backups have two files each, so with the note seven names are expected.
    for (int i = 2; i < 5; ++i) {
        const std::string name = fs::path(paths[static_cast<size_t>(i)]).stem().string();
        expected.push_back(name + ".modules");
        expected.push_back(name + ".orx");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(unit), expected);
}

TEST(Backups, AFolderThatCannotBeWrittenFailsWithAReason) {
    Folder root;
    // A plain file where a parent folder is needed makes the creation fail whatever rights the
    // tests run with.
    std::ofstream(root.path + "/file") << "x";
    CBackupStore store(root.path + "/file/backups", 50);
    std::string path, error;
    EXPECT_EQ(store.Write(Backup(1), At(0), path, error), CBackupStore::WriteResult::Failed);
    EXPECT_NE(error.find("cannot create the folder"), std::string::npos) << error;
    EXPECT_TRUE(path.empty());

    // An empty root is refused too, rather than taken as the current folder.
    CBackupStore nowhere("", 50);
    EXPECT_EQ(nowhere.Write(Backup(1), At(0), path, error), CBackupStore::WriteResult::Failed);
}

TEST(Backups, TheSerialNumberNeverLeavesTheFolder) {
    CBackupStore store("/data/backups", 50);
    // Each dot and slash becomes an underscore, so the six characters of ../../ turn into six
    // underscores and the result stays a single folder name.
    EXPECT_EQ(store.UnitFolder("MBQ", "../../etc/x"), "/data/backups/MBQ-______etc_x");
    EXPECT_EQ(store.UnitFolder("", ""), "/data/backups/unknown-unknown");
    std::vector<uint16_t> words(128, 0);
    // Two characters to a word, high byte first. The zero bytes after C do not become part of the
    // text.
    words[8] = ('A' << 8) | 'B';
    words[9] = 'C' << 8;
    EXPECT_EQ(CBackupStore::SerialNumberOf(words), "ABC");
}

TEST(Backups, MalformedSideFilesAreRefusedWithTheLine) {
    const std::string header = std::string(CBackupStore::kSideFileHeader) + "\n";
    struct Case {
        std::string text;
        std::string reason;
    };
    // Line numbers count the header as 1, the record as 2 and the first words as 3. The siren
    // record has the same shape as the voice ones and all its words, so its name or address is
    // what is refused. A block of 128 words passes in the round trip below, while 129 is too many.
    // Too few words and too many words give different reasons.
    const Case cases[] = {
        {"Orvel module images 2\n", "line 1 is not \"Orvel module images 1\""},
        {header + "siren D1 0 4\n0000 0000 0000 0000\n", "line 2 is not a module record"},
        {header + "voice 91 0 129\n", "line 2 is not a module record"},
        {header + "voice 9 0 4\n", "line 2 is not a module record"},
        {header + "voice 91 0 4\n0000 0000\n", "the words of voice end early"},
        {header + "voice 91 0 4\n0000 00G0 0000 0000\n", "line 3 is not a line of words"},
        {header + "voice 91 0 2\n0000 0000 0000\n", "line 3 is not a line of words"},
    };
    for (const Case& c : cases) {
        std::vector<ModuleImage> modules;
        std::string reason;
        EXPECT_FALSE(CBackupStore::ParseSideFile(c.text, modules, reason)) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
    }
    std::vector<ModuleImage> modules = Backup(1).modules;
    std::vector<ModuleImage> read;
    std::string reason;
    ASSERT_TRUE(CBackupStore::ParseSideFile(CBackupStore::FormatSideFile(modules), read, reason));
    EXPECT_EQ(read, modules);
}

TEST(FeatureCompare, NamesTheFeaturesWhoseBitsDiffer) {
    struct Case {
        int type;
        int word;
        uint16_t flip;
        std::string expected;
    };
    // Each row flips one bit in an image of zeros. The same word can lead to different answers: in
    // word 58 the bytes belong to different features, and in word 62 of type 1 the high byte is a
    // checksum and is ignored.
    const Case cases[] = {
        {2, 54, 0x8000, "UserOption1"},
        {2, 58, 0x0001, "InstValue10"},  // low byte of 58
        {2, 58, 0x0100, "InstValue23"},  // high byte of 58 (also the valet code's)
        {2, 61, 0x0100, "StarterShutdownWord"},
        {2, 53, 0x0001, "no difference"},  // the checksum follows every change
        {2, 3, 0x0001, "ProgrammingDate"},
        {2, 20, 0x0400, "other word 20"},
        {1, 62, 0x0004, "DuskeyeMode"},  // a choice without a field mask
        {1, 62, 0x0100, "no difference"},  // checksum B, high byte of 62
        {1, 64, 0x0100, "DuskeyeLevelWord"},
        {10, 54, 0x8000, "other word 54"},  // a type without a layout
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> a(128, 0);
        std::vector<uint16_t> b = a;
        // Both images start equal, so this bit is the only difference the comparison can find.
        b[static_cast<size_t>(c.word)] ^= c.flip;
        EXPECT_EQ(CompareFeatures(c.type, a, b).Describe(), c.expected)
            << c.type << " word " << c.word;
    }
    std::vector<uint16_t> a(128, 0), b(128, 0);
    b[54] = 0x8000;
    b[9] = 1;
    b[21] = 1;
    b[20] = 1;
    // Named features come first, separated by commas, then the numbers of words without a name.
    // They are listed in ascending order, and the label becomes plural when there are several.
    EXPECT_EQ(CompareFeatures(2, a, b).Describe(), "SerialNumber, UserOption1; other words 20, 21");
}

}  // namespace
}  // namespace orvel

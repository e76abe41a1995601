// Backups of the connected unit through the real port driver and the simulated bus: a cable
// pulled while an archive is written leaves the unit half programmed, and the backup taken
// before that write brings every word back; a unit keeps no more backups than the setting says.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Backups.h"
#include "BusRig.h"
#include "CtlRun.h"

namespace {

using orvel::CBackupStore;
using orvel::UnitBackup;
using orvel::testing::BusRig;
using orvel::testing::Orvelctl;
using orvel::testing::ReadFile;
using orvel::testing::Result;
using orvel::testing::UnitComesThrough;

constexpr size_t kWords = 128;

// A copy of an archive whose words `first`..`last` have the bits of `mask` flipped. The words
// are the file's last 256 bytes, low byte first.
std::string WithWordsFlipped(const std::string& archive, const std::string& copy, int first,
                             int last, uint16_t mask) {
    std::string bytes = ReadFile(archive);
    if (bytes.size() < 2 * kWords)
        return {};
    const size_t base = bytes.size() - 2 * kWords;
    for (int w = first; w <= last; ++w) {
        const size_t at = base + 2 * static_cast<size_t>(w);
        bytes[at] = static_cast<char>(bytes[at] ^ (mask & 0xFF));
        bytes[at + 1] = static_cast<char>(bytes[at + 1] ^ (mask >> 8));
    }
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
    return copy;
}

// The backup files that `orvelctl backups` lists, newest first.
std::vector<std::string> ListedBackups(const Result& listing) {
    std::vector<std::string> paths;
    for (const std::string& line : listing.Lines()) {
        const size_t at = line.find("  /");
        if (at == std::string::npos)
            continue;
        const size_t end = line.find(".orx", at);
        if (end != std::string::npos)
            paths.push_back(line.substr(at + 2, end + 4 - (at + 2)));
    }
    return paths;
}

TEST(BackupEndToEnd, CablePulledMidWriteIsNotProgrammedAndTheBackupRestoresTheUnit) {
    BusRig bus("MBQ");  // type 24: the archive's feature words 48..71 are pages 12..17
    ASSERT_TRUE(UnitComesThrough(bus)) << bus.Diagnostics();
    const std::string archive = bus.Folder() + "/unit.orx";
    const Result saved = Orvelctl(bus, {"save", archive, "--port", "COM1"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::vector<uint16_t> before = bus.Dump();
    ASSERT_EQ(before.size(), kWords);

    // The upload of that run left a backup of the unit as it is.
    const Result listed = Orvelctl(bus, {"backups", "--port", "COM1"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> backups = ListedBackups(listed);
    ASSERT_EQ(backups.size(), 1u) << listed.out;

    // Words 60..71 differ (pages 15..17, written first, from the highest page down); the cable
    // is pulled as page 13 is written, so the unit is left with the new pages above it.
    const std::string changed =
        WithWordsFlipped(archive, bus.Folder() + "/changed.orx", 60, 71, 0x0101);
    ASSERT_FALSE(changed.empty());
    ASSERT_EQ(bus.Control("fault onwrite unit 13 unplug 1200"), "ok\n");
    const Result open = Orvelctl(bus, {"open", changed, "--port", "COM1"});
    EXPECT_EQ(open.status, 1) << open.out;
    const std::vector<std::string> errors = open.ErrorLines();
    ASSERT_FALSE(errors.empty()) << open.err;
    EXPECT_EQ(errors.back().rfind("orvelctl: not programmed: ", 0), 0u) << open.err;
    EXPECT_TRUE(open.out.empty()) << open.out;
    const std::vector<uint16_t> halfway = bus.Dump();
    ASSERT_EQ(halfway.size(), kWords);
    EXPECT_NE(halfway, before) << "the cable was pulled before anything changed";
    EXPECT_NE(halfway[71], before[71]) << bus.Diagnostics();

    // The backup taken before the write (the newest one then) puts every word back.
    const Result restore = Orvelctl(bus, {"restore", backups[0], "--port", "COM1"});
    ASSERT_EQ(restore.status, 0) << restore.err << bus.Diagnostics();
    EXPECT_EQ(restore.out.rfind("restored ", 0), 0u) << restore.out;
    EXPECT_EQ(bus.Dump(), before) << restore.out;
}

TEST(BackupEndToEnd, AUnitKeepsTheNewestBackupsUpToTheLimit) {
    BusRig bus("MBQ");
    ASSERT_TRUE(UnitComesThrough(bus)) << bus.Diagnostics();
    const std::string config = bus.Folder() + "/kept.conf";
    std::ofstream(config) << ReadFile(bus.ConfigPath()) << "[program]\nbackups_kept = 2\n";
    const std::string archive = bus.Folder() + "/unit.orx";
    ASSERT_EQ(Orvelctl(bus, {"save", archive, "--port", "COM1"}, config).status, 0);

    // Each run backs up the unit as the run before left it, then loads another word 65.
    std::vector<uint16_t> held;  // word 65 of the unit at each run's start
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        held.push_back(bus.Dump().at(65));
        const std::string next = WithWordsFlipped(archive, bus.Folder() + "/next.orx", 65, 65,
                                                  static_cast<uint16_t>(run << 8));
        const Result open = Orvelctl(bus, {"open", next, "--port", "COM1"}, config);
        ASSERT_EQ(open.status, 0) << open.err;
    }
    const Result listed = Orvelctl(bus, {"backups", "--port", "COM1"}, config);
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> backups = ListedBackups(listed);
    // Four were written (the unit as the save, the second and third runs and the listing found
    // it); newest first, the unit as the last run left it and as that run found it.
    ASSERT_EQ(backups.size(), 2u) << listed.out;
    const std::vector<uint16_t> expected = {bus.Dump().at(65), held[2]};
    for (size_t i = 0; i < backups.size(); ++i) {
        UnitBackup backup;
        std::string reason;
        ASSERT_TRUE(CBackupStore::Read(backups[i], backup, reason)) << reason;
        EXPECT_EQ(backup.words.at(65), expected[i]) << backups[i];
    }
}

}  // namespace

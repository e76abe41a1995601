// What orvelctl does with the files it is given and with what it prints: a file that is no
// archive is refused before a word crosses the bus, a save goes through a link to its target
// and never over a device, every failure is one line, bytes of the unit are printed escaped,
// and an image whose checksums do not match is reported. On the simulated bus inside the test
// process (virtual time).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Archive.h"
#include "CtlInProcessRig.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using testing::ConfigFor;
using testing::CtlRig;

// Runs orvelctl commands on a rig whose folder holds prepared files, then checks the exit status,
// the text on both streams and what the simulated bus heard. Requests() counts the requests in the
// simulator's record. A test clears that record just before a command, so a zero afterwards shows
// that the command stopped at the file. A saved archive is read back with ReadArchiveFile and
// compared with the unit's own memory.
size_t Requests(CtlRig& rig) {
    return rig.bus.With([](sim::SimBus& bus) { return bus.HeardRequests().size(); });
}

TEST(OrvelctlFiles, WhatIsNoArchiveIsRefusedBeforeTheBusInOneLine) {
    CtlRig rig(ConfigFor("SHQ"));
    const std::string fifo = rig.folder + "/pipe.orx";
    // Opening a pipe for reading normally blocks until a writer comes, so a command that opened it
    // without checking its type first would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(rig.folder + "/folder.orx");
    const std::string truncated = rig.folder + "/truncated.orx";
    const std::string foreign = rig.folder + "/foreign.orx";
    {
        std::vector<uint16_t> words(128, 0x1111);
        // The bytes 16 and 3 are the lengths of the header and the code that follow them. No word
        // comes after, hence "0 of 128" in the reason.
        std::ofstream(truncated, std::ios::binary) << "\x10Lorvan Orvel PRO\x03SHQ";
        std::ofstream out(foreign, std::ios::binary);
        WriteArchiveSection(out, "Lorvan Orvel PRO", "\xFF\x01Q", words.data(), 128);
    }
    struct Case {
        std::string file;
        std::string reasonPart;
        bool shown;  // "show" prints what it could read
    };
    const Case cases[] = {
        {fifo, fifo + " is not a regular file", false},
        {rig.folder + "/folder.orx", " is a folder, not a file", false},
        {"/dev/zero", "/dev/zero is not a regular file", false},
        {rig.folder + "/absent.orx", "No such file or directory", false},
        {truncated, "the file is truncated (0 of 128 words)", false},
        {foreign, "is not a known system", true},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"show", "open", "program-alarm"}) {
            SCOPED_TRACE(std::string(command) + " " + c.file);
            rig.bus.With([](sim::SimBus& bus) {
                bus.ForgetHeardRequests();
                return 0;
            });
            EXPECT_EQ(rig.Run({command, c.file}), 1);
            // The foreign file is complete, so show prints its contents with the code escaped, yet
            // still ends with status 1 and one error line. The other commands print nothing.
            if (command == "show" && c.shown) {
                EXPECT_NE(rig.out.str().find("alpha-code: \\xFF\\x01Q\n"), std::string::npos)
                    << rig.out.str();
            } else {
                EXPECT_EQ(rig.out.str(), "");
            }
            const std::string err = rig.err.str();
            EXPECT_EQ(err.rfind("orvelctl: ", 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find(c.reasonPart), std::string::npos) << err;
            // Not a word on the bus: the file was looked at first.
            EXPECT_EQ(Requests(rig), 0u);
        }
    }
}

TEST(OrvelctlFiles, ARefusalOfTheCoreIsOneLineWithItsBox) {
    CtlRig rig(ConfigFor("SHQ"));
    const std::string file = rig.folder + "/other.orx";
    std::vector<uint16_t> words(128, 0x1111);
    {
        std::ofstream out(file, std::ios::binary);
        WriteArchiveSection(out, "Lorvan Orvel PRO", "KHQ", words.data(), 128);
    }
    EXPECT_EQ(rig.Run({"open", file}), 1);
    // The box has a title and a text on separate lines; here they must arrive joined by a colon,
    // so that the error stays a single line.
    EXPECT_EQ(rig.err.str(),
              "orvelctl: archive refused: " + file +
                  " is not an archive of this unit (INVALID FILE: Incorrect control unit "
                  "or file type.)\n");
}

TEST(OrvelctlFiles, SaveGoesThroughALinkAndNeverOverADevice) {
    CtlRig rig(ConfigFor("SHQ"));
    fs::create_directory(rig.folder + "/archives");
    const std::string target = rig.folder + "/archives/unit.orx";
    std::ofstream(target) << "old";
    const std::string link = rig.folder + "/unit.orx";
    // The target is relative and so resolves from the link's own folder, not from the working
    // directory of the test.
    fs::create_symlink("archives/unit.orx", link);

    ASSERT_EQ(rig.Run({"save", link}), 0) << rig.err.str();
    // A save that renamed a new file over the path would leave a regular file here and the old
    // text in the target.
    EXPECT_TRUE(fs::is_symlink(link));
    ArchiveContents contents;
    std::string reason;
    ASSERT_TRUE(ReadArchiveFile(target, contents, reason)) << reason;
    EXPECT_EQ(contents.code, "SHQ");
    EXPECT_EQ(contents.words[50], rig.UnitWord(50));

    const std::string toDevice = rig.folder + "/null.orx";
    fs::create_symlink("/dev/null", toDevice);
    // A device, a link to a device, a folder and a path whose parent folder does not exist: each
    // must be refused before the unit is read.
    for (const std::string& path :
         {std::string("/dev/null"), toDevice, rig.folder + "/archives",
          rig.folder + "/absent/unit.orx"}) {
        SCOPED_TRACE(path);
        rig.bus.With([](sim::SimBus& bus) {
            bus.ForgetHeardRequests();
            return 0;
        });
        EXPECT_EQ(rig.Run({"save", path}), 1);
        const std::string err = rig.err.str();
        EXPECT_EQ(err.rfind("orvelctl: not saved: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Requests(rig), 0u);
    }
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_TRUE(fs::is_symlink(toDevice));
}

TEST(OrvelctlFiles, BytesOfTheUnitArePrintedEscaped) {
    sim::SimConfig config = ConfigFor("KHQ");
    // The literal is split because a hex escape takes every hex digit after it: unsplit, \x01
    // would swallow 2345A0AA. The length 12 counts four bytes before the split and eight after.
    config.serial = std::string("K\xFFQ\x01" "2345A0AA", 12);
    CtlRig rig(config);
    rig.Run({"identify"});
    const auto lines = rig.Lines();
    ASSERT_GE(lines.size(), 5u) << rig.out.str();
    EXPECT_EQ(lines[2], "alpha-code: K\\xFFQ");
    EXPECT_EQ(lines[4], "serial: K\\xFFQ\\x012345A0AA");
    for (const char c : rig.out.str() + rig.err.str())
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(static_cast<unsigned char>(c));
}

TEST(OrvelctlFiles, AnUploadWhoseChecksumsDoNotMatchIsReported) {
    // Type 1 keeps two checksums: in word 62 over words 57..61, in word 64 over 65..70.
    sim::SimConfig config = ConfigFor("KMQ");
    CtlRig clean(config);
    ASSERT_EQ(clean.Run({"dump"}), 0) << clean.err.str();
    EXPECT_EQ(clean.err.str(), "");

    // Word 66 lies in 65..70, so flipping one bit breaks the checksum in word 64 and leaves the
    // one in word 62 matching: exactly one warning, while the dump still succeeds.
    config.image[66] ^= 0x0010;
    CtlRig damaged(config);
    ASSERT_EQ(damaged.Run({"dump"}), 0) << damaged.err.str();
    EXPECT_EQ(damaged.Lines().size(), 16u);
    EXPECT_EQ(damaged.err.str(),
              "orvelctl: warning: the checksum in word 64 does not match the words it covers (a "
              "page may have read wrong)\n");
}

}  // namespace
}  // namespace orvel

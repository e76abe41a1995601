/*
 * Checks how configuration archives are stored, loaded and refused, from single strings up to
 * files on disk. An archive is a length-prefixed header, a length-prefixed alpha code and 128
 * little-endian words, 277 bytes for the codes used here. ArchiveRig joins a fake unit and a
 * CEEPROMDoc, and most tests compare three things after a load: the document's image, the unit's
 * words and the log of commands sent. A refused load must leave all three as they were, whereas a
 * failed write is reported with a result of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "EEPROMDoc.h"
#include "FakeHost.h"
#include "MemoryTestSupport.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using testing::FakeHost;
using testing::FixtureImage;
using testing::MemoryRig;

// The one message expected for every foreign, short or overlong file in the refusal test below.
constexpr const char* kInvalid = "INVALID FILE\n-----------\nIncorrect control unit or file type.";

TEST(ArchiveStrings, LengthPrefixesRoundTrip) {
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    };
    // Up to 254 the length is one byte. From 255 on, FF announces a 16-bit little-endian length,
    // so 255 becomes FF FF 00. 0xFFFE no longer fits that form, since FF FE FF marks wide
    // characters; FF FF FF then announces 32 bits, giving FE FF 00 00.
    const Case cases[] = {
        {0, {0x00}},
        {3, {0x03}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'x');
        std::stringstream stream;
        CArchive out(stream, CArchive::Mode::Store);
        out.WriteString(text);
        const std::string bytes = stream.str();
        // Fatal on purpose: the prefix comparison below takes iterators up to the prefix size and
        // would run past the end of a shorter result.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())),
            c.prefix)
            << c.length;
        // Strings above the load limit can still be stored, so only the reading half is skipped
        // for them.
        if (c.length > CArchive::kMaxLoadedString)
            continue;  // refused when loading, below
        CArchive in(stream, CArchive::Mode::Load);
        std::string back;
        ASSERT_TRUE(in.ReadString(back)) << c.length;
        EXPECT_EQ(back, text);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(ArchiveStrings, MalformedOrHugeLengthsAreRefused) {
    // Explicit sizes are needed because some inputs contain zero bytes, at which a plain literal
    // would end. The first literal is split because a, b and c are hex digits and would otherwise
    // be read as part of the \x escape.
    const std::vector<std::string> inputs = {
        std::string(),  // nothing at all
        std::string("\x05"
                    "abc",
                    4),                                  // shorter than its length
        std::string("\xFF\x01", 2),                      // cut inside the prefix
        std::string("\xFF\xFE\xFF", 3),                  // wide-character marker
        std::string("\xFF\xFF\xFF\x00\x00\x00\x10", 7),  // 256 MiB
    };
    for (const std::string& input : inputs) {
        std::stringstream stream(input);
        CArchive in(stream, CArchive::Mode::Load);
        std::string text;
        EXPECT_FALSE(in.ReadString(text)) << input.size();
    }
}

// The base class supplies the unit, so it exists before host is built on it. doc is declared after
// host and is therefore destroyed first, while the host it was given is still there.
struct ArchiveRig : MemoryRig {
    explicit ArchiveRig(int ecuType = 2, const std::string& code = "KHQ")
        : MemoryRig(ecuType == 1), host(unit) {
        unit.ecuType = static_cast<uint8_t>(ecuType);
        // The unit gets its type and words before the document is created on it. The log and
        // messages left by construction are then dropped, so that a test sees only what its own
        // calls caused.
        unit.Words() = FixtureImage(ecuType, code, 11);
        doc = std::make_unique<CEEPROMDoc>(host, services);
        unit.TakeLog();
        messages.TakeShown();
        std::string pattern = ::testing::TempDir() + "orvel-archiveXXXXXX";
        folder = ::mkdtemp(pattern.data());
    }
    ~ArchiveRig() { fs::remove_all(folder); }

    // A store that fails is reported by the EXPECT, but the bytes written up to then are still
    // returned.
    std::string Store() {
        std::stringstream stream;
        CArchive archive(stream, CArchive::Mode::Store);
        EXPECT_EQ(doc->SerializeEEPROM(archive, true), ArchiveResult::Ok);
        return stream.str();
    }
    // With keep set, the valet code, siren tones and siren options in memory survive the load;
    // without it the file's values replace them.
    ArchiveResult Load(const std::string& bytes, bool keep) {
        std::stringstream stream(bytes);
        CArchive archive(stream, CArchive::Mode::Load);
        return doc->SerializeEEPROM(archive, keep);
    }
    // Returns a copy, because a load changes the words behind the pointer and a before-and-after
    // comparison needs an independent snapshot.
    std::vector<uint16_t> Image() {
        const uint16_t* words = doc->m_pEEPROM->GetWordPtr(0, false);
        return std::vector<uint16_t>(words, words + 128);
    }
    std::string Path(const std::string& name) { return folder + "/" + name; }

    FakeHost host;
    std::unique_ptr<CEEPROMDoc> doc;
    std::string folder;
};

// Builds an archive from a freely chosen header, code and word list, so a test can produce files
// that do not match the rig's own unit.
std::string ArchiveBytes(const std::string& header, const std::string& code,
                         const std::vector<uint16_t>& words) {
    std::stringstream stream;
    WriteArchiveSection(stream, header, code, words.data(), static_cast<int>(words.size()));
    return stream.str();
}

TEST(Archive, StoreWritesHeaderCodeAndEveryWordLittleEndian) {
    ArchiveRig rig;
    const std::string bytes = rig.Store();
    // Length byte, 16 header characters, length byte, 3 code characters and 128 words of two bytes
    // make 277. The words therefore start at offset 21.
    ASSERT_EQ(bytes.size(), 1u + 16u + 1u + 3u + 256u);
    EXPECT_EQ(bytes.substr(0, 21), std::string("\x10"
                                               "Lorvan Orvel PRO"
                                               "\x03"
                                               "KHQ"));
    const auto image = rig.Image();
    for (size_t i = 0; i < 128; ++i) {
        // The casts to uint8_t come first because char may be signed; a low byte such as 0x80
        // would otherwise be extended with ones and spoil the high byte.
        const uint16_t word = static_cast<uint16_t>(static_cast<uint8_t>(bytes[21 + 2 * i]) |
                                                    (static_cast<uint8_t>(bytes[22 + 2 * i]) << 8));
        ASSERT_EQ(word, image[i]) << i;
    }
}

TEST(Archive, LoadWritesOnlyWords48To71) {
    ArchiveRig rig(5, "SHQ");
    std::vector<uint16_t> other = FixtureImage(5, "SHQ", 99);
    const auto before = rig.Image();
    EXPECT_EQ(rig.Load(ArchiveBytes("Lorvan Orvel PRO", "SHQ", other), false), ArchiveResult::Ok);
    EXPECT_TRUE(rig.doc->m_bArchiveLoaded);
    // Six W entries cover 24 words, four to a block: block 12 starts at word 48 and block 17 ends
    // at word 71. The expected order runs from the highest block down.
    EXPECT_EQ(rig.unit.Commands(),
              (std::vector<std::string>{"A17", "W17", "W16", "W15", "W14", "W13", "W12"}));
    const auto after = rig.Image();
    for (size_t i = 0; i < 128; ++i) {
        // Inside the window the file's word is expected, outside it the earlier one. Document and
        // unit are both checked, so a change made in only one of them would show.
        const uint16_t expected = i >= 48 && i <= 71 ? other[i] : before[i];
        EXPECT_EQ(after[i], expected) << i;
        EXPECT_EQ(rig.unit.Word(static_cast<int>(i)), expected) << i;
    }
}

TEST(Archive, RoundTripsByteForByte) {
    // Storing and loading write nothing that moves, also where the variant bit lies inside a
    // checksum block (types 2, 3 and 118) and its rewrite recomputes the checksum.
    for (const auto& [type, code] : {std::pair{5, "SHQ"}, std::pair{1, "KPQ"}, std::pair{2, "KHQ"},
                                     std::pair{3, "KBQ"}, std::pair{118, "NKQ"}}) {
        ArchiveRig rig(type, code);
        const std::string first = rig.Store();
        // Loads exactly what was just stored, so old and new contents are the same and a write
        // that altered a word would appear as a differing byte in the second store.
        EXPECT_EQ(rig.Load(first, false), ArchiveResult::Ok) << type;
        EXPECT_EQ(rig.Store(), first) << type;
    }
}

TEST(Archive, OpeningKeepsTheUnitsValetCodeTonesAndOptionsFactoryDefaultsDoNot) {
    for (const bool keep : {true, false}) {
        ArchiveRig rig(3, "KBQ");
        CBaseEEPROMClass& memory = *rig.doc->m_pEEPROM;
        // Taken before the load, as the reference for the keep case.
        const uint16_t valet = memory.GetValetCode();
        const SirenTones tones = memory.GetSirenTones();
        const uint8_t options = memory.GetSirenOptions();

        std::vector<uint16_t> file = FixtureImage(3, "KBQ", 5);
        file[59] = 0x0999;                                             // valet code of the file
        // One nibble for each tone, lowest first: 0xFEDC gives C, D, E, F, and the low byte 0xBA
        // of word 62 adds A and B. Words 58 and 62 share their other byte with different data, so
        // the masks leave that byte as it was.
        file[61] = 0xFEDC;                                             // tones 1..4
        file[62] = static_cast<uint16_t>((file[62] & 0xFF00) | 0xBA);  // tones 5, 6
        file[58] = static_cast<uint16_t>(0x7700 | (file[58] & 0xFF));  // options
        EXPECT_EQ(rig.Load(ArchiveBytes("Lorvan Orvel PRO", "KBQ", file), keep), ArchiveResult::Ok);
        if (keep) {
            EXPECT_EQ(memory.GetValetCode(), valet);
            EXPECT_EQ(memory.GetSirenTones(), tones);
            EXPECT_EQ(memory.GetSirenOptions(), options);
        } else {
            EXPECT_EQ(memory.GetValetCode(), 0x0999);
            EXPECT_EQ(memory.GetSirenTones(), (SirenTones{0xC, 0xD, 0xE, 0xF, 0xA, 0xB}));
            EXPECT_EQ(memory.GetSirenOptions(), 0x77);
        }
        // Whichever value wins, the unit must hold the same word as the document.
        EXPECT_EQ(rig.unit.Word(59), memory.Word(59)) << keep;
    }
}

TEST(Archive, ForeignShortAndLongFilesAreRefusedBeforeAnythingIsWritten) {
    ArchiveRig rig;
    const std::vector<uint16_t> words = FixtureImage(2, "KHQ", 42);
    const std::string good = ArchiveBytes("Lorvan Orvel PRO", "KHQ", words);
    // The cuts fall at different stages of reading: offset 21 is just after the code, with no
    // words at all, while dropping 57 of the 277 bytes leaves 199 word bytes, an odd count that
    // ends within a word. The last case appends a second full set of words.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"another unit's code", ArchiveBytes("Lorvan Orvel PRO", "KJQ", words)},
        {"header differs by case", ArchiveBytes("Lorvan Orvel Pro", "KHQ", words)},
        {"empty file", std::string()},
        {"cut in the header", good.substr(0, 10)},
        {"cut after the code", good.substr(0, 21)},
        {"cut inside the words", good.substr(0, good.size() - 57)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"one byte too many", good + "x"},
        {"two images", good + good.substr(21)},
    };
    for (const auto& [name, bytes] : cases) {
        // Set before each case so that the check below proves that a refusal clears the flag, not
        // merely that it was never set.
        rig.doc->m_bArchiveLoaded = true;
        const auto before = rig.Image();
        EXPECT_EQ(rig.Load(bytes, true), ArchiveResult::Rejected) << name;
        EXPECT_FALSE(rig.doc->m_bArchiveLoaded) << name;
        EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{kInvalid})) << name;
        // Emptied for each case, because the comparison above expects exactly one message.
        rig.messages.TakeShown();
        EXPECT_EQ(rig.Image(), before) << name;
        EXPECT_TRUE(rig.unit.TakeLog().empty()) << name;
    }
    // Every wait begun during the refused loads must have been ended again.
    EXPECT_EQ(rig.progress.waitDepth, 0);
}

TEST(Archive, UnknownCodesOnStoreAndLoad) {
    ArchiveRig rig(2, "ZZQ");
    rig.messages.TakeShown();
    std::stringstream stream;
    CArchive archive(stream, CArchive::Mode::Store);
    EXPECT_EQ(rig.doc->SerializeEEPROM(archive, true), ArchiveResult::Rejected);
    // The header and code are already in the stream when the store is refused; only the words are
    // absent. A caller must go by the result, since output has been produced even on rejection.
    EXPECT_EQ(stream.str(), std::string("\x10"
                                        "Lorvan Orvel PRO"
                                        "\x03"
                                        "ZZQ"));
    EXPECT_EQ(rig.messages.Texts(),
              (std::vector<std::string>{"Current alpha security code (ZZQ) is invalid.Edit serial "
                                        "number before creating configuration file."}));

    const auto before = rig.Image();
    // Header and code both match this unit, so the refusal comes from the code being unknown, and
    // it has a message of its own.
    EXPECT_EQ(rig.Load(ArchiveBytes("Lorvan Orvel PRO", "ZZQ", FixtureImage(2, "ZZQ", 1)), true),
              ArchiveResult::Rejected);
    EXPECT_EQ(rig.messages.Texts().back(), "Invalid alpha security code. Use different file.");
    EXPECT_EQ(rig.Image(), before);
    EXPECT_TRUE(rig.unit.Log().empty());
}

TEST(Archive, AFailedWriteDuringALoadIsReported) {
    ArchiveRig rig;
    // Fails a single block write. In the descending order expected for type 5 above, W13 comes
    // after four other blocks, so such a failure hits a load that has already begun writing. This
    // is why the result differs from Rejected, where nothing has been sent.
    rig.unit.failWhen = [](const std::string& e) { return e == "W13"; };
    const std::string bytes = ArchiveBytes("Lorvan Orvel PRO", "KHQ", FixtureImage(2, "KHQ", 8));
    EXPECT_EQ(rig.Load(bytes, false), ArchiveResult::WriteFailed);
}

// Reads in binary and returns an empty string when the file cannot be opened, so a vanished file
// shows up as a mismatch in the comparisons.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ArchiveFiles, StoreReplacesTheFileWholeAndLeavesNoTemporaryBehind) {
    ArchiveRig rig(5, "SHQ");
    const std::string path = rig.Path("model34.orx");
    { std::ofstream(path) << "an older archive"; }
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(rig.doc->StoreArchiveFile(path).ok());
    EXPECT_EQ(ReadAll(path), rig.Store());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The replacement must take over the permissions of the file it replaces, here the 0640 set
    // above.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // One entry means that only the archive itself is in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(rig.folder), fs::directory_iterator()), 1);

    ArchiveOutcome loaded = rig.doc->LoadArchiveFile(path, true);
    EXPECT_TRUE(loaded.ok()) << loaded.reason;
}

TEST(ArchiveFiles, ARejectedOrFailedStoreKeepsTheExistingFile) {
    ArchiveRig rig(2, "ZZQ");
    const std::string path = rig.Path("keep.orx");
    { std::ofstream(path) << "precious"; }
    ArchiveOutcome rejected = rig.doc->StoreArchiveFile(path);
    EXPECT_EQ(rejected.result, ArchiveResult::Rejected);
    EXPECT_EQ(ReadAll(path), "precious");
    // A rejected store must also clean up after itself: the old file is the only entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(rig.folder), fs::directory_iterator()), 1);

    ArchiveRig good;
    // A plain file used as a folder makes creating anything below it fail.
    const std::string notAFolder = good.Path("plain");
    { std::ofstream(notAFolder) << "x"; }
    ArchiveOutcome failed = good.doc->StoreArchiveFile(notAFolder + "/new.orx");
    EXPECT_EQ(failed.result, ArchiveResult::FileError);
    EXPECT_NE(failed.reason.find("new.orx"), std::string::npos) << failed.reason;

    ArchiveOutcome missing = good.doc->LoadArchiveFile(good.Path("absent.orx"), true);
    EXPECT_EQ(missing.result, ArchiveResult::FileError);
    // File errors are returned in the outcome with a reason; here they are not shown to the user
    // as messages.
    EXPECT_TRUE(good.messages.Texts().empty());
}

TEST(ArchiveFiles, FactoryDefaultsAndTheirFileExceptionTexts) {
    ArchiveRig rig;
    // Creates the defaults folder and, inside it, a directory with an archive's name. model06.orx
    // does not exist yet, so the two calls meet a file that cannot be found and a path that cannot
    // be read as a file.
    fs::create_directories(rig.Path("Factory Defaults/folder.orx"));
    EXPECT_FALSE(rig.doc->LoadFactoryDefaults(rig.folder, "model06.orx"));
    EXPECT_FALSE(rig.doc->LoadFactoryDefaults(rig.folder, "folder.orx"));
    EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{"The file could not be located.",
                                                              "The file could not be accessed."}));
    rig.messages.TakeShown();

    std::vector<uint16_t> file = FixtureImage(2, "KHQ", 21);
    {
        // The inner scope closes the stream, so the bytes are on disk before the load.
        std::ofstream(rig.Path("Factory Defaults/model06.orx"), std::ios::binary)
            << ArchiveBytes("Lorvan Orvel PRO", "KHQ", file);
    }
    EXPECT_TRUE(rig.doc->LoadFactoryDefaults(rig.folder, "model06.orx"));
    const auto image = rig.Image();
    // Words 58, 59, 61 and 62 are compared as well, so factory defaults bring the file's options,
    // valet code and tones instead of keeping the unit's.
    for (int i = 48; i <= 71; ++i) {
        if (i == 55)
            continue;  // the variant bit follows the table
        EXPECT_EQ(image[static_cast<size_t>(i)], file[static_cast<size_t>(i)]) << i;
    }
    EXPECT_TRUE(rig.messages.Texts().empty());
}

TEST(ArchiveFiles, CausesByErrno) {
    // EINVAL stands for errors without a specific cause; the leading spaces belong to its text.
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "The file could not be located."},
        {ENOTDIR, "All or part of the path is invalid."},
        {EMFILE, "The permitted number of open files was exceeded."},
        {EACCES, "The file could not be accessed."},
        {EIO, "There was a hardware error."},
        {ENOSPC, "The disk is full."},
        {EINVAL, "   An unspecified error occurred."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_STREQ(FileExceptionText(FileExceptionCause(error)), text) << error;
    }
    // Causes 14 and 11 are tested by number, because no errno value in the table above leads to
    // their texts.
    EXPECT_STREQ(FileExceptionText(14), "The end of file was reached.");
    EXPECT_STREQ(FileExceptionText(11), "SHARE.EXE was not loaded, or a shared region was locked.");
}

}  // namespace
}  // namespace orvel

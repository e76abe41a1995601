// The user-defaults files: their bytes, files that do not fit, and saving without ever
// leaving a broken file behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChannelFunctionList.h"
#include "UserDefaultsFile.h"

using namespace orvel;

namespace {

class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/remote-defaults-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Gives an empty string for a file that cannot be opened as well as for an empty one, so tests
// that rely on the content check its size or compare it with known bytes.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes can be read back
    // as soon as the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file-size limit for this process while it lives: writes beyond it fail with EFBIG.
class FileSizeLimit {
public:
    // Lowers the limit for the whole process, including anything else that writes to files, so
    // keep the object's scope as short as possible.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process. With the signal ignored, the write returns an error
        // that the code under test can handle.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit changes. Lowering the hard limit too would keep an unprivileged
        // process from raising it again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back up before the signal handler is restored, so no write in between can
    // raise SIGXFSZ with its default action.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

}  // namespace

TEST(UserDefaultsFile, IndicesAreLittleEndianSignedWords) {
    // Each index takes four bytes, lowest byte first: 0x01020304 becomes 04 03 02 01, and -1
    // becomes four FF bytes. The expected string needs its length of 12 because it contains zero
    // bytes.
    EXPECT_EQ(EncodeUserDefaults({1, -1, 0x01020304}),
              std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x04\x03\x02\x01", 12));
    const std::string bytes = EncodeUserDefaults({0, 3, -1, 7, 11, 5});
    const DecodedUserDefaults decoded =
        DecodeUserDefaults(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 6, 12);
    EXPECT_TRUE(decoded.accepted);
    EXPECT_EQ(decoded.selections, (std::vector<int>{0, 3, -1, 7, 11, 5}));
    EXPECT_TRUE(decoded.invalidRows.empty());
}

TEST(UserDefaultsFile, DecodingRefusesOtherLengthsAndMarksIndicesOutsideTheList) {
    const std::string six = EncodeUserDefaults({0, 1, 2, 3, 4, 5});
    // Six rows need exactly 6 * 4 = 24 bytes. The sizes cover an empty file, one row too few, one
    // byte either side of 24, and the 40 bytes of a ten-row file.
    for (size_t size : {size_t(0), size_t(20), size_t(23), size_t(25), size_t(40)}) {
        std::string bytes = six;
        bytes.resize(size, '\0');
        EXPECT_FALSE(
            DecodeUserDefaults(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 6, 12)
                .accepted)
            << size;
    }
    const std::string bytes = EncodeUserDefaults({0, 12, -1, -2, 0x7FFFFFFF, 11});
    const DecodedUserDefaults decoded =
        DecodeUserDefaults(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 6, 12);
    ASSERT_TRUE(decoded.accepted);
    EXPECT_EQ(decoded.selections, (std::vector<int>{0, -1, -1, -1, -1, 11}));
    // 12 is the first index past a list of twelve. It is dropped to -1 and reported, as are -2 and
    // 0x7FFFFFFF. The -1 in row 2 is a regular value and is not reported.
    EXPECT_EQ(decoded.invalidRows, (std::vector<int>{1, 3, 4}));
}

TEST(UserDefaultsFile, LoadingFilesThatDoNotFit) {
    TempDir dir;
    const CUserDefaultsStore store(DataFolders(dir.Path(), ""));
    const std::vector<CChannelFunction> listB = BuildChannelFunctionList(2, "")->functions;
    const std::vector<CChannelFunction> listC = BuildChannelFunctionList(3, "")->functions;
    ASSERT_TRUE(store.Save("4-BtnDefaults.def", {0, 3, 2, 1, 4, 5, 8, 11, 7, 9}, listB).ok);
    // -7 is no index and not the unused mark either, so finding it afterwards proves that a
    // refused Load left the caller's rows alone.
    std::vector<int> rows = {-7};

    // Saved with the channels of another system.
    CUserDefaultsStore::Result result = store.Load("4-BtnDefaults.def", 10, listC, rows);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              "The file \"4-BtnDefaults.def\" holds defaults saved for a system with other "
              "channel functions. Nothing was changed.");
    EXPECT_EQ(rows, std::vector<int>{-7});

    // Another length.
    result = store.Load("4-BtnDefaults.def", 6, listB, rows);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              "The file \"4-BtnDefaults.def\" does not hold the defaults of this remote: it is "
              "longer than 24 bytes. Nothing was changed.");
    WriteAll(store.PathToSave("5-BtnDefaults.def"), std::string(60, '\0'));
    result = store.Load("5-BtnDefaults.def", 16, listB, rows);
    EXPECT_EQ(result.message,
              "The file \"5-BtnDefaults.def\" does not hold the defaults of this remote: 60 "
              "bytes instead of 64 bytes. Nothing was changed.");
    EXPECT_EQ(rows, std::vector<int>{-7});

    // Without the channel note (an older file): indices outside the list are dropped.
    WriteAll(store.PathToSave("3-BtnDefaults.def"), EncodeUserDefaults({0, 8, 2, 20, 9, 100}));
    // WriteAll creates no channel note, so only the range check applies. In list C index 8 is
    // accepted and 9 is not. The dropped rows 3, 4 and 5 appear in the message counted from 1, as
    // 4, 5 and 6.
    result = store.Load("3-BtnDefaults.def", 6, listC, rows);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(rows, (std::vector<int>{0, 8, 2, -1, -1, -1}));
    EXPECT_EQ(result.message,
              "The file \"3-BtnDefaults.def\" names functions this system does not have. Rows 4, "
              "5 and 6 now show \"Not Used\".");

    // A folder where the file should be.
    std::filesystem::create_directories(store.PathToSave("4-BtnPaceraDefaults.def"));
    result = store.Load("4-BtnPaceraDefaults.def", 10, listB, rows);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "The file could not be accessed.");
}

TEST(UserDefaultsFile, SavingNeedsAFolderItCanCreate) {
    TempDir dir;
    // A plain file stands where the user's folder belongs, so no folder can be created beneath it
    // and the system reports ENOTDIR.
    WriteAll(dir.Path() + "/not a folder", "x");
    const CUserDefaultsStore store(DataFolders(dir.Path() + "/data", dir.Path() + "/not a folder"));
    const CUserDefaultsStore::Result result =
        store.Save("3-BtnDefaults.def", {0, 1, 2, 3, 4, 5}, {{"Arm/Disarm", 0}, {"Not Used", 16}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "ERROR: " + std::to_string(ENOTDIR));
}

TEST(UserDefaultsFile, AFailedSaveLeavesTheExistingFileIntact) {
    TempDir dir;
    const CUserDefaultsStore store(DataFolders(dir.Path() + "/data", dir.Path() + "/user"));
    const std::vector<CChannelFunction> list = BuildChannelFunctionList(2, "")->functions;
    ASSERT_TRUE(store.Save("5-BtnDefaults.def", std::vector<int>(16, 3), list).ok);
    const std::string before = ReadAll(store.PathToSave("5-BtnDefaults.def"));
    ASSERT_EQ(before.size(), 64u);
    CUserDefaultsStore::Result result;
    {
        // Ten bytes is less than the 64 the file needs, so the write breaks off partway. The new
        // rows hold 4 instead of 3, so a partly overwritten file would differ from `before`.
        FileSizeLimit limit(10);
        result = store.Save("5-BtnDefaults.def", std::vector<int>(16, 4), list);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "An unspecified error occurred.");  // EFBIG has no text of its own
    EXPECT_EQ(ReadAll(store.PathToSave("5-BtnDefaults.def")), before);
    // Nothing else was left in the folder: the file and its note.
    int entries = 0;
    // A temporary file left behind by the failed save would show up here as a third entry.
    for (const auto& entry :
         std::filesystem::directory_iterator(dir.Path() + "/user/Remote Defaults")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

// Follows one file name through both folders: loaded from the shipped folder, saved for the user,
// then loaded from the user's folder. The write permissions are put back at the end because an
// unprivileged user cannot delete entries from a read-only folder, and TempDir has to remove them.
TEST(UserDefaultsFile, SavedForTheUserReadFromTheUserFirstThenFromWhatShips) {
    TempDir dir;
    const std::string shipped = dir.Path() + "/share/orvel";
    const std::string user = dir.Path() + "/home/.local/share/orvel";
    const std::vector<CChannelFunction> listB = BuildChannelFunctionList(2, "")->functions;
    const std::vector<CChannelFunction> listC = BuildChannelFunctionList(3, "")->functions;
    // What ships: a 3-button file with its note for list B, in a folder nobody may write.
    ASSERT_TRUE(CUserDefaultsStore(DataFolders(dir.Path(), ""))
                    .Save("3-BtnDefaults.def", {0, 3, 2, 4, 5, 7}, listB)
                    .ok);
    // The parent folder has to exist before the rename, which moves the saved file together with
    // its note into the shipped place.
    std::filesystem::create_directories(shipped);
    std::filesystem::rename(dir.Path() + "/Remote Defaults", shipped + "/Remote Defaults");
    ::chmod((shipped + "/Remote Defaults").c_str(), 0555);
    ::chmod(shipped.c_str(), 0555);
    const std::string shippedFile = ReadAll(shipped + "/Remote Defaults/3-BtnDefaults.def");
    const CUserDefaultsStore store(DataFolders(shipped, user));

    // Nothing of the user's yet: the shipped file, checked against its own note.
    std::vector<int> rows;
    ASSERT_TRUE(store.Load("3-BtnDefaults.def", 6, listB, rows).ok);
    EXPECT_EQ(rows, (std::vector<int>{0, 3, 2, 4, 5, 7}));
    // The note beside the shipped file names list B, so loading with list C is refused even though
    // the length is right.
    EXPECT_FALSE(store.Load("3-BtnDefaults.def", 6, listC, rows).ok);

    // Saving lands in the user's folder (made on demand); the shipped file stays as it was.
    ASSERT_TRUE(store.Save("3-BtnDefaults.def", {0, 1, 2, 3, 4, 5}, listC).ok);
    EXPECT_EQ(store.PathToSave("3-BtnDefaults.def"), user + "/Remote Defaults/3-BtnDefaults.def");
    EXPECT_EQ(ReadAll(user + "/Remote Defaults/3-BtnDefaults.def").size(), 24u);
    EXPECT_EQ(ReadAll(user + "/Remote Defaults/3-BtnDefaults.def.channels"), ChannelNote(listC));
    EXPECT_EQ(ReadAll(shipped + "/Remote Defaults/3-BtnDefaults.def"), shippedFile);

    // From now on the user's file, with the user's note.
    ASSERT_TRUE(store.Load("3-BtnDefaults.def", 6, listC, rows).ok);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // List B would still match the shipped file. The refusal shows that a user file which does not
    // fit is reported, with no return to the shipped one.
    EXPECT_FALSE(store.Load("3-BtnDefaults.def", 6, listB, rows).ok);

    ::chmod(shipped.c_str(), 0755);
    ::chmod((shipped + "/Remote Defaults").c_str(), 0755);
}

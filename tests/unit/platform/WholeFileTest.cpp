// Reading and writing files whole: what is no regular file is refused before anything could
// wait on it or be replaced, and a write through a symbolic link replaces the link's target.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "WholeFile.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder of its own, so the names found in it at the end are the test's
// own files plus whatever the code under test left behind.
class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "orvel-wholefile-XXXXXX";
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    static void Put(const std::string& path, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed when this statement ends.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Content(const std::string& path) {
        std::string text;
        std::string error;
        // Reads back through the function under test, with a limit of 1 MiB (1 << 20 bytes) that
        // is far above the few bytes the tests write.
        EXPECT_TRUE(ReadWholeFile(path, text, 1 << 20, error)) << error;
        return text;
    }
    // Names in the folder, to see that no temporary file was left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_folder;
};

TEST_F(WholeFileTest, ReadsARegularFileAndRefusesEverythingElse) {
    Put(Path("archive"), "0123456789");
    // Nobody opens the other end of this pipe, so a plain open for reading would wait for a writer
    // and hang the test.
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    fs::create_symlink(Path("archive"), Path("link"));

    struct Case {
        std::string path;
        // The limit is inclusive: the archive has 10 bytes, so 10 is enough and 9 gives EFBIG.
        size_t limit;
        bool ok;
        int errorNumber;
        // Just the end of the message is fixed here, because the path in it changes with the temp
        // folder; that the path appears is checked separately.
        std::string reasonEnd;
    };
    const Case cases[] = {
        {Path("archive"), 10, true, 0, ""},
        {Path("link"), 10, true, 0, ""},  // a link to a regular file is read
        {Path("archive"), 9, false, EFBIG, " is larger than 9 bytes"},
        {Path("pipe"), 64, false, EINVAL, " is not a regular file"},  // would block if opened
        {"/dev/zero", 64, false, EINVAL, " is not a regular file"},   // would never end
        {Path("folder"), 64, false, EISDIR, " is a folder, not a file"},
        {Path("missing"), 64, false, ENOENT, ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts filled, so an empty string after a refusal shows that the function cleared it and
        // did not merely leave it alone.
        std::string content = "old";
        std::string error;
        int errorNumber = -1;
        EXPECT_EQ(ReadWholeFile(c.path, content, c.limit, error, &errorNumber), c.ok);
        if (c.ok) {
            EXPECT_EQ(content, "0123456789");
            continue;
        }
        EXPECT_TRUE(content.empty());
        EXPECT_EQ(errorNumber, c.errorNumber);
        // Must hold before the next line: the sizes are unsigned, so a shorter message would make
        // the difference wrap and substr throw.
        ASSERT_GE(error.size(), c.reasonEnd.size());
        EXPECT_EQ(error.substr(error.size() - c.reasonEnd.size()), c.reasonEnd) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
}

TEST_F(WholeFileTest, AWriteThroughALinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directory(Path("archives"));
    Put(Path("archives/unit.orx"), "old");
    // Differs from the common 0644, so a replacement made with a default mode would be noticed.
    ASSERT_EQ(::chmod(Path("archives/unit.orx").c_str(), 0640), 0);
    // A relative link, then a link to that link.
    fs::create_symlink("archives/unit.orx", Path("current.orx"));
    // The way leads from latest.orx over current.orx to archives/unit.orx. The middle link is
    // relative and counts from the folder it lies in, not from the working directory.
    fs::create_symlink(Path("current.orx"), Path("latest.orx"));

    std::string error;
    ASSERT_TRUE(WriteWholeFile(Path("latest.orx"), "new", ModeForNewFile(Path("latest.orx")),
                               Placement::ReplaceThroughLink, error))
        << error;
    // A rename straight onto the given path would have put a regular file where the link was, so
    // both links are checked.
    EXPECT_TRUE(fs::is_symlink(Path("latest.orx")));
    EXPECT_TRUE(fs::is_symlink(Path("current.orx")));
    EXPECT_EQ(Content(Path("archives/unit.orx")), "new");
    struct stat info {};
    ASSERT_EQ(::stat(Path("archives/unit.orx").c_str(), &info), 0);
    // The mask 07777 takes in the set-id and sticky bits besides the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);  // the target's mode stays
    // The temporary file went beside the target and nothing of it is left.
    EXPECT_EQ(Names(), (std::vector<std::string>{"archives", "current.orx", "latest.orx"}));
    EXPECT_EQ(fs::directory_iterator(Path("archives"))->path().filename(), "unit.orx");

    // A link whose target does not exist yet: the target is made, the link stays.
    fs::create_symlink("archives/new.orx", Path("dangling.orx"));
    // There is no old file to take a mode from, so the call gives 0644 itself. The folder the
    // target goes into already exists.
    ASSERT_TRUE(WriteWholeFile(Path("dangling.orx"), "made", 0644, Placement::ReplaceThroughLink,
                               error))
        << error;
    EXPECT_TRUE(fs::is_symlink(Path("dangling.orx")));
    EXPECT_EQ(Content(Path("archives/new.orx")), "made");
}

TEST_F(WholeFileTest, AWriteOverWhatIsNoRegularFileIsRefusedAndChangesNothing) {
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    // A link to a device and one to a pipe: the refusal has to look at what the link leads to, not
    // at the link.
    fs::create_symlink("/dev/null", Path("to-device"));
    fs::create_symlink(Path("pipe"), Path("to-pipe"));
    // The two links point at each other, so following them never reaches a file. The first can be
    // made before the second exists, because a symbolic link's target is not checked.
    fs::create_symlink(Path("loop-a"), Path("loop-b"));
    fs::create_symlink(Path("loop-b"), Path("loop-a"));

    for (const std::string& path :
         {Path("pipe"), Path("folder"), Path("to-device"), Path("to-pipe"), Path("loop-a")}) {
        SCOPED_TRACE(path);
        std::string error;
        // Starts at 0, so the check for another value shows that the function reported a cause;
        // which one is left open, as it differs between the paths.
        int errorNumber = 0;
        EXPECT_FALSE(WriteWholeFile(path, "data", 0644, Placement::ReplaceThroughLink, error,
                                    &errorNumber));
        EXPECT_NE(errorNumber, 0);
        // The message has to name the path the caller passed in, even when the obstacle is the
        // target behind a link.
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    // A replaced device would now be a regular file, so its type is looked at again after the
    // attempts.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));
    EXPECT_TRUE(fs::is_symlink(Path("to-device")));
    EXPECT_TRUE(fs::is_symlink(Path("to-pipe")));
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    // These are the six entries the test made, in sorted order; a temporary file left by a refused
    // write would add a seventh.
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "loop-a", "loop-b", "pipe",
                                                 "to-device", "to-pipe"}));
}

}  // namespace
}  // namespace orvel

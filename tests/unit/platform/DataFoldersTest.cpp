/*
 * Tests where program data is read from and saved to, with a shipped folder that has to stay as it
 * is and a user folder that takes the changes. They work on real folders under the test temp
 * directory and on real environment variables, and helper objects remove or restore these when a
 * scope ends. The cases lead from choosing the user folder, through saving and reading back, to
 * saves that fail. A failed save is judged by what is left on disk as well as by the reason it
 * reports.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "DataFolders.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder() {
        std::string pattern = ::testing::TempDir() + "orvel-folders-XXXXXX";
        // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real
        // folder name once the call returns.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        // A test may have taken write permission away, as with the 0555 folders below, and an
        // ordinary user cannot remove entries from such a folder. The owner's rights come back
        // from the top down, so the walk can enter a folder after that folder has been opened up.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(m_path, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Sets an environment variable for the life of the object (unset for nullopt).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        // The old value is copied into a string before the change, because setenv and unsetenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // The pointer is kept and not the text, so the name has to outlive the object; the tests pass
    // string literals.
    const char* m_name;
    // No value means the variable was unset before, which the destructor tells apart from a
    // variable set to an empty string.
    std::optional<std::string> m_old;
};

void WriteAll(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the complete
    // file is there for whoever opens it next.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under folder with its content, to show that nothing there changed.
std::string Listing(const std::string& folder) {
    std::string listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // A folder adds its path alone, so an empty folder that appears or vanishes changes the
        // text too.
        listing += entry.path().string();
        if (entry.is_regular_file())
            listing += "=" + ReadAll(entry.path().string());
        listing += "\n";
    }
    return listing;
}

TEST(DataFolders, TheUserFolderFollowsXdgDataHomeThenHome) {
    struct Case {
        // nullopt leaves the variable unset while "" sets it to an empty text; the table expects
        // the same result from both.
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/orvel"},
        {"relative/data", "/home/me", "/home/me/.local/share/orvel"},  // not absolute: ignored
        {"", "/home/me", "/home/me/.local/share/orvel"},
        {std::nullopt, "/home/me", "/home/me/.local/share/orvel"},
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        // Both objects last until the end of the loop pass, so the values hold during the call and
        // the outer environment is back before the next case.
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DataFolders::DefaultUserFolder(), c.expected)
            << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
}

TEST(DataFolders, SavesLandInTheUserFolderAndReadsPreferThem) {
    const Folder root;
    const std::string shipped = root.Path() + "/share/orvel";
    const std::string user = root.Path() + "/home/.local/share/orvel";  // made on demand
    WriteAll(shipped + "/Remote Defaults/3-BtnDefaults.def", "shipped 3");
    WriteAll(shipped + "/Remote Defaults/4-BtnDefaults.def", "shipped 4");
    ::chmod((shipped + "/Remote Defaults").c_str(), 0555);
    ::chmod(shipped.c_str(), 0555);
    // Mode 0555 still allows listing and reading, so the state can be recorded after the folders
    // were closed to writing.
    const std::string before = Listing(shipped);
    const DataFolders folders(shipped, user);

    std::string reason;
    // Starts at a value that is not success, so the 0 checked below must have been stored by Save.
    int error = -1;
    ASSERT_TRUE(folders.Save("Remote Defaults/3-BtnDefaults.def", "mine", reason, &error))
        << reason;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadAll(user + "/Remote Defaults/3-BtnDefaults.def"), "mine");
    struct stat info {};
    ASSERT_EQ(::stat(user.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode. The user folder did not exist before, so 0700
    // is the mode Save created it with: access for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Listing(shipped), before);  // the shipped folder is never written

    // The user's own file first, else the shipped one (also for a file neither has: its reader
    // then reports it missing).
    EXPECT_EQ(folders.PathToRead("Remote Defaults/3-BtnDefaults.def"),
              user + "/Remote Defaults/3-BtnDefaults.def");
    EXPECT_EQ(folders.PathToRead("Remote Defaults/4-BtnDefaults.def"),
              shipped + "/Remote Defaults/4-BtnDefaults.def");
    EXPECT_EQ(folders.PathToRead("Test Inputs/TestOrder.dat"),
              shipped + "/Test Inputs/TestOrder.dat");
    // The save path lies in the user folder even though no such file exists there, while the read
    // path for the same name falls back to the shipped folder.
    EXPECT_EQ(folders.PathToSave("Test Inputs/TestOrder.dat"), user + "/Test Inputs/TestOrder.dat");

    // A second save replaces the file and keeps the permissions the user gave it.
    ::chmod((user + "/Remote Defaults/3-BtnDefaults.def").c_str(), 0600);
    ASSERT_TRUE(folders.Save("Remote Defaults/3-BtnDefaults.def", "mine again", reason)) << reason;
    EXPECT_EQ(ReadAll(user + "/Remote Defaults/3-BtnDefaults.def"), "mine again");
    ASSERT_EQ(::stat((user + "/Remote Defaults/3-BtnDefaults.def").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DataFolders, WithoutAUserFolderSavesGoToTheDataFolder) {
    const Folder root;
    // An empty user folder means there is none, so one folder serves for both reading and saving.
    const DataFolders folders(root.Path(), "");
    EXPECT_EQ(folders.SaveFolder(), root.Path());
    std::string reason;
    ASSERT_TRUE(folders.Save("Test Inputs/TestOrder.dat", "order", reason)) << reason;
    EXPECT_EQ(ReadAll(root.Path() + "/Test Inputs/TestOrder.dat"), "order");
    EXPECT_EQ(folders.PathToRead("Test Inputs/TestOrder.dat"),
              root.Path() + "/Test Inputs/TestOrder.dat");
}

TEST(DataFolders, AFailedSaveSaysWhyAndLeavesTheOldFile) {
    const Folder root;
    WriteAll(root.Path() + "/blocked", "a file where a folder should be");
    std::string reason;
    int error = 0;

    // The user folder would lie below "blocked", which is a regular file, so creating it fails
    // with ENOTDIR.
    const DataFolders blocked(root.Path() + "/data", root.Path() + "/blocked/orvel");
    EXPECT_FALSE(blocked.Save("Test Inputs/TestOrder.dat", "new", reason, &error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_NE(reason.find(root.Path() + "/blocked/orvel/Test Inputs/TestOrder.dat"),
              std::string::npos)
        << reason;

    // A folder in place of the file: the rename fails, the folder and its content stay.
    const DataFolders folders(root.Path() + "/data", root.Path() + "/user");
    // The folder named like the target file has content of its own, so replacing or emptying it
    // would be noticed below.
    fs::create_directories(root.Path() + "/user/Remote Defaults/5-BtnDefaults.def/inside");
    EXPECT_FALSE(folders.Save("Remote Defaults/5-BtnDefaults.def", "new", reason, &error));
    EXPECT_NE(error, 0);
    EXPECT_TRUE(fs::is_directory(root.Path() + "/user/Remote Defaults/5-BtnDefaults.def/inside"));
    // Nothing half-written is left beside it.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(root.Path() + "/user/Remote Defaults")) {
        (void)entry;
        ++entries;
    }
    // The one entry is the folder that stands in the file's place; a leftover temporary file would
    // make it two.
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace orvel

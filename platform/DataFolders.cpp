/*
 * Resolves relative file names against a user folder laid over a data folder. Reads look in the
 * user folder first, while saves go there whenever one is set. Save makes the missing folders
 * before it hands the content to the whole-file writer, since the target's folder must exist by
 * then.
 */
#include "DataFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "WholeFile.h"

namespace orvel {
namespace {

constexpr mode_t kNewFolderMode = 0700;

// A relative or empty variable counts as unset, so the result never depends on the working
// directory.
bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// mkdir -p with kNewFolderMode for the folders it makes.
bool MakeFolders(const std::string& folder, int& error) {
    error = 0;
    if (folder.empty())
        return true;
    // Walks the path one prefix at a time, parents first: "/a/b" gives "/a", then "/a/b". The
    // search starts at 1 to pass over a leading slash.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        // A prefix ending in a slash comes from a doubled or trailing one, as "a/" in "a//b", and
        // names a folder already handled.
        if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), kNewFolderMode) != 0) {
            struct stat existing {};
            if (errno != EEXIST) {
                error = errno;
                return false;
            }
            // EEXIST also comes back for a plain file, so the entry must prove to be a folder;
            // stat follows links, so a link to a folder will do.
            if (::stat(part.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) {
                error = ENOTDIR;
                return false;
            }
        }
        if (end == std::string::npos)
            return true;
    }
}

}  // namespace

std::string DataFolders::DefaultUserFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (IsAbsolute(data))
        return std::string(data) + "/orvel";
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return std::string(home) + "/.local/share/orvel";
    return std::string();
}

DataFolders::DataFolders(std::string dataFolder, std::string userFolder)
    : m_dataFolder(dataFolder.empty() ? std::string(".") : std::move(dataFolder)),
      m_userFolder(std::move(userFolder)) {}

const std::string& DataFolders::SaveFolder() const {
    return m_userFolder.empty() ? m_dataFolder : m_userFolder;
}

std::string DataFolders::PathToSave(const std::string& name) const {
    return Join(SaveFolder(), name);
}

std::string DataFolders::PathToRead(const std::string& name) const {
    if (!m_userFolder.empty()) {
        const std::string own = Join(m_userFolder, name);
        struct stat existing {};
        // lstat does not follow links, so even a dangling link counts as the user's own file and
        // is returned instead of the data folder's.
        if (::lstat(own.c_str(), &existing) == 0)
            return own;
    }
    return Join(m_dataFolder, name);
}

bool DataFolders::MakeFoldersFor(const std::string& name, int& error) const {
    const std::string path = PathToSave(name);
    const size_t slash = path.rfind('/');
    // A path without a slash needs no folder: the empty string makes MakeFolders succeed at once.
    return MakeFolders(slash == std::string::npos ? std::string() : path.substr(0, slash), error);
}

bool DataFolders::Save(const std::string& name, const std::string& content, std::string& reason,
                       int* errorNumber) const {
    int error = 0;
    const std::string path = PathToSave(name);
    if (!MakeFoldersFor(name, error)) {
        if (errorNumber != nullptr)
            *errorNumber = error;
        reason = "cannot write " + path + ": cannot make its folder (" +
                 std::string(std::strerror(error)) + ")";
        return false;
    }
    return WriteWholeFile(path, content, ModeForNewFile(path), Placement::Replace, reason,
                          errorNumber);
}

}  // namespace orvel

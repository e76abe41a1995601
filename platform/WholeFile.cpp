/*
 * Writes a file by way of a temporary one in the same folder: create, set the mode, write, flush,
 * close, then link or rename into place. Any failing step skips the later ones up to the clean-up,
 * which removes the temporary name in either case. The first failure's errno is kept for the
 * message and the caller.
 */
#include "WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orvel {

bool WriteWholeFile(const std::string& path, const std::string& content, mode_t mode,
                    Placement placement, std::string& error, int* errorNumber) {
    if (errorNumber != nullptr)
        *errorNumber = 0;
    const std::filesystem::path target(path);
    // A bare file name has no parent path and uses the current folder. Staying beside the target
    // matters because link and rename cannot cross file systems.
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    std::string temporary = folder + "/." + target.filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        if (errorNumber != nullptr)
            *errorNumber = errno;
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp creates the file for its owner only; fchmod sets the requested mode without the
    // umask applying.
    bool ok = ::fchmod(fd, mode) == 0;
    for (size_t written = 0; ok && written < content.size();) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // Saved now because close and unlink may overwrite errno.
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok) {
        // link() puts the file in place only where none is; rename() replaces atomically.
        const int placed = placement == Placement::NeverReplace
                               ? ::link(temporary.c_str(), path.c_str())
                               : ::rename(temporary.c_str(), path.c_str());
        if (placed != 0) {
            ok = false;
            failure = errno;
        }
    }
    ::unlink(temporary.c_str());  // after a rename nothing is left under this name
    if (!ok) {
        if (errorNumber != nullptr)
            *errorNumber = failure;
        error = failure == EEXIST && placement == Placement::NeverReplace
                    ? path + " already exists"
                    : "cannot write " + path + ": " + std::strerror(failure);
        return false;
    }
    // Flushes the folder entry too, as far as possible; a failure here leaves the result true.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace orvel

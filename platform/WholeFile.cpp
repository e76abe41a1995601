#include "WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orvel {

bool ResolveLinks(const std::string& path, std::string& target, std::string& error) {
    std::filesystem::path current(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = current.string();
            return true;
        }
        std::error_code code;
        const std::filesystem::path next = std::filesystem::read_symlink(current, code);
        if (code) {
            error = "cannot follow the link " + current.string() + ": " + code.message();
            return false;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    error = "cannot follow the links of " + path + ": " + std::strerror(ELOOP);
    return false;
}

bool WriteWholeFile(const std::string& requested, const std::string& content, mode_t mode,
                    Placement placement, std::string& error, int* errorNumber) {
    if (errorNumber != nullptr)
        *errorNumber = 0;
    auto fail = [&](int number, const std::string& text) {
        if (errorNumber != nullptr)
            *errorNumber = number;
        error = text;
        return false;
    };
    std::string path = requested;
    if (placement == Placement::ReplaceThroughLink) {
        if (!ResolveLinks(requested, path, error))
            return fail(ELOOP, error);
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return fail(EINVAL, requested + " is not a regular file");
    }
    const std::filesystem::path target(path);
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    std::string temporary = folder + "/." + target.filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fail(errno, "cannot write " + requested + ": " + std::strerror(errno));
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
        return fail(failure, failure == EEXIST && placement == Placement::NeverReplace
                                 ? requested + " already exists"
                                 : "cannot write " + requested + ": " + std::strerror(failure));
    }
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& content, size_t limit,
                   std::string& error, int* errorNumber) {
    auto fail = [&](int number, const std::string& text) {
        if (errorNumber != nullptr)
            *errorNumber = number;
        error = text;
        return false;
    };
    auto kindOf = [&](const struct stat& info) {
        if (S_ISDIR(info.st_mode))
            return fail(EISDIR, path + " is a folder, not a file");
        return fail(EINVAL, path + " is not a regular file");
    };
    content.clear();
    // Looked at before it is opened: opening a pipe or a terminal could wait, or act.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(errno, "cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return kindOf(info);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno, "cannot read " + path + ": " + std::strerror(errno));
    // The path may have been replaced in between: what was opened is what counts.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return kindOf(info);
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int number = errno;
            ::close(fd);
            return fail(number, "cannot read " + path + ": " + std::strerror(number));
        }
        if (n == 0)
            break;
        if (content.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            content.clear();
            return fail(EFBIG, path + " is larger than " + std::to_string(limit) + " bytes");
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

mode_t ModeForNewFile(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace orvel

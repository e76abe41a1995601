/*
 * Holds an exclusive flock on a file for as long as its descriptor stays open. Acquire and
 * TryAcquire differ in whether Lock may wait; Release or the destructor gives the lock up.
 */
#include "NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace orvel {

NamedLock::NamedLock(std::string name, std::string folder)
    : m_path(std::move(folder) + "/" + name + ".lock") {}

NamedLock::~NamedLock() {
    Release();
}

bool NamedLock::Acquire(std::error_code& error) {
    return Lock(true, error);
}
bool NamedLock::TryAcquire(std::error_code& error) {
    return Lock(false, error);
}

bool NamedLock::Lock(bool wait, std::error_code& error) {
    // Holds are not counted: after two acquisitions, one Release frees the lock.
    if (m_fd >= 0)
        return true;
    // O_NOFOLLOW: the folder may be shared (/tmp); never follow a planted link.
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    int rc;
    // A signal can interrupt the wait, which is then resumed. With LOCK_NB, a lock held elsewhere
    // fails at once with EWOULDBLOCK.
    do {
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error = std::error_code(errno, std::generic_category());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    error.clear();
    return true;
}

void NamedLock::Release() {
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

std::string DefaultLockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0')
        return runtime;
    return "/tmp";
}

}  // namespace orvel

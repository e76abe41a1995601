#pragma once
// System-wide mutual exclusion by name, released by the kernel when its holder dies.
// Implemented with flock(2) on a lock file named after the lock in a lock folder, so a
// crashed copy of the program never blocks the next one.

#include <string>
#include <system_error>

namespace orvel {

class NamedLock {
public:
    // name: the lock's name ("Starter Semaphore"); folder: where the lock file lives.
    NamedLock(std::string name, std::string folder);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Waits as long as needed. False (with the reason) when the lock file cannot be opened.
    bool Acquire(std::error_code& error);
    // Non-blocking attempt: true when taken now.
    bool TryAcquire(std::error_code& error);
    void Release();
    bool Held() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

private:
    bool Lock(bool wait, std::error_code& error);
    std::string m_path;
    int m_fd = -1;
};

// The lock folder: $XDG_RUNTIME_DIR when set, else /tmp.
std::string DefaultLockFolder();

}  // namespace orvel

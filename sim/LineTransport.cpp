/*
 * Carries the simulated bus's bytes over POSIX descriptors, either a pseudo-terminal pair or a
 * serial device. Both openers store a descriptor only once it is fully configured, so a failed
 * open returns null and the destructor has just the finished parts to undo. A pseudo-terminal can
 * go through a cycle: Vanish closes both ends, and Service, called with the current time, later
 * makes a new pair and repoints the symlink. A negative m_fd marks the vanished state that Read,
 * Write and Service test.
 */
#include "LineTransport.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvel::sim {
namespace {

// Reads errno, so it has to run before close or unlink, which may overwrite the cause.
std::string Reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool MakeRaw(int fd, bool setSpeed) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    if (setSpeed) {
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
    }
    // With both at zero, read returns at once with whatever has arrived, so zero bytes means an
    // idle line and not its end.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

LineTransport::~LineTransport() {
    CloseAll();
    if (!m_linkPath.empty())
        unlink(m_linkPath.c_str());
}

void LineTransport::CloseAll() {
    if (m_fd >= 0)
        close(m_fd);
    if (m_slaveFd >= 0)
        close(m_slaveFd);
    m_fd = m_slaveFd = -1;
}

bool LineTransport::CreatePty(std::string& error) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = Reason("openpty");
        return false;
    }
    if (!MakeRaw(slave, false) || !MakeRaw(master, false)) {
        error = Reason("raw mode");
        close(master);
        close(slave);
        return false;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    SetNonBlocking(master);
    // Members are set last: after a failure m_fd is still -1, and Service tries again on its next
    // call.
    m_fd = master;
    m_slaveFd = slave;
    m_path = name;
    return true;
}

bool LineTransport::UpdateLink(std::string& error) {
    if (m_linkPath.empty())
        return true;
    // Replace the link in one step, so a client never finds it missing or half-made.
    const std::string temporary = m_linkPath + ".new";
    // A leftover from an interrupted run would make symlink fail, since it does not overwrite.
    unlink(temporary.c_str());
    if (symlink(m_path.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), m_linkPath.c_str()) != 0) {
        error = Reason("symlink " + m_linkPath);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<LineTransport> LineTransport::OpenPty(const std::string& linkPath,
                                                      std::string& error) {
    std::unique_ptr<LineTransport> line(new LineTransport());
    line->m_pty = true;
    if (!line->CreatePty(error))
        return nullptr;
    if (!linkPath.empty()) {
        // Never replace something that is not a symlink of ours (a file, a device).
        struct stat st {};
        // lstat examines the link itself, so one left dangling by an earlier run is still
        // recognised and replaced.
        if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            error = linkPath + " exists and is not a symlink";
            return nullptr;
        }
        line->m_linkPath = linkPath;
        if (!line->UpdateLink(error)) {
            // The destructor unlinks m_linkPath, so a path that was not taken over must be
            // forgotten first.
            line->m_linkPath.clear();
            return nullptr;
        }
    }
    return line;
}

std::unique_ptr<LineTransport> LineTransport::OpenSerial(const std::string& device,
                                                         std::string& error) {
    std::unique_ptr<LineTransport> line(new LineTransport());
    // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK also keeps
    // open from waiting for a carrier.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = Reason("open " + device);
        return nullptr;
    }
    if (!MakeRaw(fd, true)) {
        error = Reason("configure " + device);
        close(fd);
        return nullptr;
    }
    line->m_fd = fd;
    line->m_path = device;
    return line;
}

size_t LineTransport::Read(uint8_t* buffer, size_t size) {
    if (m_fd < 0)
        return 0;
    const ssize_t n = read(m_fd, buffer, size);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void LineTransport::Write(const uint8_t* bytes, size_t count) {
    if (m_fd < 0)
        return;
    // The line may take only part: if 4 of 10 bytes go, the next round offers the other 6.
    while (count > 0) {
        const ssize_t n = write(m_fd, bytes, count);
        if (n <= 0)
            return;  // full or gone: the bytes are lost, as on a line nobody hears
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

bool LineTransport::Vanish(uint64_t reopenAtUs) {
    if (!m_pty)
        return false;
    CloseAll();
    if (!m_linkPath.empty())
        unlink(m_linkPath.c_str());
    m_reopenAtUs = reopenAtUs;
    return true;
}

bool LineTransport::Service(uint64_t nowUs, std::string& error) {
    if (m_fd >= 0 || !m_pty || nowUs < m_reopenAtUs)
        return false;
    return CreatePty(error) && UpdateLink(error);
}

}  // namespace orvel::sim

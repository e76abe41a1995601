#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

#include "BusLine.h"
#include "SerialLine.h"

namespace orvel {
namespace {

speed_t SpeedFor(uint32_t baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
    }
}

}  // namespace

int TermiosLine::Open(const std::string& path) {
    Close(0);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (!::isatty(fd)) {
        ::close(fd);
        return ENOTTY;
    }
    // Nobody else may open the line while the driver has it (root is not stopped by this).
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}

int TermiosLine::Configure() {
    if (m_fd < 0)
        return EBADF;
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return errno;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = SpeedFor(kBusBaudRate);
    if (speed == B0)
        return EINVAL;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return errno;
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return errno;
    ::tcflush(m_fd, TCIOFLUSH);
    return 0;
}

long TermiosLine::Write(const uint8_t* bytes, size_t count) {
    if (m_fd < 0)
        return -EBADF;
    for (;;) {
        const ssize_t n = ::write(m_fd, bytes, count);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -errno;
    }
}

long TermiosLine::Read(uint8_t* bytes, size_t capacity) {
    if (m_fd < 0)
        return -EBADF;
    for (;;) {
        const ssize_t n = ::read(m_fd, bytes, capacity);
        // 0 is "nothing" with VMIN 0 (the setting the line may have before it is configured)
        // and "hung up" otherwise; the caller tells the two apart by what poll reported.
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -errno;
    }
}

void TermiosLine::Close(uint32_t drainMs) {
    if (m_fd < 0)
        return;
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(drainMs);
    int queued = 0;
    while (::ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0 && steady_clock::now() < until) {
        ::poll(nullptr, 0, 1);
    }
    // Whatever did not leave in time is dropped, so close never waits on a stuck device.
    // Only then: on a pseudo-terminal a flush would also discard what the other side has
    // not read yet.
    if (queued > 0)
        ::tcflush(m_fd, TCOFLUSH);
    // The exclusive mark belongs to the terminal, not to this descriptor: while anybody else
    // keeps the line open (the simulator keeps its side of a pseudo-terminal) it would outlive
    // this close and refuse every later open but root's, the program's port probe included.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace orvel

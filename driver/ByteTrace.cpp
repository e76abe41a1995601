/*
 * Writes a time-stamped hex line per burst to a descriptor that the object owns and that was
 * opened for appending. Bytes and Timeout do nothing until Open has succeeded, then hand their
 * text to WriteLine, which adds the stamp and issues a single write. Nothing is buffered between
 * calls.
 */
#include "ByteTrace.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace orvel {

ByteTrace::~ByteTrace() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ByteTrace::Open(const std::string& path, std::error_code& error) {
    // The daemon may run as root: a link planted where the trace goes must not redirect it.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    // The old trace is closed only after the new one opened, so a failed Open leaves the current
    // trace running.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    error.clear();
    return true;
}

std::string ByteTrace::FormatBytes(Direction direction, const uint8_t* bytes, size_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = direction == Direction::Transmit ? "TX " : "RX ";
    // Three for the direction and its space, three per byte: 24 C0 F4 gives 12 characters, "TX  24
    // C0 F4".
    text.reserve(3 + count * 3);
    for (size_t i = 0; i < count; ++i) {
        text += ' ';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

void ByteTrace::Bytes(Direction direction, const uint8_t* bytes, size_t count) {
    if (m_fd < 0 || count == 0)
        return;
    WriteLine(FormatBytes(direction, bytes, count));
}

void ByteTrace::Timeout() {
    if (m_fd < 0)
        return;
    WriteLine("--  timeout");
}

void ByteTrace::WriteLine(const std::string& body) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Only the part below a second: 5250 ms since the epoch prints as .250.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d  ", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    const std::string line = stamp + body + "\n";
    // A trace that cannot be written must not disturb the bus: the line is simply lost.
    ssize_t ignored = ::write(m_fd, line.data(), line.size());
    (void)ignored;
}

}  // namespace orvel

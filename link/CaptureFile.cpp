/*
 * Turns bus frames into the text lines of a capture and back, and records them to disk line by
 * line. On the way in, ReadCaptureFile loads the text under a size limit, ParseCapture walks its
 * lines and ParseLine checks them one by one; the caller's list is replaced only when the whole
 * text has passed. On the way out, FormatCaptureLine serves both the whole-file writer and
 * CaptureRecorder, whose Open, Append and Close share one file descriptor. Failures return false
 * with a reason, to which the outer layers add the line number and the path.
 */
#include "CaptureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "LinkPacket.h"
#include "WholeFile.h"

namespace orvel {

namespace {

constexpr size_t kMaxTimeDigits = 9;  // up to 999 999 999 s: no overflow in microseconds
constexpr size_t kMaxDecimals = 6;
constexpr size_t kMaxLineLength = 200;

// Splits on runs of whitespace, so the double spaces that FormatCaptureLine writes give no empty
// fields.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

// Works on digits instead of floating point, so nothing is rounded. "5" is accepted, "5." and ".5"
// are not, and timeUs is written only on success.
bool ParseTime(const std::string& text, uint64_t& timeUs) {
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string decimals = dot == std::string::npos ? "" : text.substr(dot + 1);
    auto digits = [](const std::string& s) {
        return s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (whole.empty() || whole.size() > kMaxTimeDigits || !digits(whole) || !digits(decimals) ||
        (dot != std::string::npos && (decimals.empty() || decimals.size() > kMaxDecimals))) {
        return false;
    }
    uint64_t seconds = 0;
    for (char c : whole)
        seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
    uint64_t fraction = 0;
    // Pads the decimals on the right to six places: "25" grows to 250000, so 1.25 becomes 1250000
    // microseconds.
    for (size_t i = 0; i < kMaxDecimals; ++i) {
        fraction =
            fraction * 10 + (i < decimals.size() ? static_cast<uint64_t>(decimals[i] - '0') : 0);
    }
    timeUs = seconds * 1000000 + fraction;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Makes file text fit for a message: at most 20 characters, with control bytes and bytes outside
// ASCII shown as '?'.
std::string Quoted(const std::string& text) {
    std::string shown;
    for (char c : text.substr(0, 20))
        shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return "\"" + shown + (text.size() > 20 ? "...\"" : "\"");
}

// One frame line; false with the reason (without the line number).
bool ParseLine(const std::string& line, CaptureFrame& frame, std::string& reason) {
    if (line.size() > kMaxLineLength) {
        reason = "the line is too long for a frame";
        return false;
    }
    const std::vector<std::string> fields = SplitFields(line);
    // Four fields mean at least one byte field, which the read of bytes[0] further down relies on.
    if (fields.size() < 4) {
        reason = "expected a time, a direction, the frame's bytes and a checksum flag";
        return false;
    }
    if (!ParseTime(fields[0], frame.timeUs)) {
        reason = "bad time " + Quoted(fields[0]) + " (seconds, e.g. 1.250)";
        return false;
    }
    if (fields[1] == "RX") {
        frame.direction = CaptureDirection::Received;
    } else if (fields[1] == "TX") {
        frame.direction = CaptureDirection::Sent;
    } else {
        reason = "the direction must be RX or TX, not " + Quoted(fields[1]);
        return false;
    }
    frame.bytes.clear();
    // Stops before the last field, which is the flag. A byte needs exactly two digits: "4" and
    // "044" are both refused.
    for (size_t i = 2; i + 1 < fields.size(); ++i) {
        const std::string& hex = fields[i];
        const int high = hex.size() == 2 ? HexDigit(hex[0]) : -1;
        const int low = hex.size() == 2 ? HexDigit(hex[1]) : -1;
        if (high < 0 || low < 0) {
            reason = Quoted(hex) + " is not a hexadecimal byte";
            return false;
        }
        frame.bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    const uint8_t header = frame.bytes[0];
    // The low four bits must be 4, as SetData writes them; the high four carry the data length, so
    // 0x44 means 4 data bytes in a frame of 8.
    if ((header & 0x0F) != 4) {
        reason = "the first byte " + Quoted(fields[2]) + " is not a frame header";
        return false;
    }
    const size_t expected = CLinkPacket::FrameLengthFromHeader(header);
    if (frame.bytes.size() != expected) {
        reason = "the header announces " + std::to_string(expected) + " bytes, the line has " +
                 std::to_string(frame.bytes.size());
        return false;
    }
    const std::string& flag = fields.back();
    if (flag != "ok" && flag != "bad") {
        reason = "the checksum flag must be ok or bad, not " + Quoted(flag);
        return false;
    }
    frame.checksumOk = flag == "ok";
    // The flag is checked against the bytes, not believed. A frame with a wrong sum is still a
    // good line as long as it says bad.
    const bool sumRight =
        FrameChecksum(frame.bytes.data(), frame.bytes.size() - 1) == frame.bytes.back();
    if (sumRight != frame.checksumOk) {
        reason = frame.checksumOk ? "the checksum flag says ok but the checksum is wrong"
                                  : "the checksum flag says bad but the checksum is right";
        return false;
    }
    return true;
}

// Reads errno as it stands, so a caller that makes another system call first has to put the right
// value back, as Close does.
std::string SystemReason(const std::string& path) {
    return "cannot write " + path + ": " + std::strerror(errno);
}

}  // namespace

CaptureFrame MakeCaptureFrame(uint64_t timeUs, CaptureDirection direction, const uint8_t* bytes,
                              size_t count) {
    CaptureFrame frame;
    frame.timeUs = timeUs;
    frame.direction = direction;
    frame.bytes.assign(bytes, bytes + count);
    // Below two bytes there is nothing for a sum to cover, so the frame is marked bad. The count
    // test comes first, which keeps bytes[count - 1] from being read for a count of 0.
    frame.checksumOk = count >= 2 && FrameChecksum(bytes, count - 1) == bytes[count - 1];
    return frame;
}

// The time is cut, not rounded: 1250999 microseconds print as 1.250. Cutting cannot swap two
// times, so frames in order still pass the time check of ParseCapture.
std::string FormatCaptureLine(const CaptureFrame& frame) {
    char time[32];
    // Milliseconds: the resolution at which frames are taken from the driver.
    std::snprintf(time, sizeof time, "%llu.%03llu",
                  static_cast<unsigned long long>(frame.timeUs / 1000000),
                  static_cast<unsigned long long>(frame.timeUs % 1000000 / 1000));
    std::string line = time;
    line += frame.direction == CaptureDirection::Sent ? "  TX " : "  RX ";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (uint8_t byte : frame.bytes) {
        line += ' ';
        line += kHex[byte >> 4];
        line += kHex[byte & 0x0F];
    }
    line += frame.checksumOk ? "  ok" : "  bad";
    return line;
}

std::string FormatCapture(const std::vector<CaptureFrame>& frames) {
    std::string text = std::string(kCaptureHeader) + "\n";
    for (const CaptureFrame& frame : frames)
        text += FormatCaptureLine(frame) + "\n";
    return text;
}

// Collects into a local list and hands it over at the end, so an error on the last line leaves
// frames as the caller had it.
bool ParseCapture(const std::string& text, std::vector<CaptureFrame>& frames, std::string& reason) {
    std::vector<CaptureFrame> read;
    size_t number = 0;
    size_t start = 0;
    uint64_t previousUs = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts; start then lands past the text and ends the
        // loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1) {
            if (line != kCaptureHeader) {
                reason = "line 1: not a capture file (it must start with \"" +
                         std::string(kCaptureHeader) + "\")";
                return false;
            }
            continue;
        }
        // The blank test must come first: it rules out npos as the index in the second test.
        if (line.find_first_not_of(" \t") == std::string::npos ||
            line[line.find_first_not_of(" \t")] == '#') {
            continue;
        }
        CaptureFrame frame;
        std::string why;
        if (!ParseLine(line, frame, why)) {
            reason = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        if (frame.timeUs < previousUs) {
            reason = "line " + std::to_string(number) + ": the time goes back";
            return false;
        }
        previousUs = frame.timeUs;
        read.push_back(std::move(frame));
    }
    if (number == 0) {
        reason = "the file is empty (not a capture file)";
        return false;
    }
    frames = std::move(read);
    return true;
}

bool ReadCaptureFile(const std::string& path, std::vector<CaptureFrame>& frames,
                     std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    // The last block is usually short: read then reports failure although gcount has bytes to
    // take, hence the second test.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Checked after each block, so an oversized file costs at most one buffer beyond the limit
        // in memory.
        if (text.size() > kMaxCaptureFileSize) {
            reason = path + ": too large for a capture file (more than " +
                     std::to_string(kMaxCaptureFileSize >> 20) + " MiB)";
            return false;
        }
    }
    // End of file ends the loop too; bad() singles out a real read error.
    if (in.bad()) {
        reason = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!ParseCapture(text, frames, reason)) {
        reason = path + ": " + reason;
        return false;
    }
    return true;
}

CaptureRecorder::~CaptureRecorder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// May be called on a recorder that is already open: the old descriptor is closed and the count
// starts again at 0.
bool CaptureRecorder::Open(const std::string& path, std::string& reason) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_path = path;
    m_frames = 0;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        reason = SystemReason(path);
        return false;
    }
    return WriteLine(kCaptureHeader, reason);
}

bool CaptureRecorder::WriteLine(const std::string& text, std::string& reason) {
    if (m_fd < 0) {
        reason = "the capture file is not open";
        return false;
    }
    const std::string line = text + "\n";
    // One write for the whole line: what is in the file always ends with a complete line.
    for (;;) {
        const ssize_t n = ::write(m_fd, line.data(), line.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == static_cast<ssize_t>(line.size()))
            return true;
        // ftruncate does not move the file position, so it is set back as well; otherwise the next
        // line would leave a gap of zeros. A write at 100 that takes 30 bytes stops at 130, and
        // both length and position return to 100.
        if (n >= 0) {
            // A part of the line went in (disk full): take it out again.
            if (::ftruncate(m_fd, ::lseek(m_fd, 0, SEEK_CUR) - n) == 0)
                ::lseek(m_fd, -n, SEEK_CUR);
            // A short write sets no errno, so SystemReason is given one.
            errno = ENOSPC;
        }
        reason = SystemReason(m_path);
        return false;
    }
}

bool CaptureRecorder::Append(const CaptureFrame& frame, std::string& reason) {
    if (!WriteLine(FormatCaptureLine(frame), reason))
        return false;
    // Counts whole frame lines only; the header is not among them.
    ++m_frames;
    return true;
}

bool CaptureRecorder::Close(std::string& reason) {
    if (m_fd < 0)
        return true;
    const bool synced = ::fsync(m_fd) == 0;
    // close may overwrite errno, so the value from fsync is kept; it is the one reported when both
    // fail.
    const int syncError = errno;
    const bool closed = ::close(m_fd) == 0;
    // Cleared even when close failed, so the destructor does not close the same descriptor number
    // again.
    m_fd = -1;
    if (!synced || !closed) {
        errno = synced ? errno : syncError;
        reason = SystemReason(m_path);
        return false;
    }
    return true;
}

bool WriteCaptureFile(const std::string& path, const std::vector<CaptureFrame>& frames,
                      std::string& reason) {
    return WriteWholeFile(path, FormatCapture(frames), 0600, Placement::Replace, reason);
}

}  // namespace orvel

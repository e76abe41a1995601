#pragma once
// Optional hex trace of every byte in and out of the serial line, for a user to attach to a
// problem report:
//
//   HH:MM:SS.mmm  TX  24 C0 C1 3C 13 F4
//   HH:MM:SS.mmm  RX  54 C1 C0 3F 13 05 01 02 DF
//   HH:MM:SS.mmm  --  timeout
//
// One line per burst (what one write or one read moved). Lines are appended with one write
// each, so a trace is never torn by a crash in the middle of a line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace orvel {

class ByteTrace {
public:
    enum class Direction { Transmit, Receive };

    ByteTrace() = default;
    ~ByteTrace();
    ByteTrace(const ByteTrace&) = delete;
    ByteTrace& operator=(const ByteTrace&) = delete;

    // Opens (creating with mode 0600) the file for appending; a symbolic link is refused
    // (ELOOP). False with the reason.
    bool Open(const std::string& path, std::error_code& error);
    bool IsOpen() const { return m_fd >= 0; }

    void Bytes(Direction direction, const uint8_t* bytes, size_t count);
    void Timeout();

    // The text of one line without its time stamp, e.g. "TX  24 C0 F4".
    static std::string FormatBytes(Direction direction, const uint8_t* bytes, size_t count);

private:
    void WriteLine(const std::string& body);
    int m_fd = -1;
};

}  // namespace orvel

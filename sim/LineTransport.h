#pragma once
// The serial line the simulated bus is reached on: a pseudo-terminal (the program's driver
// opens its slave side, through a symlink when asked) or a real serial port.
//
// The pseudo-terminal keeps a slave descriptor open itself, so that the master never reads EIO
// when a client closes the line. Vanish() makes the device disappear for a while (a cable
// pulled from a USB port): both sides close, and a new pseudo-terminal appears later with the
// symlink pointing at it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvel::sim {

class LineTransport {
public:
    ~LineTransport();
    LineTransport(const LineTransport&) = delete;
    LineTransport& operator=(const LineTransport&) = delete;

    // A new pseudo-terminal in raw mode; linkPath (may be empty) becomes a symlink to its
    // slave. Null with a reason on failure.
    static std::unique_ptr<LineTransport> OpenPty(const std::string& linkPath, std::string& error);
    // A serial port at the bus rate, 8N1, raw.
    static std::unique_ptr<LineTransport> OpenSerial(const std::string& device, std::string& error);

    // Descriptor to poll for input; -1 while the device has vanished.
    int Fd() const { return m_fd; }
    // Slave path of the pseudo-terminal (the device path for a serial port).
    const std::string& Path() const { return m_path; }
    bool IsPty() const { return m_pty; }

    // Reads what is there (non-blocking); 0 when nothing. Errors are not fatal.
    size_t Read(uint8_t* buffer, size_t size);
    // Writes bytes; what the line cannot take now (nobody reads the other side) is dropped.
    void Write(const uint8_t* bytes, size_t count);

    // Pseudo-terminal only: closes the device now and brings a new one at reopenAtUs (see
    // Service). False when not a pseudo-terminal.
    bool Vanish(uint64_t reopenAtUs);
    // Reopens a vanished device when its time has come; true when it did (Path() is new).
    bool Service(uint64_t nowUs, std::string& error);
    bool Vanished() const { return m_fd < 0; }
    uint64_t ReopenAtUs() const { return m_reopenAtUs; }

private:
    LineTransport() = default;
    bool CreatePty(std::string& error);
    bool UpdateLink(std::string& error);
    void CloseAll();

    int m_fd = -1;
    int m_slaveFd = -1;  // kept open by us (pseudo-terminal)
    bool m_pty = false;
    std::string m_path;
    std::string m_linkPath;
    uint64_t m_reopenAtUs = 0;
};

}  // namespace orvel::sim

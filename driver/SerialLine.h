#pragma once
// The serial line under the driver: opened by path for exclusive use, set to the bus format,
// read and written without blocking. TermiosLine is the real one; tests plug in a fake.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvel {

class SerialLine {
public:
    virtual ~SerialLine() = default;
    // Opens the device at path for exclusive use. 0, or the errno of the failure (EBUSY when
    // another program holds it, ENOTTY when the path is not a terminal device).
    virtual int Open(const std::string& path) = 0;
    // Raw mode, 8 data bits, no parity, one stop bit, the bus rate. 0 or an errno.
    virtual int Configure() = 0;
    // Hands bytes to the device without blocking. Returns the count taken (0 when the device
    // takes nothing now) or -errno when the device failed.
    virtual long Write(const uint8_t* bytes, size_t count) = 0;
    // Reads what is waiting without blocking. Returns the count (> 0), 0 when nothing waits
    // (or, on a terminal that hung up, when poll reported the hang-up), or -errno when the
    // device failed.
    virtual long Read(uint8_t* bytes, size_t capacity) = 0;
    // Gives queued output up to drainMs to leave, discards the rest and closes. No-op when
    // closed.
    virtual void Close(uint32_t drainMs) = 0;
    virtual bool IsOpen() const = 0;
    // Descriptor to poll, -1 when closed.
    virtual int Fd() const = 0;
};

// The real serial line over termios. Refuses paths that are not terminals.
class TermiosLine final : public SerialLine {
public:
    ~TermiosLine() override { Close(0); }
    int Open(const std::string& path) override;
    int Configure() override;
    long Write(const uint8_t* bytes, size_t count) override;
    long Read(uint8_t* bytes, size_t capacity) override;
    void Close(uint32_t drainMs) override;
    bool IsOpen() const override { return m_fd >= 0; }
    int Fd() const override { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace orvel

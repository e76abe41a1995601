#pragma once
// The port driver's device as the program sees it: one call, IoControl(code, in, out), which
// either succeeds or fails with a system error (an errno value).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace orvel {

// Control codes of the port driver.
enum DriverCode : uint32_t {
    DRV_SEND_FRAME = 1,         // in: record (52) -> out: record with the status word
    DRV_SELECT_PORT = 2,        // in: 4 characters "COMn" -> out: 1 byte (8 bad name, 9 in use)
    DRV_CONFIGURE = 3,          // in: 1 byte (3) -> out: 1 byte
    DRV_CLOSE_PORT = 4,         //
    DRV_START = 5,              //
    DRV_READ_CAPTURED = 6,      // out: record (52)
    DRV_ORVEL_MODE_ON = 7,      //
    DRV_ORVEL_MODE_OFF = 8,     //
    DRV_READ_REPLY = 9,         // out: record (52)
    DRV_READ_TICKS = 10,        // out: 4 bytes, little-endian tick counter (1 ms)
    DRV_KEEP_ALIVE = 11,        // out: 4 bytes
    DRV_ABANDON = 13,           //
    DRV_READ_LINK_STATUS = 14,  // out: 4 bytes
    DRV_AFTER_LINK_STATUS = 15  // out: 4 bytes
};

// Answers of DRV_SELECT_PORT in its output byte.
inline constexpr uint8_t SELECT_OK = 0;
inline constexpr uint8_t SELECT_BAD_NAME = 8;
inline constexpr uint8_t SELECT_IN_USE = 9;

struct IoResult {
    bool ok = false;
    uint32_t systemError = 0;  // errno value when !ok
    size_t outLength = 0;      // bytes written to out
};

class PortDevice {
public:
    virtual ~PortDevice() = default;
    // Must be callable from two threads at once (the owner and the keep-alive worker).
    virtual IoResult IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                               size_t outLength) = 0;
};

// Opens "the device". Returns null and sets error (an errno value) on failure.
using DeviceOpener = std::function<std::unique_ptr<PortDevice>(std::error_code& error)>;

// Probes a COM port by opening its device path read/write and closing it again.
// Returns true when the port exists and could be opened.
using PortProbe = std::function<bool(const std::string& portName)>;

}  // namespace orvel

#pragma once
// Client side of the port driver's socket: the device that CDriverChannel opens.

#include <mutex>
#include <string>

#include "PortDevice.h"

namespace orvel {

class PortMap;

class SocketPortDevice final : public PortDevice {
public:
    // Connects to the driver's socket and reads its greeting. Null with error on failure:
    // ENOENT/ECONNREFUSED when no driver runs, EBUSY when another client holds the device,
    // EACCES when the driver refused this user.
    static std::unique_ptr<SocketPortDevice> Connect(const std::string& path,
                                                     std::error_code& error);
    ~SocketPortDevice() override;

    IoResult IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength) override;

private:
    explicit SocketPortDevice(int fd) : m_fd(fd) {}
    bool WriteAll(const uint8_t* data, size_t size, int& err);
    bool ReadAll(uint8_t* data, size_t size, int& err);

    std::mutex m_mutex;
    int m_fd;
};

// Opener for CDriverChannel: connects to the socket at path on every call.
DeviceOpener SocketDeviceOpener(std::string path);

// Port probe over the port map: opens the mapped device path for reading and writing.
PortProbe PathPortProbe(const PortMap& map);

}  // namespace orvel

/*
 * Carries each IoControl call over a Unix stream socket as one request and one response. A request
 * is three 32-bit words (code, input length, output size) followed by the input; a response is
 * three words (ok, system error, length) followed by its payload. Connect must first get through
 * the greeting before a device is handed out. A mutex keeps exchanges whole, and a broken exchange
 * closes the socket for good, after which calls return ENOTCONN. The two factory functions at the
 * end wrap this device and the port map as callables.
 */
#include "SocketPortDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "DriverSocketProtocol.h"
#include "Settings.h"

namespace orvel {

using namespace driverproto;

std::unique_ptr<SocketPortDevice> SocketPortDevice::Connect(const std::string& path,
                                                            std::error_code& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is >= because the terminating zero must fit too: with a 108-byte sun_path,
    // 107 characters pass and 108 are refused.
    if (path.size() >= sizeof address.sun_path) {
        error = std::error_code(ENAMETOOLONG, std::generic_category());
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved before close, which may overwrite it.
        error = std::error_code(errno, std::generic_category());
        ::close(fd);
        return nullptr;
    }
    // From here the device owns the descriptor, so each early return below closes it through the
    // destructor.
    std::unique_ptr<SocketPortDevice> device(new SocketPortDevice(fd));
    uint8_t greeting[kGreetingSize];
    int err = 0;
    if (!device->ReadAll(greeting, sizeof greeting, err)) {
        error = std::error_code(err != 0 ? err : ECONNRESET, std::generic_category());
        return nullptr;
    }
    if (std::memcmp(greeting, kMagic, 4) != 0) {
        error = std::error_code(EPROTO, std::generic_category());
        return nullptr;
    }
    // The second greeting word is an errno value from the driver, with zero meaning that the
    // device was granted.
    if (const uint32_t status = GetU32(greeting + 4); status != 0) {
        error = std::error_code(static_cast<int>(status), std::generic_category());
        return nullptr;
    }
    error.clear();
    return device;
}

SocketPortDevice::~SocketPortDevice() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SocketPortDevice::WriteAll(const uint8_t* data, size_t size, int& err) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that would
        // end the process. send may take only part of the data, hence the loop.
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SocketPortDevice::ReadAll(uint8_t* data, size_t size, int& err) {
    while (size > 0) {
        const ssize_t n = ::recv(m_fd, data, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        // Zero from recv means the peer closed the stream. It sets no errno, so a code is supplied
        // here.
        if (n == 0) {
            err = ECONNRESET;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

IoResult SocketPortDevice::IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                                     size_t outLength) {
    IoResult result;
    // Both lengths are checked before the lock and before any byte is sent, so a refused call
    // leaves the connection usable. The input check also guards the fixed request buffer below.
    if (inLength > kMaxPayload || outLength > kMaxPayload) {
        result.systemError = EINVAL;
        return result;
    }
    // Held until the response is complete. Responses are matched to requests only by their order
    // on the stream, so a second thread must not write or read in between.
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        result.systemError = ENOTCONN;
        return result;
    }
    uint8_t request[kRequestHeaderSize + kMaxPayload];
    PutU32(request, code);
    PutU32(request + 4, static_cast<uint32_t>(inLength));
    PutU32(request + 8, static_cast<uint32_t>(outLength));
    if (inLength > 0)
        std::memcpy(request + kRequestHeaderSize, in, inLength);
    int err = 0;
    uint8_t header[kResponseHeaderSize];
    if (!WriteAll(request, kRequestHeaderSize + inLength, err) ||
        !ReadAll(header, sizeof header, err)) {
        // The driver went away: every later call fails the same way.
        ::close(m_fd);
        m_fd = -1;
        result.systemError = static_cast<uint32_t>(err);
        return result;
    }
    const uint32_t ok = GetU32(header);
    const uint32_t systemError = GetU32(header + 4);
    const uint32_t length = GetU32(header + 8);
    uint8_t payload[kMaxPayload];
    // The length is tested before reading into the fixed buffer. If it is too large, err is still
    // 0 and EPROTO is reported. The socket is dropped because unread payload bytes would be taken
    // for the next response header.
    if (length > kMaxPayload || !ReadAll(payload, length, err)) {
        ::close(m_fd);
        m_fd = -1;
        result.systemError = static_cast<uint32_t>(err != 0 ? err : EPROTO);
        return result;
    }
    // The whole payload has already been read, so a small caller buffer doesn't misalign the
    // stream: 52 bytes received for a 4-byte buffer copy 4 and report outLength 4.
    const size_t copied = length < outLength ? length : outLength;
    if (copied > 0)
        std::memcpy(out, payload, copied);
    result.ok = ok != 0;
    result.systemError = systemError;
    result.outLength = copied;
    return result;
}

// The closure owns its copy of the path, and each call makes a new connection.
DeviceOpener SocketDeviceOpener(std::string path) {
    return [path = std::move(path)](std::error_code& error) -> std::unique_ptr<PortDevice> {
        return SocketPortDevice::Connect(path, error);
    };
}

// The map is captured by value, so the probe doesn't depend on the caller's map staying alive.
PortProbe PathPortProbe(const PortMap& map) {
    return [map](const std::string& portName) {
        const auto path = map.PathFor(portName);
        if (!path)
            return false;
        // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
        // from becoming the controlling terminal.
        const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    };
}

}  // namespace orvel

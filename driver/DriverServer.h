#pragma once
// DriverServer: the event loop of the port driver. One thread, one poll(2) over the listening
// socket, the one client, the serial line, the stop descriptor and the core's timers.
//
// Socket rules: the socket file is created with mode 0660; every peer is checked against the
// PeerPolicy; a refused peer gets EACCES in its greeting, a second client EBUSY, and both are
// closed at once. A malformed or oversized request, or one that is not complete 5 s after its
// first byte, closes that connection; the daemon goes on.

#include <sys/types.h>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "DriverCore.h"
#include "DriverSocketProtocol.h"
#include "PeerPolicy.h"

namespace orvel {

class DriverServer {
public:
    static constexpr uint64_t kRequestTimeoutMs = 5000;

    // clock must run on the steady clock (SystemClock): the loop sleeps until its deadlines.
    // log receives one line per refused peer and per dropped connection. requestTimeoutMs:
    // how long a request may take from its first byte to its last.
    DriverServer(DriverCore& core, Clock& clock, PeerPolicy policy, std::FILE* log = stderr,
                 uint64_t requestTimeoutMs = kRequestTimeoutMs);
    ~DriverServer();
    DriverServer(const DriverServer&) = delete;
    DriverServer& operator=(const DriverServer&) = delete;

    // Creates the socket at path. A stale socket file (nobody listening) is replaced; a live
    // one or any other kind of file is left alone and refused. False with a reason.
    bool Listen(const std::string& path, std::string& error);
    // Serves until stopFd becomes readable. The client is let go (orvel mode off, port
    // released) and the socket file removed before it returns.
    void Run(int stopFd);

private:
    void Accept();
    void Refuse(int fd, uint32_t status);
    void ReadClient();
    void ServeRequests();
    void FlushClient();
    void DropClient(const char* reason);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    DriverCore& m_core;
    Clock& m_clock;
    PeerPolicy m_policy;
    std::FILE* m_log;
    uint64_t m_requestTimeoutMs;

    std::string m_path;
    int m_listenFd = -1;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;

    int m_clientFd = -1;
    driverproto::RequestParser m_parser;
    std::deque<driverproto::Request> m_requests;
    bool m_deferred = false;  // the front request waits (tick or reply)
    uint64_t m_retryAtMs = 0;
    uint64_t m_partialSinceMs = 0;
    bool m_partial = false;
    std::vector<uint8_t> m_out;
};

}  // namespace orvel

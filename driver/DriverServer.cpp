/*
 * Runs a single-threaded loop that passes requests from one Unix-socket client to a DriverCore and
 * sends the answers back. Received bytes go through the parser into m_requests, are answered from
 * the front of that queue, and leave through m_out as fast as the socket takes them. Listen must
 * succeed before Run, because Run polls and accepts on the descriptor that Listen stores.
 * DropClient closes the served client and resets all state kept for it, so later steps of a pass
 * test m_clientFd before they touch the client.
 */
#include "DriverServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>

namespace orvel {

using namespace driverproto;

namespace {

constexpr size_t kReadChunk = 4096;
// Responses waiting for a client that does not read them; past this the loop stops taking
// requests until they are gone.
constexpr size_t kOutputHighWater = 4096;

// Fails for a path that does not fit together with its terminating zero byte. With the 108-byte
// sun_path of Linux, 107 characters are the longest path accepted.
bool MakeAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Someone answers on the socket at path.
bool SomeoneListens(const sockaddr_un& address) {
    // Only a connection attempt tells a live socket from a file left behind: the file outlives its
    // server, and connecting to it then fails. The probe connection is closed at once without
    // sending anything.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool live =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return live;
}

std::string Reason(int error) {
    return std::strerror(error);
}

}  // namespace

DriverServer::DriverServer(DriverCore& core, Clock& clock, PeerPolicy policy, std::FILE* log,
                           uint64_t requestTimeoutMs)
    : m_core(core),
      m_clock(clock),
      m_policy(policy),
      m_log(log),
      m_requestTimeoutMs(requestTimeoutMs) {}

// Lets the client go first, so the core hears of the disconnect while it can still be called. The
// core is held by reference and must outlive this object.
DriverServer::~DriverServer() {
    if (m_clientFd >= 0)
        DropClient(nullptr);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        // Remove the socket file only while it is still the one this server made.
        struct stat now {};
        // Another server may have replaced the file at this path since Listen. Device and inode
        // together identify the file, so a successor's socket stays in place.
        if (::lstat(m_path.c_str(), &now) == 0 && now.st_dev == m_socketDevice &&
            now.st_ino == m_socketInode) {
            ::unlink(m_path.c_str());
        }
    }
}

// Writes one prefixed line and flushes it, so that it shows up at once even when the log is a
// buffered file. A null log turns logging off.
void DriverServer::Log(const char* format, ...) {
    if (!m_log)
        return;
    std::va_list args;
    va_start(args, format);
    std::fputs("lorvand: ", m_log);
    std::vfprintf(m_log, format, args);
    std::fputc('\n', m_log);
    std::fflush(m_log);
    va_end(args);
}

bool DriverServer::Listen(const std::string& path, std::string& error) {
    sockaddr_un address{};
    if (!MakeAddress(path, address)) {
        error = "socket path \"" + path + "\" is empty or too long";
        return false;
    }
    struct stat existing {};
    // lstat does not follow symbolic links, so a link at this path counts as something other than
    // a socket and is refused, even if it points to one.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error = path + " exists and is not a socket; not replacing it";
            return false;
        }
        if (SomeoneListens(address)) {
            error = "another driver is already listening on " + path;
            return false;
        }
        if (::unlink(path.c_str()) != 0) {
            error = "cannot remove the stale socket " + path + ": " + Reason(errno);
            return false;
        }
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = "socket: " + Reason(errno);
        return false;
    }
    // The file is born with mode 0660: no moment in which anybody else could connect.
    const mode_t previous = ::umask(0117);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Saved at once, since the calls between here and the message may change errno.
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        ::close(fd);
        error = "cannot create the socket " + path + ": " + Reason(bindError);
        return false;
    }
    // This happens before listen, so nobody can connect until the group is set. The owner is left
    // as it is by passing -1. A failure is only logged: the server still starts for those who can
    // open the file without the group.
    if (m_policy.AllowedGroup()) {
        // Members of the allowed group need write access to the socket file to connect.
        if (::chown(path.c_str(), static_cast<uid_t>(-1),
                    static_cast<gid_t>(*m_policy.AllowedGroup())) != 0) {
            Log("cannot give %s to group %u: %s", path.c_str(), *m_policy.AllowedGroup(),
                Reason(errno).c_str());
        }
    }
    if (::listen(fd, 8) != 0) {
        error = "listen: " + Reason(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    // Remembers which file was made, for the comparison in the destructor. m_listenFd is set only
    // on this success path, so after a failed Listen the destructor leaves the path alone.
    struct stat made {};
    ::lstat(path.c_str(), &made);
    m_socketDevice = made.st_dev;
    m_socketInode = made.st_ino;
    m_listenFd = fd;
    m_path = path;
    return true;
}

void DriverServer::Run(int stopFd) {
    using namespace std::chrono;
    // Each pass rebuilds the poll set from the current state, waits, then handles the line, the
    // core's timers, the client's input and new connections in that order. Serving and flushing
    // come last, so they see whatever those steps changed.
    for (;;) {
        pollfd fds[4];
        nfds_t count = 0;
        fds[count++] = {stopFd, POLLIN, 0};
        fds[count++] = {m_listenFd, POLLIN, 0};
        int clientIndex = -1;
        if (m_clientFd >= 0) {
            short events = 0;
            // While requests are queued no more input is taken, which leaves further bytes in the
            // socket and slows the client down. A hang-up is still noticed, because poll reports
            // POLLHUP without being asked.
            if (m_requests.empty())
                events |= POLLIN;
            if (!m_out.empty())
                events |= POLLOUT;
            clientIndex = static_cast<int>(count);
            fds[count++] = {m_clientFd, events, 0};
        }
        int lineIndex = -1;
        if (m_core.LineFd() >= 0) {
            short events = POLLIN;
            if (m_core.WantsWrite())
                events |= POLLOUT;
            lineIndex = static_cast<int>(count);
            fds[count++] = {m_core.LineFd(), events, 0};
        }

        // The earliest of the core's timer, the retry of a waiting request and the end of an
        // incomplete request's time. UINT64_MAX stands for no deadline, and then ppoll waits
        // without limit.
        uint64_t deadline = m_core.NextTimerMs();
        if (m_deferred)
            deadline = std::min(deadline, m_retryAtMs);
        if (m_partial)
            deadline = std::min(deadline, m_partialSinceMs + m_requestTimeoutMs + 1);
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (deadline != UINT64_MAX) {
            // Sleep to the exact millisecond boundary, so a tick read answers as the tick moves.
            const auto due = steady_clock::time_point(milliseconds(deadline));
            // A deadline already past gives zero, so ppoll only looks and returns. A negative time
            // would be rejected as invalid.
            const auto left = std::max(due - steady_clock::now(), steady_clock::duration::zero());
            const auto ns = duration_cast<nanoseconds>(left).count();
            // Splits the wait into whole seconds and the rest: 1500000000 ns becomes 1 s and
            // 500000000 ns.
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            timeoutPointer = &timeout;
        }
        // A signal does not end the loop. The pass goes on with all revents zero, so just the
        // timers and the waiting work are looked at.
        if (::ppoll(fds, count, timeoutPointer, nullptr) < 0 && errno != EINTR) {
            Log("poll: %s", Reason(errno).c_str());
            break;
        }
        // Any event on the stop descriptor ends the loop, including a hang-up or an error on it.
        if (fds[0].revents != 0)
            break;

        if (lineIndex >= 0 && fds[lineIndex].revents != 0) {
            const short revents = fds[lineIndex].revents;
            if (revents & POLLOUT)
                m_core.OnLineWritable();
            if (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
                m_core.OnLineReadable((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
            }
        }
        m_core.OnTimer();
        if (clientIndex >= 0 && m_clientFd >= 0) {
            const short revents = fds[clientIndex].revents;
            // A hang-up goes before input: requests still unread from a client that has gone are
            // not fetched, as nobody would receive the answers.
            if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
                DropClient(nullptr);
            } else if (revents & POLLIN) {
                ReadClient();
            }
        }
        if (fds[1].revents & POLLIN)
            Accept();
        // Called on every pass, whatever woke the loop, so a waiting request is tried again after
        // line traffic as well as at its retry time.
        ServeRequests();
        FlushClient();
        if (m_clientFd >= 0 && m_partial &&
            m_clock.NowMs() > m_partialSinceMs + m_requestTimeoutMs) {
            DropClient("request not completed in time");
        }
    }
    if (m_clientFd >= 0)
        DropClient(nullptr);
}

// Takes over fd and closes it. The greeting is sent without blocking and its result is ignored, so
// a refused peer cannot hold up the loop.
void DriverServer::Refuse(int fd, uint32_t status) {
    uint8_t greeting[kGreetingSize];
    std::memcpy(greeting, kMagic, 4);
    PutU32(greeting + 4, status);
    ssize_t ignored = ::send(fd, greeting, sizeof greeting, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    ::close(fd);
}

void DriverServer::Accept() {
    // Takes connections until none is left. The listening socket is non-blocking, so the last
    // accept4 fails with EAGAIN instead of stopping the loop.
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                Log("accept: %s", Reason(errno).c_str());
            return;
        }
        PeerCredentials peer;
        int error = 0;
        if (!ReadPeerCredentials(fd, peer, error)) {
            Log("refused a peer whose credentials are unknown: %s", Reason(error).c_str());
            Refuse(fd, EACCES);
            continue;
        }
        if (!m_policy.Allows(peer)) {
            Log("refused peer uid %u gid %u pid %d: not allowed to use the driver", peer.uid,
                peer.gid, peer.pid);
            Refuse(fd, EACCES);
            continue;
        }
        // A client that closes and connects again at once (the program's port scan does)
        // must find the device free: its hang-up happened before this connect.
        if (m_clientFd >= 0) {
            pollfd current{m_clientFd, POLLIN, 0};
            if (::poll(&current, 1, 0) > 0 && (current.revents & (POLLHUP | POLLERR))) {
                DropClient(nullptr);
            }
        }
        if (m_clientFd >= 0) {
            Log("refused peer uid %u pid %d: the device is in use", peer.uid, peer.pid);
            Refuse(fd, EBUSY);
            continue;
        }
        m_clientFd = fd;
        // The same greeting layout that Refuse sends, with four zero bytes as the status. It is
        // queued before any response can be, so it reaches the client first.
        m_out.insert(m_out.end(), kMagic, kMagic + 4);
        m_out.insert(m_out.end(), 4, 0);
        m_core.OnClientConnected();
    }
}

void DriverServer::ReadClient() {
    uint8_t buffer[kReadChunk];
    // Reads at most one chunk per pass. Bytes left over make the next poll report POLLIN again
    // once the queue is empty.
    const ssize_t n = ::recv(m_clientFd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) {
        DropClient(nullptr);
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            DropClient(nullptr);
        return;
    }
    if (!m_parser.Feed(buffer, static_cast<size_t>(n))) {
        DropClient("malformed request");
        return;
    }
    while (auto request = m_parser.Next())
        m_requests.push_back(std::move(*request));
    // Requests taken from the parser before the bad one are discarded too, because DropClient
    // clears the queue.
    if (m_parser.Bad()) {
        DropClient("malformed request");
        return;
    }
    // Leftover bytes are the start of an incomplete request. The time is noted only when m_partial
    // turns true, so bytes trickling in do not push the limit back.
    if (m_parser.Buffered() == 0) {
        m_partial = false;
    } else if (!m_partial) {
        m_partial = true;
        m_partialSinceMs = m_clock.NowMs();
    }
}

void DriverServer::ServeRequests() {
    // The limit is checked before a request, not after it, so the last response may take m_out
    // past kOutputHighWater. The rest of the queue waits until FlushClient has made room.
    while (m_clientFd >= 0 && !m_requests.empty() && m_out.size() < kOutputHighWater) {
        const Request& request = m_requests.front();
        // A request may wait on its first try and until the retry time the core named. From that
        // millisecond on the core is told that waiting is over.
        const bool mayWait = !m_deferred || m_clock.NowMs() < m_retryAtMs;
        const DriverOutcome outcome = m_core.Handle(
            request.code, request.input.data(), request.input.size(), request.outLength, mayWait);
        if (!outcome.answered) {
            // The request stays at the front and blocks those behind it, which keeps responses in
            // the order of the requests. Run uses m_retryAtMs as a deadline.
            m_deferred = true;
            m_retryAtMs = outcome.retryAtMs;
            return;
        }
        m_deferred = false;
        const DriverReply& reply = outcome.reply;
        // Three 32-bit values at offsets 0, 4 and 8: success flag, system error and output length.
        // Just outputLength bytes of the reply's output follow.
        uint8_t header[kResponseHeaderSize];
        PutU32(header, reply.ok ? 1 : 0);
        PutU32(header + 4, reply.systemError);
        PutU32(header + 8, static_cast<uint32_t>(reply.outputLength));
        m_out.insert(m_out.end(), header, header + sizeof header);
        m_out.insert(m_out.end(), reply.output.begin(),
                     reply.output.begin() + static_cast<ptrdiff_t>(reply.outputLength));
        // Removed only now, since request refers to the front element and Handle reads its input.
        m_requests.pop_front();
    }
}

void DriverServer::FlushClient() {
    while (m_clientFd >= 0 && !m_out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would by default end the process.
        const ssize_t n =
            ::send(m_clientFd, m_out.data(), m_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                DropClient(nullptr);
            // When the socket is full the unsent bytes stay in m_out, and Run asks for POLLOUT as
            // long as there are any.
            return;
        }
        // send may take only part of the data, so exactly the accepted bytes are removed.
        m_out.erase(m_out.begin(), m_out.begin() + n);
    }
}

// A null reason closes without a log line, as for an ordinary hang-up. Calling it with no client
// does nothing.
void DriverServer::DropClient(const char* reason) {
    if (m_clientFd < 0)
        return;
    if (reason)
        Log("closed the client connection: %s", reason);
    ::close(m_clientFd);
    m_clientFd = -1;
    m_core.OnClientDisconnected();
    // Half a request, queued requests or unsent output of this client must not reach the next one,
    // so everything is reset here.
    m_parser = RequestParser();
    m_requests.clear();
    m_deferred = false;
    m_partial = false;
    m_out.clear();
}

}  // namespace orvel

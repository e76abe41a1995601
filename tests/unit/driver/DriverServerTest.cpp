/*
 * Runs DriverServer in a thread, on a Unix socket in a private folder and with a pseudo terminal
 * as the serial line. Clients connect through SocketPortDevice, or through a raw socket where the
 * exact bytes matter. Start builds the parts and listens before the thread begins; Stop writes to
 * the pipe that the loop watches and joins the thread, and LogText stops the loop before it reads
 * the log. PeerPolicy is also tested directly, without a server.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "DriverCore.h"
#include "DriverServer.h"
#include "DriverSocketProtocol.h"
#include "SerialLine.h"
#include "SocketPortDevice.h"

namespace orvel {
namespace {

using namespace driverproto;
using Clock = std::chrono::steady_clock;

// A private folder for the socket, removed with everything in it.
struct TempFolder {
    // Empty when the folder could not be made; the destructor then removes nothing, and the
    // fixture's Start fails on it.
    std::string path;
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/lorvand-test-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable string, which
        // afterwards holds the real path.
        path = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TempFolder() {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};

// Returns a connected descriptor that the caller must close, or -1. Being connected does not mean
// being admitted; that is what the greeting tells.
int ConnectRaw(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the greeting; returns its status, or -1 when the connection closed first.
long ReadGreeting(int fd) {
    uint8_t greeting[kGreetingSize];
    size_t got = 0;
    // A stream socket may deliver the greeting in pieces, so reading goes on until it is complete:
    // first the magic bytes, then the status word.
    while (got < sizeof greeting) {
        const ssize_t n = ::recv(fd, greeting + got, sizeof greeting - got, 0);
        if (n <= 0)
            return -1;
        got += static_cast<size_t>(n);
    }
    if (std::memcmp(greeting, kMagic, 4) != 0)
        return -1;
    return GetU32(greeting + 4);
}

// True when the server closes fd within the deadline.
bool ClosedWithin(int fd, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 50 ms so that the deadline is looked at regularly; the function may
        // overrun its limit by about one slice.
        if (::poll(&p, 1, 50) > 0) {
            uint8_t byte;
            const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
            // Zero is an orderly close. An error such as a reset means the connection is gone as
            // well, while EAGAIN just means there is nothing to read yet. A received byte is
            // thrown away and the wait goes on.
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return true;
        }
    }
    return false;
}

// The daemon's loop in a thread of the test, on a real socket and a real (pseudo) terminal.
struct ServerFixture : ::testing::Test {
    // Must stay the first member: the two paths below are built from it, and being destroyed last
    // it removes the folder after the other members are gone.
    TempFolder folder;
    std::string socketPath = folder.path + "/driver.sock";
    std::string logPath = folder.path + "/driver.log";
    int master = -1;
    int slave = -1;
    // Line, core and server are declared in this order because each later one refers to the one
    // before it, and destruction runs the other way round.
    TermiosLine line;
    std::unique_ptr<DriverCore> core;
    std::unique_ptr<DriverServer> server;
    std::FILE* log = nullptr;
    int stop[2] = {-1, -1};
    std::thread loop;

    void Start(PeerPolicy policy = PeerPolicy(::geteuid(), std::nullopt),
               uint64_t requestTimeoutMs = DriverServer::kRequestTimeoutMs) {
        ASSERT_FALSE(folder.path.empty());
        char slaveName[128] = {};
        ASSERT_EQ(::openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
        PortMap ports;
        // The terminal's own device path stands in for COM1, so selecting that port opens a real
        // terminal.
        ports.Set("COM1", slaveName);
        core = std::make_unique<DriverCore>(line, SystemClockInstance(), ports);
        log = std::fopen(logPath.c_str(), "w");
        ASSERT_NE(log, nullptr);
        server = std::make_unique<DriverServer>(*core, SystemClockInstance(), policy, log,
                                                requestTimeoutMs);
        std::string error;
        // Listening starts before the thread does, so a client may connect as soon as Start
        // returns, without retrying.
        ASSERT_TRUE(server->Listen(socketPath, error)) << error;
        ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
        loop = std::thread([this] { server->Run(stop[0]); });
    }
    void Stop() {
        // Makes a second call harmless: tests and LogText may stop the loop before the destructor
        // does. It also covers a Start that failed before the thread existed.
        if (!loop.joinable())
            return;
        ASSERT_EQ(::write(stop[1], "x", 1), 1);
        loop.join();
    }
    std::string LogText() {
        // Once the thread has been joined, nothing more is written to the log, so the text read
        // after the flush is complete.
        Stop();
        std::fflush(log);
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::unique_ptr<SocketPortDevice> ConnectWithin(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        for (;;) {
            std::error_code error;
            auto device = SocketPortDevice::Connect(socketPath, error);
            // The deadline is checked after the attempt, so there is at least one try even with a
            // limit of zero.
            if (device || Clock::now() >= until)
                return device;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~ServerFixture() override {
        // The loop must end before the server it runs in is destroyed, and the log is closed last
        // because the server was given that file.
        Stop();
        server.reset();
        if (log)
            std::fclose(log);
        for (int fd : {master, slave, stop[0], stop[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

TEST_F(ServerFixture, OneClientAtATime) {
    Start();
    std::error_code error;
    auto first = SocketPortDevice::Connect(socketPath, error);
    ASSERT_TRUE(first) << error.message();
    auto second = SocketPortDevice::Connect(socketPath, error);
    EXPECT_FALSE(second);
    EXPECT_EQ(error.value(), EBUSY);

    // The first client is served as before: it selects the port and reads the ticks.
    uint8_t answer = 0xFF;
    IoResult result = first->IoControl(2, "COM1", 4, &answer, 1);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(answer, 0);
    uint8_t ticks[4];
    EXPECT_TRUE(first->IoControl(10, nullptr, 0, ticks, 4).ok);

    // Once it leaves, the device is free again and the port was released with it.
    first.reset();
    // The server notices the departure in its own thread, a little later, so this connection is
    // retried. The answer 0 below, instead of 9, shows that the port was released too.
    auto third = ConnectWithin(std::chrono::seconds(5));
    ASSERT_TRUE(third);
    result = third->IoControl(2, "COM1", 4, &answer, 1);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(answer, 0);
    EXPECT_NE(LogText().find("in use"), std::string::npos);
}

TEST_F(ServerFixture, ClientThatReconnectsAtOnceFindsTheDeviceFree) {
    // The program's port scan drops its connection and connects again without a pause.
    Start();
    for (int i = 0; i < 300; ++i) {
        std::error_code error;
        // Connects without retrying, on purpose: the server has to notice that the old client left
        // before it judges the new one. Many rounds give an unlucky timing a chance to show.
        auto device = SocketPortDevice::Connect(socketPath, error);
        ASSERT_TRUE(device) << "attempt " << i << ": " << error.message();
    }
}

TEST_F(ServerFixture, SocketFileIsPrivateAndRemovedAtStop) {
    Start();
    struct stat info {};
    ASSERT_EQ(::stat(socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    Stop();
    server.reset();
    EXPECT_NE(::access(socketPath.c_str(), F_OK), 0);
}

TEST_F(ServerFixture, RefusedPeerGetsEaccesAndALogLine) {
    const bool root = ::geteuid() == 0;
    // Root is always let in; as root the refused peer is a child that became "nobody".
    const uint32_t stranger = 65534;
    // Without root, the policy names a user id one above the test's own, which makes the test
    // process itself the stranger.
    Start(root ? PeerPolicy(0, std::nullopt) : PeerPolicy(::geteuid() + 1, std::nullopt));
    long status = -1;
    if (root) {
        // Open the door of the file system so that only the driver's own check can refuse.
        ASSERT_EQ(::chmod(folder.path.c_str(), 0711), 0);
        ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: after giving up the root user id, the process would no longer
            // be allowed to change it.
            if (::setgid(stranger) != 0 || ::setuid(stranger) != 0)
                ::_exit(100);
            const int fd = ConnectRaw(socketPath);
            if (fd < 0)
                ::_exit(101);
            // The status travels back as the exit code. EACCES is 13 on Linux, so it fits and
            // cannot be mistaken for 100 to 102, which mark steps that failed in the child. _exit
            // keeps the child from running the fixture's cleanup on the parent's files.
            const long greeting = ReadGreeting(fd);
            ::_exit(greeting < 0 ? 102 : static_cast<int>(greeting));
        }
        int wstatus = 0;
        ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
        ASSERT_TRUE(WIFEXITED(wstatus));
        status = WEXITSTATUS(wstatus);
    } else {
        const int fd = ConnectRaw(socketPath);
        ASSERT_GE(fd, 0);
        status = ReadGreeting(fd);
        ::close(fd);
    }
    EXPECT_EQ(status, EACCES);
    const std::string text = LogText();
    EXPECT_NE(text.find("refused peer uid " +
                        std::to_string(root ? stranger : static_cast<uint32_t>(::geteuid()))),
              std::string::npos)
        << text;
}

TEST_F(ServerFixture, MalformedRequestsCloseOnlyThatConnection) {
    Start();
    struct Case {
        const char* name;
        uint32_t inLength;
        uint32_t outLength;
    };
    // The last case guards against sums that wrap: in 32 bits, a 12-byte header plus 0xFFFFFFFF
    // gives 11, which would look small enough.
    for (const Case& c : {Case{"input too long", 65, 4}, Case{"output too long", 0, 65},
                          Case{"huge", 0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.name);
        int fd = -1;
        const auto until = Clock::now() + std::chrono::seconds(5);
        // The previous connection may still be on its way out.
        while (Clock::now() < until) {
            fd = ConnectRaw(socketPath);
            // A status other than 0 means the server still counts the previous client, so the
            // descriptor is closed and the attempt repeated.
            if (fd >= 0 && ReadGreeting(fd) == 0)
                break;
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(fd, 0);
        uint8_t header[kRequestHeaderSize];
        PutU32(header, 10);
        PutU32(header + 4, c.inLength);
        PutU32(header + 8, c.outLength);
        // The header goes out alone, without the input it announces, so the server has to refuse
        // on the lengths and not wait for data.
        ASSERT_EQ(::send(fd, header, sizeof header, MSG_NOSIGNAL), 12);
        EXPECT_TRUE(ClosedWithin(fd, std::chrono::seconds(5)));
        ::close(fd);
    }
    // The daemon goes on.
    auto device = ConnectWithin(std::chrono::seconds(5));
    ASSERT_TRUE(device);
    uint8_t ticks[4];
    EXPECT_TRUE(device->IoControl(10, nullptr, 0, ticks, 4).ok);
    EXPECT_NE(LogText().find("malformed request"), std::string::npos);
}

TEST_F(ServerFixture, StalledPartialRequestIsClosed) {
    // A limit of 200 ms replaces the default so that the test does not have to sit through the
    // full one.
    Start(PeerPolicy(::geteuid(), std::nullopt), 200);
    const int fd = ConnectRaw(socketPath);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ReadGreeting(fd), 0);
    // Five bytes of a twelve-byte header: too few to judge the request, so the time limit alone
    // can end it.
    const uint8_t partial[5] = {10, 0, 0, 0, 0};
    ASSERT_EQ(::send(fd, partial, sizeof partial, MSG_NOSIGNAL), 5);
    EXPECT_TRUE(ClosedWithin(fd, std::chrono::seconds(5)));
    ::close(fd);
    EXPECT_NE(LogText().find("not completed"), std::string::npos);
}

TEST_F(ServerFixture, ListenLeavesOtherFilesAndLiveDriversAlone) {
    Start();
    // A second server on the same path: the first one is alive.
    PortMap ports;
    TermiosLine otherLine;
    DriverCore otherCore(otherLine, SystemClockInstance(), ports);
    DriverServer other(otherCore, SystemClockInstance(), PeerPolicy(::geteuid(), std::nullopt),
                       nullptr);
    std::string error;
    EXPECT_FALSE(other.Listen(socketPath, error));
    EXPECT_NE(error.find("already listening"), std::string::npos);

    const std::string file = folder.path + "/plain-file";
    std::ofstream(file) << "keep me";
    // The path exists but is no socket, so it must be neither replaced nor emptied, as the text
    // read back confirms.
    EXPECT_FALSE(other.Listen(file, error));
    std::ifstream in(file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");

    // A socket nobody listens on any more is stale and replaced.
    const std::string stale = folder.path + "/stale.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
    // Binding creates the socket file, and closing the descriptor does not remove it. What remains
    // is a path that refuses connections, as a driver that ended abruptly would leave behind.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_TRUE(other.Listen(stale, error)) << error;
}

TEST(PeerPolicyTest, WhoIsAllowed) {
    const PeerPolicy userOnly(1000, std::nullopt);
    const PeerPolicy withGroup(1000, 20);
    struct Row {
        const char* name;
        const PeerPolicy& policy;
        PeerCredentials peer;
        bool allowed;
    };
    // The other user belongs to group 20 both as primary and as supplementary group and is still
    // refused, because userOnly names no group. The same group admits the members under withGroup.
    const Row rows[] = {
        {"root", userOnly, {0, 0, 1, {}}, true},
        {"the allowed user", userOnly, {1000, 1000, 1, {}}, true},
        {"another user", userOnly, {1001, 20, 1, {20}}, false},
        {"member by primary group", withGroup, {1001, 20, 1, {}}, true},
        {"member by supplementary group", withGroup, {1001, 1001, 1, {4, 20}}, true},
        {"not a member", withGroup, {1001, 1001, 1, {4, 24}}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.policy.Allows(row.peer), row.allowed) << row.name;
    }
}

TEST(PeerPolicyTest, SettingsNameUsersAndGroupsByNameOrNumber) {
    std::string error;
    // Empty settings fall back to the user id passed in and to no group at all.
    auto own = PeerPolicy::FromSettings("", "", 4321, error);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->AllowedUser(), 4321u);
    EXPECT_FALSE(own->AllowedGroup());

    auto named = PeerPolicy::FromSettings("root", "0", 4321, error);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->AllowedUser(), 0u);
    // An empty optional never equals a value, so this also shows that a group was set, and that
    // "0" was read as a number.
    EXPECT_EQ(named->AllowedGroup(), 0u);

    EXPECT_FALSE(PeerPolicy::FromSettings("no-such-user-here", "", 4321, error));
    EXPECT_NE(error.find("no-such-user-here"), std::string::npos);
    EXPECT_FALSE(PeerPolicy::FromSettings("", "no-such-group-here", 4321, error));
}

}  // namespace
}  // namespace orvel

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include "DriverCore.h"
#include "SerialLine.h"

namespace orvel {
namespace {

// A pseudo-terminal whose other side set the line up the way a simulator or another program
// may leave it: raw, and reads that return at once (VMIN 0).
struct PtyFixture : ::testing::Test {
    int master = -1;
    int slave = -1;
    std::string slavePath;

    void SetUp() override {
        char name[128] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        slavePath = name;
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    void TearDown() override {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    short Revents(int fd) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 0);
        return p.revents;
    }
};

TEST_F(PtyFixture, ReadsWritesAndSeesTheOtherSideGo) {
    TermiosLine line;
    ASSERT_EQ(line.Open(slavePath), 0);
    uint8_t buffer[16];
    EXPECT_EQ(line.Read(buffer, sizeof buffer), 0);  // nothing waiting is not an error

    ASSERT_EQ(line.Configure(), 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(line.Fd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);

    ASSERT_EQ(::write(master, "\x24\xC0", 2), 2);
    EXPECT_EQ(line.Read(buffer, sizeof buffer), 2);
    EXPECT_EQ(line.Write(reinterpret_cast<const uint8_t*>("\x13\x11"), 2), 2);
    ASSERT_EQ(::read(master, buffer, sizeof buffer), 2);
    EXPECT_EQ(buffer[0], 0x13);  // no flow-control characters are eaten

    ::close(master);
    ::close(slave);
    master = slave = -1;
    EXPECT_NE(Revents(line.Fd()) & POLLHUP, 0);
    EXPECT_LT(line.Write(buffer, 1), 0);
    line.Close(100);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.Open(slavePath), ENOENT);
}

TEST_F(PtyFixture, TheLineIsExclusiveWhileOpenAndFreeAgainAfterClose) {
    // Root is never refused by the mark, so read it back instead of trying an open.
    auto exclusive = [this] {
        int flag = -1;
        EXPECT_EQ(::ioctl(slave, TIOCGEXCL, &flag), 0);
        return flag;
    };
    TermiosLine line;
    ASSERT_EQ(line.Open(slavePath), 0);
    EXPECT_EQ(exclusive(), 1);
    line.Close(0);
    EXPECT_EQ(exclusive(), 0) << "the other side keeps the terminal open: the mark must go";
    ASSERT_EQ(line.Open(slavePath), 0);
    EXPECT_EQ(exclusive(), 1);
}

TEST_F(PtyFixture, RefusesWhatIsNotATerminal) {
    TermiosLine line;
    EXPECT_EQ(line.Open("/dev/null"), ENOTTY);
    EXPECT_FALSE(line.IsOpen());
}

TEST_F(PtyFixture, LineLeftWithImmediateReadsIsNotTakenForGone) {
    // Bytes already waiting when the port is selected, read before it is configured: the read
    // that finds nothing more must not count as a hang-up.
    ASSERT_EQ(::write(master, "\x00\x01\x02", 3), 3);
    TermiosLine line;
    VirtualClock clock;
    PortMap ports;
    ports.Set("COM1", slavePath);
    DriverCore core(line, clock, ports);
    core.OnClientConnected();
    ASSERT_EQ(core.Handle(2, reinterpret_cast<const uint8_t*>("COM1"), 4, 1, false).reply.output[0],
              0);
    core.OnLineReadable((Revents(line.Fd()) & (POLLHUP | POLLERR)) != 0);
    EXPECT_TRUE(line.IsOpen());
    EXPECT_EQ(core.LinkStatus() & DriverCore::STATUS_VANISHED, 0u);

    // A real hang-up still is one.
    ::close(master);
    master = -1;
    core.OnLineReadable((Revents(line.Fd()) & (POLLHUP | POLLERR)) != 0);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_NE(core.LinkStatus() & DriverCore::STATUS_VANISHED, 0u);
}

}  // namespace
}  // namespace orvel

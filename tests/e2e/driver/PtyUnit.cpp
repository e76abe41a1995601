#include "PtyUnit.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>

#include "BusLine.h"
#include "FrameReceiver.h"
#include "ScriptedPortDevice.h"

namespace orvel::testing {
namespace {

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

bool PtyUnit::Plug() {
    Unplug();
    char slaveName[128] = {};
    if (::openpty(&m_master, &m_slave, slaveName, nullptr, nullptr) != 0)
        return false;
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // A process started later (the driver) must not inherit the terminal: a copy of the
    // master would keep the line alive after the unit closed it.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // Replace the link in one step, so the driver never finds it half made.
    const std::string temporary = m_link + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(slaveName, temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), m_link.c_str()) != 0) {
        Close();
        return false;
    }
    m_running = true;
    m_thread = std::thread(&PtyUnit::Serve, this);
    return true;
}

void PtyUnit::Unplug() {
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    Close();
}

void PtyUnit::Close() {
    ::unlink(m_link.c_str());
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
    m_orvelMode = false;
}

void PtyUnit::Send(const std::vector<uint8_t>& bytes) {
    // A full terminal (nobody reading) simply loses the bytes, as a bus would.
    if (!m_paced) {
        ssize_t ignored = ::write(m_master, bytes.data(), bytes.size());
        (void)ignored;
        return;
    }
    auto due = std::chrono::steady_clock::now();
    for (uint8_t byte : bytes) {
        due += std::chrono::microseconds(WireTimeUs(1));
        std::this_thread::sleep_until(due);
        ssize_t ignored = ::write(m_master, &byte, 1);
        (void)ignored;
    }
}

void PtyUnit::Serve() {
    FrameReceiver receiver;
    uint64_t nextBroadcast = NowMs();
    while (m_running) {
        pollfd p{m_master, POLLIN, 0};
        ::poll(&p, 1, 10);
        CollectingSink frames;
        uint8_t buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            receiver.FeedRead(buffer, static_cast<size_t>(n), NowMs(), frames);
        } else {
            receiver.CheckGap(NowMs(), frames);  // the line was idle when looked at
        }

        for (const BusFrame& frame : frames.frames) {
            if (frame.Destination() != 0xC0 || frame.DataLength() < 2)
                continue;
            if (frame.Data(0) == 0x3B && frame.Data(1) == 0x7A && frame.DataLength() >= 3) {
                m_orvelMode = frame.Data(2) != 0;
                continue;
            }
            if (frame.Data(0) != 0x3C || frame.Data(1) != 0x13)
                continue;
            ++m_typeQueries;
            const Fault fault = m_fault;
            std::vector<uint8_t> reply =
                MakeFrame(frame.Source(), fault == Fault::WrongSource ? 0xB1 : 0xC0,
                          {0x3F, 0x13, m_type, kVersion1, kVersion2});
            switch (fault) {
                case Fault::UnplugOnRequest:
                    m_running = false;
                    Close();
                    return;
                case Fault::Silent:
                    continue;
                case Fault::GarbageBeforeReply:
                    // 0x34 claims a seven-byte frame and swallows the start of the reply.
                    Send({0x00, 0xFF, 0x13, 0xA5, 0x34});
                    break;
                case Fault::BadFrameBeforeReply: {
                    std::vector<uint8_t> bad = reply;
                    if (!bad.empty())
                        bad[bad.size() - 1] ^= 0x5A;
                    Send(bad);
                    break;
                }
                case Fault::None:
                case Fault::WrongSource:
                    break;
            }
            Send(reply);
        }

        if (!m_orvelMode && NowMs() >= nextBroadcast) {
            // Disarmed, door closed: 84 F1 C0 3F 10 s2 s3 cs.
            Send(MakeFrame(0xF1, 0xC0, {0x3F, 0x10, 0x00, 0x00}));
            nextBroadcast += 250;
        }
    }
}

}  // namespace orvel::testing

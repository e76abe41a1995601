// Capture at full bus load.
//
//   bench_driver_capture [--seconds N] [--drain]
//
// A writer on the pseudo-terminal's master side sends status broadcasts back to back, byte by
// byte at the bus rate (as a saturated line would carry them); lorvand captures them; a
// reader polls the capture every 50 ms like the monitor view: one frame per poll, or with
// --drain every frame waiting. Reports frames offered, delivered, dropped by the driver and
// left in its buffer at the end.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "BusLine.h"
#include "BusRig.h"
#include "DriverSocketProtocol.h"
#include "FrameReceiver.h"
#include "LinkPacket.h"
#include "SocketPortDevice.h"

using namespace orvel;
using namespace orvel::bench;

// The exit code tells whether lorvand started and stopped properly; dropped frames do not make it
// fail.
int main(int argc, char** argv) {
    int seconds = 60;
    bool drain = false;
    for (int i = 1; i < argc; ++i) {
        // A --seconds at the end of the line, with no number after it, is ignored and the 60 s
        // stay.
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--drain"))
            drain = true;
    }

    testing::TempFolder folder("lorvand-bench");
    int master = -1;
    int slave = -1;
    char slaveName[128] = {};
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0)
        return 1;
    // Raw mode keeps the terminal layer from echoing, translating or line-buffering the bytes,
    // which are binary frames. Close-on-exec keeps both ends out of programs started later.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The link gives the pseudo-terminal a fixed name in the private folder, whatever name openpty
    // picked.
    const std::string link = folder.Path() + "/unit";
    if (::symlink(slaveName, link.c_str()) != 0)
        return 1;
    testing::DriverProcess daemon;
    if (!daemon.Start(folder.Path(), link))
        return 1;
    const std::string& socketPath = daemon.Socket();

    std::error_code error;
    auto device = SocketPortDevice::Connect(socketPath, error);
    if (!device)
        return 1;
    uint8_t byte = 0;
    device->IoControl(DRV_SELECT_PORT, "COM1", 4, &byte, 1);
    const uint8_t three = 3;
    device->IoControl(DRV_CONFIGURE, &three, 1, &byte, 1);
    device->IoControl(DRV_START, nullptr, 0, nullptr, 0);

    // These three are shared between the writer thread and main, so they are atomic.
    std::atomic<bool> writing{true};
    std::atomic<uint64_t> offered{0};
    std::atomic<uint64_t> stalls{0};
    std::thread writer([&] {
        using namespace std::chrono;
        // due moves on by the wire time of each byte and is not reset to the current time. After a
        // wake-up 3 ms late the next bytes go out without sleeping until the schedule is caught
        // up, so the average rate holds.
        auto due = steady_clock::now();
        auto lastWrite = due;
        uint8_t counter = 0;
        // Tested between frames only, so clearing writing lets the frame in progress finish and be
        // counted.
        while (writing) {
            // The counter makes neighbouring frames differ and wraps from 255 to 0. Four data
            // bytes make a frame of 8 bytes.
            const uint8_t data[] = {0x3F, 0x10, counter++, 0x08};
            const BusFrame frame = MakeBusFrame(0xF1, 0xC0, data, sizeof data);
            for (size_t i = 0; i < frame.length; ++i) {
                due += microseconds(WireTimeUs(1));
                std::this_thread::sleep_until(due);
                const auto now = steady_clock::now();
                // A writer that was not scheduled for longer than the receiver's gap breaks
                // the frame on the wire, as a real line would.
                if (i > 0 && now - lastWrite > milliseconds(FrameReceiver::kInterByteGapMs)) {
                    // Byte 0 is left out by i > 0, because a pause before it falls between two
                    // frames and breaks neither.
                    ++stalls;
                }
                lastWrite = now;
                // A failed write ends the thread before offered is raised, so a frame cut short is
                // not counted.
                if (::write(master, &frame.bytes[i], 1) != 1)
                    return;
            }
            ++offered;
        }
    });

    uint64_t delivered = 0;
    uint64_t polls = 0;
    // Reads one captured frame into a fresh packet. False means that the read brought no valid
    // frame with status LINK_OK, which the drain loops take as the end of what is waiting.
    auto readOne = [&]() {
        CLinkPacket packet = CLinkPacket::ReceiveBuffer();
        auto& record = packet.GetRecord();
        device->IoControl(DRV_READ_CAPTURED, nullptr, 0, record.data(), record.size());
        return packet.GetStatus() == LINK_OK && packet.IsValidFrame();
    };
    const uint64_t start = NowNs();
    const uint64_t end = start + static_cast<uint64_t>(seconds) * 1000000000ull;
    uint64_t nextPoll = start;
    uint64_t nextKeepAlive = start;
    while (NowNs() < end) {
        // Poll times are counted from start, so time spent reading does not shift the later ones:
        // 60 s give about 1200 polls.
        nextPoll += 50000000ull;
        while (NowNs() < nextPoll)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++polls;
        // Without --drain at most 20 frames a second are taken, one per 50 ms. What arrives beyond
        // that stays in the driver's buffer or is dropped there.
        if (drain) {
            while (readOne())
                ++delivered;
        } else if (readOne()) {
            ++delivered;
        }
        // Due at the first poll and then every 500 ms, which is every tenth poll.
        if (NowNs() >= nextKeepAlive) {
            uint8_t word[4];
            device->IoControl(DRV_KEEP_ALIVE, nullptr, 0, word, 4);
            nextKeepAlive += 500000000ull;
        }
    }
    // The writer is joined first, so offered is final. The 100 ms then give lorvand time to take
    // in the last bytes before its counters are read.
    writing = false;
    writer.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint8_t word[4] = {};
    device->IoControl(DRV_READ_LINK_STATUS, nullptr, 0, word, 4);
    const uint32_t status = driverproto::GetU32(word);
    device->IoControl(DRV_AFTER_LINK_STATUS, nullptr, 0, word, 4);
    const uint32_t dropped = driverproto::GetU32(word);
    // Frames still buffered are neither delivered nor dropped, so they are counted apart to make
    // the sum at the end come out.
    uint64_t left = 0;
    while (readOne())
        ++left;
    // The connection is closed before lorvand is told to stop.
    device.reset();
    const bool clean = daemon.Stop();
    ::close(master);
    ::close(slave);

    const double wall = static_cast<double>(NowNs() - start) / 1e9;
    std::printf("capture at full load for %d s, reader: %s every 50 ms (%llu polls)\n", seconds,
                drain ? "all waiting frames" : "one frame", static_cast<unsigned long long>(polls));
    std::printf("offered   %8llu frames (%.1f per second, 8 bytes each)\n",
                static_cast<unsigned long long>(offered.load()),
                static_cast<double>(offered.load()) / wall);
    std::printf("delivered %8llu\n", static_cast<unsigned long long>(delivered));
    std::printf("dropped   %8u (oldest first, counted by the driver)\n", dropped);
    std::printf("left      %8llu in the capture buffer at the end\n",
                static_cast<unsigned long long>(left));
    std::printf("frames broken by a writer stall over %llu ms: %llu\n",
                static_cast<unsigned long long>(FrameReceiver::kInterByteGapMs),
                static_cast<unsigned long long>(stalls.load()));
    // With 1000 offered, 200 delivered, 700 dropped and 100 left this prints 0. The terms are
    // signed so that a sum larger than offered shows as a negative number instead of wrapping.
    std::printf("unaccounted %6lld; bad input seen: %s; lorvand stopped %s\n",
                static_cast<long long>(offered.load()) - static_cast<long long>(delivered) -
                    static_cast<long long>(dropped) - static_cast<long long>(left),
                (status & (1u << 3)) ? "yes" : "no", clean ? "cleanly" : "NOT cleanly");
    return clean ? 0 : 1;
}

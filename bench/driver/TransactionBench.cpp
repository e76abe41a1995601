// CPU cost and round-trip time of type-query transactions through lorvand.
//
//   bench_driver_transactions [--count N] [--paced]
//
// The unit runs in a child process on a pseudo-terminal (with --paced it sends its reply
// byte by byte at the bus rate); lorvand runs as its own process; this process is the
// program: CDriverChannel with its keep-alive worker, running N transactions. Reports the CPU
// each process used during the transactions as a share of one core, the transaction times,
// and a bare round trip (send, then poll for the reply with no 20-tick wait) against the wire
// time of the bytes at the bus rate.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BusLine.h"
#include "BusRig.h"
#include "DriverChannel.h"
#include "DriverSocketProtocol.h"
#include "PtyUnit.h"
#include "Settings.h"
#include "SocketPortDevice.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

// Both measurements send this same request, so their times can be compared.
const uint8_t kTypeQuery[] = {0x3C, 0x13};

struct Stats {
    double min, median, p95, max, mean;
};

// Takes its own copy, as it sorts. It needs at least one value: front() and the mean have no
// meaning for an empty list. With 100 values the median is values[50] and p95 is values[95]; with
// one value all five results are that value.
Stats Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    return {values.front(), values[values.size() / 2], values[values.size() * 95 / 100],
            values.back(), sum / static_cast<double>(values.size())};
}

void Print(const char* what, const Stats& s) {
    std::printf("%-34s min %7.2f  median %7.2f  p95 %7.2f  max %7.2f  mean %7.2f ms\n", what, s.min,
                s.median, s.p95, s.max, s.mean);
}

}  // namespace

int main(int argc, char** argv) {
    int count = 100;
    bool paced = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--count") && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--paced"))
            paced = true;
    }
    // Keeps Summarise from getting an empty list. Text that is not a number reads as 0 and so
    // becomes 1 too.
    if (count < 1)
        count = 1;

    testing::TempFolder folder("lorvand-bench");
    const std::string link = folder.Path() + "/unit";

    // The unit lives in its own process, started before this one has any thread.
    int hold[2];
    // The pipe carries no data; it only tells the child when to end. Close-on-exec matters,
    // because a write end inherited by lorvand would keep the child waiting after this process has
    // closed its own.
    if (::pipe2(hold, O_CLOEXEC) != 0)
        return 1;
    // A fork copies only the calling thread, so a lock held by another thread would stay locked in
    // the child for good.
    const pid_t unitPid = ::fork();
    if (unitPid == 0) {
        ::close(hold[1]);
        testing::PtyUnit unit(link, 5);
        unit.SetPaced(paced);
        if (!unit.Plug())
            ::_exit(1);
        char byte;
        // Blocks until the last write end is closed, then read returns 0. That is why the child
        // closed its own copy first. It also ends if the parent dies early.
        while (::read(hold[0], &byte, 1) > 0) {
        }
        // Called by hand because _exit runs no destructors. For the same reason the child does not
        // run the destructor of its copy of folder, which the parent still uses.
        unit.Unplug();
        ::_exit(0);
    }
    ::close(hold[0]);
    // lorvand is given this path at its start, so the unit must have made the link by then.
    if (!testing::WaitForPath(link, std::chrono::seconds(5)))
        return 1;
    testing::DriverProcess daemon;
    if (!daemon.Start(folder.Path(), link)) {
        std::fprintf(stderr, "lorvand did not start\n");
        return 1;
    }

    const std::string& socketPath = daemon.Socket();
    ScriptedMessages messages;
    // Leads the port name COM1 to the unit's link.
    PortMap ports;
    ports.Set("COM1", link);
    CDriverChannel channel(SocketDeviceOpener(socketPath), PathPortProbe(ports),
                           SystemClockInstance(), messages);
    if (!channel.Open("COM1")) {
        std::fprintf(stderr, "Open COM1 failed\n");
        return 1;
    }
    channel.SetOrvelMode(true);  // quiet bus: only requests and replies
    // This wait comes before the first readings, so work done during it is not charged to the
    // transactions.
    SystemClockInstance().SleepMs(200);

    std::vector<double> transactMs;
    int failures = 0;
    // Each reading has its counterpart right after the loop, while both processes are still
    // running. ProcessCpuNs gives 0 for a process that has ended, and the unsigned difference
    // would then wrap.
    const uint64_t daemonBefore = ProcessCpuNs(daemon.Pid());
    const uint64_t unitBefore = ProcessCpuNs(unitPid);
    const uint64_t selfBefore = SelfCpuNs();
    const uint64_t wallBefore = NowNs();
    for (int i = 0; i < count; ++i) {
        CLinkPacket request(0xC0, 0xC1, kTypeQuery, sizeof kTypeQuery, 0);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        const uint64_t start = NowNs();
        // The 5 is the number the child's PtyUnit was made with, so a reply that arrives but
        // carries another value in data byte 2 counts as a failure.
        if (channel.Transact(request, reply, 500) != LINK_OK || reply.Data(2) != 5)
            ++failures;
        // Failed transactions are timed as well, so a timeout shows up in the maximum and the
        // mean.
        transactMs.push_back(static_cast<double>(NowNs() - start) / 1e6);
    }
    const double wall = static_cast<double>(NowNs() - wallBefore);
    const double daemonCpu = static_cast<double>(ProcessCpuNs(daemon.Pid()) - daemonBefore);
    const double unitCpu = static_cast<double>(ProcessCpuNs(unitPid) - unitBefore);
    const double selfCpu = static_cast<double>(SelfCpuNs() - selfBefore);
    channel.SetOrvelMode(false);
    // The channel is closed first, so its keep-alive and its polling do not mix with the bare
    // round trips.
    channel.Close(false, true);

    // The bare round trip, on a connection of its own.
    std::vector<double> roundTripMs;
    {
        std::error_code error;
        auto device = SocketPortDevice::Connect(socketPath, error);
        // Up to 200 more attempts with 5 ms between them, about one second of waiting, before
        // giving up.
        for (int attempt = 0; !device && attempt < 200; ++attempt) {
            SystemClockInstance().SleepMs(5);
            device = SocketPortDevice::Connect(socketPath, error);
        }
        if (!device)
            return 1;
        uint8_t byte = 0;
        device->IoControl(DRV_SELECT_PORT, "COM1", 4, &byte, 1);
        const uint8_t three = 3;
        device->IoControl(DRV_CONFIGURE, &three, 1, &byte, 1);
        device->IoControl(DRV_START, nullptr, 0, nullptr, 0);
        device->IoControl(DRV_ORVEL_MODE_ON, nullptr, 0, nullptr, 0);
        SystemClockInstance().SleepMs(100);
        for (int i = 0; i < count; ++i) {
            CLinkPacket request(0xC0, 0xC1, kTypeQuery, sizeof kTypeQuery, 0);
            CLinkPacket reply = CLinkPacket::ReceiveBuffer();
            const uint64_t start = NowNs();
            auto& record = request.GetRecord();
            // The same record is both input and output, so the driver's answer lands in request.
            device->IoControl(DRV_SEND_FRAME, record.data(), record.size(), record.data(),
                              record.size());
            // Polls without sleeping, so the time is not rounded up to a sleep step. The limit of
            // 2000 polls keeps a lost reply from hanging the run.
            for (int poll = 0; poll < 2000; ++poll) {
                auto& in = reply.GetRecord();
                device->IoControl(DRV_READ_REPLY, nullptr, 0, in.data(), in.size());
                if (reply.GetStatus() == LINK_OK)
                    break;
            }
            if (reply.GetStatus() != LINK_OK)
                ++failures;
            roundTripMs.push_back(static_cast<double>(NowNs() - start) / 1e6);
            // Comes after the time is taken, so it is not part of the round trip.
            device->IoControl(DRV_ABANDON, nullptr, 0, nullptr, 0);
        }
        device->IoControl(DRV_ORVEL_MODE_OFF, nullptr, 0, nullptr, 0);
    }

    ::close(hold[1]);
    ::waitpid(unitPid, nullptr, 0);
    // By now the closed pipe has ended the unit and waitpid has collected it, so lorvand stops
    // last.
    const bool clean = daemon.Stop();

    std::printf("%d type-query transactions, unit %s, failures %d, lorvand stopped %s\n", count,
                paced ? "paced at the bus rate" : "unpaced (pseudo-terminal speed)", failures,
                clean ? "cleanly" : "NOT cleanly");
    std::printf("wall time of the transactions: %.0f ms\n", wall / 1e6);
    // Both figures are in ns: 50 ms of CPU in 2000 ms of wall time is 2.5 % of one core.
    std::printf("CPU of lorvand:                 %8.1f ms = %5.2f %% of one core\n",
                daemonCpu / 1e6, 100.0 * daemonCpu / wall);
    std::printf("CPU of the program (client):    %8.1f ms = %5.2f %% of one core\n", selfCpu / 1e6,
                100.0 * selfCpu / wall);
    std::printf("CPU of the unit (pty peer):     %8.1f ms = %5.2f %% of one core\n", unitCpu / 1e6,
                100.0 * unitCpu / wall);
    Print("Transact (with its 20-tick wait):", Summarise(transactMs));
    Print("bare round trip (send..reply):", Summarise(roundTripMs));
    // Two data bytes make the request 6 bytes long; with the reply's 9 the line carries 15 bytes.
    const double wireMs = static_cast<double>(WireTimeUs(6 + 9)) / 1000.0;
    std::printf("wire time of request (6 bytes) + reply (9 bytes) at %u baud: %.2f ms\n",
                kBusBaudRate, wireMs);
    // failures covers both loops, so one lost reply in either makes the exit code 1.
    return failures == 0 && clean ? 0 : 1;
}

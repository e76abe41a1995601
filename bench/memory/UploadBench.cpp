// Timed end-to-end run: a full upload of the control unit's image through the real port driver
// (lorvand on a private socket) and the simulated bus (orvel-sim on a pseudo-terminal).
//
// The floor is what the upload cannot go below: the wire time of every byte at the bus rate
// (one address-set and 32 page reads with their replies) plus the waits the page protocol
// mandates (200 ticks after the address-set, 100 ms before the dialog, 1 ms after each page).
//
//   bench_memory_upload [RUNS] [SYSTEM...]      (default: 5 runs of MBQ and KMQ)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BusLine.h"
#include "BusRig.h"
#include "EEPROMClass.h"
#include "MemoryRuns.h"
#include "RigLink.h"
#include "SerialDataDoc.h"
#include "SystemTable.h"

namespace {

using Clock = orvel::bench::RunClock;
using orvel::bench::Ms;

// Measures where the time of the upload goes.
class TimedLink final : public orvel::UnitLink {
public:
    explicit TimedLink(orvel::UnitLink& inner) : m_inner(inner) {}
    uint32_t SendCommand(orvel::CLinkPacket& request, orvel::CLinkPacket& reply,
                         uint32_t timeoutMs) override {
        const auto start = Clock::now();
        const uint32_t status = m_inner.SendCommand(request, reply, timeoutMs);
        transactionMs += Ms(Clock::now() - start);
        ++transactions;
        failures += status != orvel::LINK_OK ? 1 : 0;
        return status;
    }
    bool WaitTicks(uint32_t count) override {
        const auto start = Clock::now();
        const bool ok = m_inner.WaitTicks(count);
        waitMs += Ms(Clock::now() - start);
        return ok;
    }
    double transactionMs = 0;
    double waitMs = 0;
    int transactions = 0;
    int failures = 0;

private:
    orvel::UnitLink& m_inner;
};

int RunSystem(const std::string& key, int runs) {
    const orvel::CSystemEntry* entry = orvel::SystemTable().Lookup(key);
    if (entry == nullptr) {
        std::fprintf(stderr, "unknown system %s\n", key.c_str());
        return 1;
    }
    orvel::testing::BusRig bus(key);
    if (!bus.Ready()) {
        std::fprintf(stderr, "the simulator or the driver did not start (see %s)\n",
                     bus.Folder().c_str());
        bus.KeepFolder();
        return 1;
    }
    orvel::testing::RigLink rigLink(bus);
    if (!rigLink.Open()) {
        bus.KeepFolder();
        return 1;
    }
    orvel::CSerialDataDoc& doc = rigLink.Doc();
    orvel::SerialDataDocLink docLink(doc);
    orvel::NullProgress progress;
    // Wire bytes: address-set 7 + reply 6, then 32 page reads of 6 + reply 14.
    const uint64_t wireBytes = (7 + 6) + 32 * (6 + 14);
    const double floorMs = orvel::WireTimeUs(wireBytes) / 1000.0 + 200 + 100 + 31;
    std::vector<double> wall;
    struct Figures {
        double transactionMs = 0, waitMs = 0, wallMs = 0;
        int transactions = 0, failures = 0;
    } last;
    int result = 0;
    for (int run = 0; run < runs; ++run) {
        TimedLink timed(docLink);
        orvel::MemoryServices services;
        services.link = &timed;
        services.progress = &progress;
        services.messages = &rigLink.Messages();
        auto memory = orvel::CreateEEPROMClass(entry->ecuType, services);
        const auto start = Clock::now();
        const bool complete = memory->Upload();
        wall.push_back(Ms(Clock::now() - start));
        if (!complete)
            result = 1;
        last = {timed.transactionMs, timed.waitMs, wall.back(), timed.transactions, timed.failures};
    }
    std::sort(wall.begin(), wall.end());
    const double median = wall[wall.size() / 2];
    std::printf("%s (type %d): %d uploads, wall min %.0f ms, median %.0f ms, max %.0f ms\n",
                key.c_str(), entry->ecuType, runs, wall.front(), median, wall.back());
    std::printf(
        "  floor %.0f ms (wire %.0f ms for %llu bytes + 200 ticks + 100 ms + "
        "31 x 1 ms); ratio median/floor %.2f\n",
        floorMs, orvel::WireTimeUs(wireBytes) / 1000.0, static_cast<unsigned long long>(wireBytes),
        median / floorMs);
    std::printf(
        "  last run: %d transactions (%d failed) %.0f ms, %.1f ms each; "
        "tick waits %.0f ms; sleeps and the rest %.0f ms\n",
        last.transactions, last.failures, last.transactionMs,
        last.transactionMs / std::max(1, last.transactions), last.waitMs,
        last.wallMs - last.transactionMs - last.waitMs);
    doc.GetChannel().Close(true, true);
    if (result != 0)
        bus.KeepFolder();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    return orvel::bench::RunEachSystem(argc, argv, RunSystem);
}

// Timed end-to-end run: installer programming of one block, as the installer screen does it
// (programming date, the installer block with WriteRange, the settings-commit, all as one
// programming action), with read-back and without, through the real port driver (lorvand on a
// private socket) and the simulated bus (orvel-sim on a pseudo-terminal).
//
// What read-back may cost at least: for each run of pages it reads, one address-set with its
// reply and the page protocol's 200-tick wait, then one page-read and its reply per page, all
// at the bus rate. The run prints that floor next to the measured difference.
//
//   bench_memory_programming [RUNS] [SYSTEM...]      (default: 5 runs of MBQ and KMQ)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BusLine.h"
#include "BusRig.h"
#include "EEPROMClass.h"
#include "LinkPacket.h"
#include "MemoryRuns.h"
#include "RigLink.h"
#include "SerialDataDoc.h"
#include "SystemTable.h"

namespace {

using Clock = orvel::bench::RunClock;
using orvel::bench::Ms;

// Counts the page protocol's requests.
class CountingLink final : public orvel::UnitLink {
public:
    explicit CountingLink(orvel::UnitLink& inner) : m_inner(inner) {}
    uint32_t SendCommand(orvel::CLinkPacket& request, orvel::CLinkPacket& reply,
                         uint32_t timeoutMs) override {
        const uint8_t* frame = request.GetFrame();
        if ((frame[0] >> 4) >= 2) {
            addressSets += frame[3] == orvel::OP_SET && frame[4] == 0x40 ? 1 : 0;
            pageReads += frame[3] == orvel::OP_QUERY && frame[4] == 0x12 ? 1 : 0;
            pageWrites += frame[3] == orvel::OP_SET && frame[4] == 0x41 ? 1 : 0;
        }
        const uint32_t status = m_inner.SendCommand(request, reply, timeoutMs);
        failures += status != orvel::LINK_OK ? 1 : 0;
        return status;
    }
    bool WaitTicks(uint32_t count) override { return m_inner.WaitTicks(count); }

    int addressSets = 0, pageReads = 0, pageWrites = 0, failures = 0;

private:
    orvel::UnitLink& m_inner;
};

struct Figures {
    double medianMs = 0, minMs = 0, maxMs = 0;
    int addressSets = 0, pageReads = 0, pageWrites = 0, failures = 0;
    int first = 0, last = 0;  // the installer block
    bool ok = true;
};

// One installer programming: the block's words change each run so that every run writes.
Figures Measure(orvel::UnitLink& link, int ecuType, bool verify, int runs) {
    orvel::StderrMessages messages;
    orvel::NullProgress progress;
    Figures figures;
    std::vector<double> wall;
    for (int run = 0; run < runs; ++run) {
        CountingLink counting(link);
        orvel::MemoryServices services;
        services.link = &counting;
        services.progress = &progress;
        services.messages = &messages;
        services.verifyWrites = verify;
        auto memory = orvel::CreateEEPROMClass(ecuType, services);
        if (!memory->Upload()) {
            figures.ok = false;
            return figures;
        }
        counting.addressSets = counting.pageReads = counting.pageWrites = counting.failures = 0;
        const orvel::CLayoutRecord& layout = memory->Layout();
        const int first = layout.InstallerBlockFirst.word;
        const int last = layout.InstallerBlockLast.word;
        figures.first = first;
        figures.last = last;
        std::vector<uint16_t> block(memory->GetWordPtr(first, false),
                                    memory->GetWordPtr(last, false) + 1);
        block.back() = static_cast<uint16_t>(block.back() ^ (1u << (run % 8)));

        const auto start = Clock::now();
        memory->Hold();
        bool ok = memory->StampProgrammingDate();
        ok = memory->WriteRange(first, block.data(), static_cast<int>(block.size())) && ok;
        ok = memory->Commit() && ok;
        ok = memory->Release() && ok;
        wall.push_back(Ms(Clock::now() - start));
        figures.ok = figures.ok && ok;
        figures.addressSets = counting.addressSets;
        figures.pageReads = counting.pageReads;
        figures.pageWrites = counting.pageWrites;
        figures.failures += counting.failures;
    }
    std::sort(wall.begin(), wall.end());
    figures.medianMs = wall[wall.size() / 2];
    figures.minMs = wall.front();
    figures.maxMs = wall.back();
    return figures;
}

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
    if (!rigLink.Open())
        return 1;
    orvel::CSerialDataDoc& doc = rigLink.Doc();
    orvel::SerialDataDocLink link(doc);

    const Figures without = Measure(link, entry->ecuType, false, runs);
    const Figures with = Measure(link, entry->ecuType, true, runs);
    doc.GetChannel().Close(true, true);
    if (!without.ok || !with.ok) {
        std::fprintf(stderr, "%s: a programming run failed\n", key.c_str());
        return 1;
    }
    // Address-set 7 bytes + reply 6; page-read 6 + reply 14.
    const int sets = with.addressSets - without.addressSets;
    const int reads = with.pageReads - without.pageReads;
    const double floorMs =
        orvel::WireTimeUs(static_cast<uint64_t>(sets) * 13 + static_cast<uint64_t>(reads) * 20) /
            1000.0 +
        sets * 200.0;
    std::printf("%s (type %d), installer block %d..%d, %d runs each:\n", key.c_str(),
                entry->ecuType, with.first, with.last, runs);
    for (const auto& [name, f] : {std::pair{"without read-back", without}, {"with read-back", with}}) {
        std::printf("  %-17s median %6.0f ms (min %.0f, max %.0f); %d address-sets, %d page "
                    "writes, %d page reads, %d failed\n",
                    name, f.medianMs, f.minMs, f.maxMs, f.addressSets, f.pageWrites, f.pageReads,
                    f.failures);
    }
    std::printf("  read-back adds %.0f ms; its floor %.0f ms (%d address-sets with 200 ticks, %d "
                "page reads, at the bus rate); ratio %.2f\n",
                with.medianMs - without.medianMs, floorMs, sets, reads,
                (with.medianMs - without.medianMs) / floorMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return orvel::bench::RunEachSystem(argc, argv, RunSystem);
}

// Packet construction, validation and hex formatting: the per-command cost of the link.
#include <benchmark/benchmark.h>

#include "LinkPacket.h"

namespace {

// Builds the packet inside the loop, so construction is timed along with the check and the
// formatting. DoNotOptimize keeps the unused results from being removed.
void BM_BuildValidateFormat(benchmark::State& state) {
    const uint8_t page[] = {0x3B, 0x41, 1, 2, 3, 4, 5, 6, 7, 8};
    // One buffer serves all iterations.
    char text[64];
    for (auto _ : state) {
        orvel::CLinkPacket packet(0xC0, 0xC1, page, sizeof page, 1);
        benchmark::DoNotOptimize(packet.IsValidFrame());
        benchmark::DoNotOptimize(packet.FormatHex(text, sizeof text));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildValidateFormat);

// Construction alone, with two data bytes where the benchmark above has ten.
void BM_BuildOnly(benchmark::State& state) {
    const uint8_t query[] = {0x3C, 0x13};
    for (auto _ : state) {
        orvel::CLinkPacket packet(0xC0, 0xC1, query, sizeof query, 1);
        benchmark::DoNotOptimize(packet.GetRecord().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildOnly);

void BM_FormatHexString(benchmark::State& state) {
    const uint8_t page[] = {0x3B, 0x41, 1, 2, 3, 4, 5, 6, 7, 8};
    // Built once outside the loop, so only the formatting is timed, here with the overload that
    // takes no buffer from the caller.
    orvel::CLinkPacket packet(0xC0, 0xC1, page, sizeof page, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(packet.FormatHex());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatHexString);

}  // namespace

// Throughput of the frame receiver on clean traffic and on traffic with noise.
#include <benchmark/benchmark.h>

#include <vector>

#include "FrameReceiver.h"

namespace {

// Counts frames without keeping them, so storing them does not weigh on the measured time.
struct CountingSink final : orvel::FrameSink {
    size_t frames = 0;
    void OnFrame(const orvel::BusFrame&) override { ++frames; }
};

// Builds 1000 frames in one run of bytes. With noise, three stray bytes go before frames 0, 3, 6
// up to 999, which is 334 times.
std::vector<uint8_t> Traffic(bool noisy) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 1000; ++i) {
        const uint8_t data[] = {0x3F, 0x12, 1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(i)};
        const orvel::BusFrame frame = orvel::MakeBusFrame(0xC1, 0xC0, data, sizeof data);
        if (noisy && i % 3 == 0)
            bytes.insert(bytes.end(), {0x00, 0x34, 0x9A});
        bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.begin() + frame.length);
    }
    return bytes;
}

void BM_Receive(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Traffic(state.range(0) != 0);
    size_t frames = 0;
    for (auto _ : state) {
        // A new receiver per iteration starts with no state from the previous pass.
        orvel::FrameReceiver receiver;
        CountingSink sink;
        receiver.Feed(bytes.data(), bytes.size(), 0, sink);
        frames = sink.frames;
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    // Frames found in the last pass; comparing the clean and noisy runs shows whether noise cost
    // any.
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_Receive)->Arg(0)->Arg(1);

}  // namespace

// The diagnostics screen's own work: reading a test data file (the shipped one and one of the
// largest allowed, 256 tests with long texts) and one 300 ms tick of the sequence without the
// bus exchange. Both run on the user-interface thread, so they must stay far below a tick.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "DiagnosticSequence.h"
#include "TestData.h"

namespace {

std::string ShippedFile() {
    std::ifstream in(ORVEL_TEST_DATA_FILE, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string LargestFile() {
    std::string file;
    const std::string text(200, 't');
    for (int i = 0; i < 256; ++i) {
        file += std::to_string(i) + "|in|10|5|0||\"Test " + std::to_string(i) + "\"|" + text + "|" +
                text + "|" + text + "|" + text + "||1\r\n";
    }
    return file;
}

void BM_ReadShippedTestData(benchmark::State& state) {
    const std::string file = ShippedFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvel::ReadTestData(file).tests.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadShippedTestData);

void BM_Read256Tests(benchmark::State& state) {
    const std::string file = LargestFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvel::ReadTestData(file).tests.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Read256Tests);

// A unit that answers every status query at once with the same frame.
class InstantUnit final : public orvel::CommandSender {
public:
    uint32_t SendCommand(orvel::CLinkPacket&, orvel::CLinkPacket& reply, uint32_t) override {
        const uint8_t frame[] = {0x94, 0xC1, 0xC0, 0x3F, 0x10, 0, 0, 0, 0, 0, 0x20, 0, 0};
        reply = orvel::CLinkPacket::Delivered(frame, sizeof frame);
        return orvel::LINK_OK;
    }
};

class NoMessages final : public orvel::MessageBoxSeam {
public:
    using MessageBoxSeam::Show;
    orvel::MbAnswer Show(const std::string&, const std::string&, orvel::MbButtons buttons,
                         orvel::MbIcon) override {
        return FirstButton(buttons);
    }
};

void BM_SequenceTick(benchmark::State& state) {
    orvel::FormRecorder form;
    InstantUnit unit;
    orvel::VirtualClock clock;
    NoMessages messages;
    orvel::CDiagnosticSequence sequence(form, unit, clock, messages);
    sequence.Open(ORVEL_TEST_DATA_FILE, orvel::DataFolders("/nonexistent", ""), "TestOrder.dat");
    sequence.PressStartStop();
    for (auto _ : state)
        sequence.Tick();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SequenceTick);

}  // namespace

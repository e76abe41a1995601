// The time to write one backup of a unit (the archive, its side file with a module image, both
// flushed to the disk and put in place whole), with the unit's folder at its limit so that each
// write also removes the oldest backup.
//
//   bench_memory_backup [--benchmark_...]   (ORVEL_BENCH_FOLDER: where the backups go; default
//                                            a new folder under the system's temporary folder)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "Backups.h"

namespace {

orvel::UnitBackup Unit() {
    orvel::UnitBackup backup;
    backup.alphaCode = "MBQ";
    backup.words.assign(128, 0x1234);
    const char serial[] = "MBQ00005A0AA";
    for (int i = 0; i < 6; ++i)
        backup.words[static_cast<size_t>(8 + i)] =
            static_cast<uint16_t>((serial[2 * i] << 8) | serial[2 * i + 1]);
    backup.modules.push_back({"starter", 0xB1, 0, std::vector<uint16_t>(12, 0x00AA)});
    return backup;
}

void BM_WriteBackup(benchmark::State& state) {
    const char* chosen = std::getenv("ORVEL_BENCH_FOLDER");
    const std::filesystem::path folder =
        chosen != nullptr ? std::filesystem::path(chosen)
                          : std::filesystem::temp_directory_path() / "orvel-bench-backups";
    std::filesystem::remove_all(folder);
    orvel::CBackupStore store(folder.string(), orvel::CBackupStore::kDefaultKept);
    orvel::UnitBackup backup = Unit();
    auto now = std::chrono::system_clock::now();
    uint16_t change = 0;
    std::string path, error;
    // The unit's folder at its limit first.
    for (int i = 0; i < orvel::CBackupStore::kDefaultKept; ++i) {
        backup.words[60] = ++change;
        now += std::chrono::seconds(1);
        store.Write(backup, now, path, error);
    }
    for (auto _ : state) {
        backup.words[60] = ++change;  // a backup of the same content is not written again
        now += std::chrono::seconds(1);
        if (store.Write(backup, now, path, error) != orvel::CBackupStore::WriteResult::Written) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

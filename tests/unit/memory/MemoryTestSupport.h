#pragma once
// Shared pieces of the memory-model tests: the services over a fake unit, a recording
// progress seam and deterministic fixture images with valid checksums.

#include <memory>
#include <string>
#include <vector>

#include "EEPROMClass.h"
#include "FakeUnit.h"
#include "RecordingProgress.h"

namespace orvel::testing {

struct MemoryRig {
    explicit MemoryRig(bool reversed = false) : unit(reversed) {
        services.link = &unit;
        services.clock = &clock;
        services.messages = &messages;
        services.progress = &progress;
        services.localTime = &localTime;
        // The protocol tests compare the commands of the writes themselves; the read-back
        // after them has tests of its own.
        services.verifyWrites = false;
    }
    FakeUnit unit;
    VirtualClock clock;
    ScriptedMessages messages;
    RecordingProgress progress;
    FixedLocalTime localTime{LocalDateTime{2004, 7, 15, 13, 45}};
    MemoryServices services;
};

// A deterministic image for an ECU type: pseudo-random words, a serial number with the given
// code in words 8..13, and checksums made valid by the type's own rules.
inline std::vector<uint16_t> FixtureImage(int ecuType, const std::string& code, uint32_t seed) {
    std::vector<uint16_t> words(128);
    uint32_t state = seed * 2654435761u + static_cast<uint32_t>(ecuType);
    for (auto& word : words) {
        state = state * 1664525u + 1013904223u;
        word = static_cast<uint16_t>(state >> 16);
    }
    const std::string serial = code + "12345A6BC";
    for (size_t i = 0; i < 6; ++i) {
        words[8 + i] = static_cast<uint16_t>((static_cast<uint8_t>(serial[2 * i]) << 8) |
                                             static_cast<uint8_t>(serial[2 * i + 1]));
    }
    OfflineUnitLink offline;
    MemoryServices services;
    services.link = &offline;
    auto memory = CreateEEPROMClass(ecuType, services);
    if (memory) {
        uint16_t* image = memory->GetWordPtr(0, false);
        for (size_t i = 0; i < words.size(); ++i)
            image[i] = words[i];
        memory->UpdateChecksums();
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = image[i];
    }
    return words;
}

}  // namespace orvel::testing

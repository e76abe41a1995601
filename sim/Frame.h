#pragma once
// A frame that reached a simulated node, with the time its last byte arrived.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FrameReceiver.h"

namespace orvel::sim {

struct ReceivedFrame {
    std::vector<uint8_t> bytes;  // header .. checksum
    uint64_t endUs = 0;

    ReceivedFrame() = default;
    ReceivedFrame(const BusFrame& frame, uint64_t atUs)
        : bytes(frame.bytes.begin(), frame.bytes.begin() + frame.length), endUs(atUs) {}

    uint8_t Destination() const { return bytes[1]; }
    uint8_t Source() const { return bytes[2]; }
    size_t DataLength() const { return bytes.size() - 4; }
    // Data byte i (frame byte 3 + i); 0 past the data.
    uint8_t Data(size_t i) const { return i < DataLength() ? bytes[3 + i] : 0; }
};

}  // namespace orvel::sim

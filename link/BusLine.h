#pragma once
// Facts of the serial line of the vehicle bus, stated once.

#include <cstdint>

namespace orvel {

// 9600 baud, 8 data bits, no parity, one stop bit: 10 bit times per byte.
inline constexpr uint32_t kBusBaudRate = 9600;
inline constexpr uint32_t kBitsPerByte = 10;
// Wire time of n bytes in microseconds.
inline constexpr uint64_t WireTimeUs(uint64_t bytes) {
    return bytes * kBitsPerByte * 1000000ull / kBusBaudRate;
}

}  // namespace orvel

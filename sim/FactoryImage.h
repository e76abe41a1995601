#pragma once
// The image a control unit leaves the factory with, for one system of the identification table:
// the serial number whose alpha code is the system's key, a programming date, plausible feature
// settings, siren tones 1 to 6, no valet code, no remotes, and the family's checksums. The
// factory-defaults archives are written from it, and the simulator starts from those archives
// (or, when they are missing, from this image directly), so both always agree.

#include <cstdint>
#include <string>
#include <vector>

#include "SystemTable.h"

namespace orvel::sim {

// Serial number of the factory image of a row: key, five digits from the row's position, then
// "A0AA" (valid for the identification table's serial-number check).
std::string FactorySerial(const CSystemEntry& entry, size_t rowIndex);

// 128 words; empty when the ECU type has no memory class.
std::vector<uint16_t> BuildFactoryImage(const CSystemEntry& entry, size_t rowIndex);

// Position of an entry in the table (for its serial number); the table size when absent.
size_t RowIndexOf(const CSystemEntry& entry);

}  // namespace orvel::sim

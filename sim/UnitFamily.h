#pragma once
// What differs between the families of control units on the wire: where each bit of the
// status reply lies, what each output command switches, the byte order of EEPROM pages and
// where the remote-learning fields sit in the status reply.

#include <cstdint>
#include <span>
#include <vector>

#include "PageMemory.h"
#include "Vehicle.h"

namespace orvel::sim {

enum class Family { Varro, OstraA, OstraB, OstraC, Tessel, Tessel9, Kestav };

// One bit of the status reply: data byte (reply data byte i, i >= 2), bit number, signal.
// Rows that name the same bit are ORed.
struct StatusBit {
    uint8_t data;
    uint8_t bit;
    Signal signal;
};

enum class CommandAction : uint8_t {
    Toggle,    // the output changes state
    Pulse,     // the output is on for a moment
    Flash,     // the output blinks until it is switched off again
    Arm,       // arms or disarms the system
    Engine,    // starts the engine, or stops a running remote start
    Windows,   // rolls both windows up, or stops them
    Unlock,    // pulses unlock; a second unlock within the pulse unlocks all doors
    ClearAll,  // every output off
};

// An output command {0x3B, code} to the control unit.
struct OutputCommand {
    uint8_t code;
    CommandAction action;
    Output output;
};

struct FamilyTraits {
    Family family;
    const char* name;
    std::span<const StatusBit> statusBits;
    int tachometerData;  // data byte of the tachometer, -1 when none
    PageByteOrder pageOrder;
    std::span<const OutputCommand> commands;
    bool batteryReading;  // the history query answers temperature and battery counts
};

// Family of an ECU type; null for a type that no family answers with.
const FamilyTraits* TraitsFor(int ecuType);
// Extra status bits of single ECU types of a family (armed polarity, door polarity).
std::vector<StatusBit> TypeStatusBits(int ecuType);
const OutputCommand* FindCommand(const FamilyTraits& traits, uint8_t code);

// Frame bytes (header = 0) of the remote-learning fields of the status reply: the bank byte
// (low nibble = remote slot) and the press byte (0x80 press, low nibble remote kind, 0x20 first
// press, 0x40 learned, 0xC0 learned dealer remote).
struct RemoteFieldBytes {
    uint8_t bankFrameByte;
    uint8_t pressFrameByte;
};
RemoteFieldBytes RemoteFieldsFor(int ecuType);

// Number of data bytes of every control-unit status reply (0x3F 0x10 and seven bytes).
inline constexpr uint8_t kStatusReplyData = 9;

}  // namespace orvel::sim

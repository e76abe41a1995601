#pragma once
// What crosses the bus between the program and the remote start module (node 0xB1): the
// module's 12-word memory image, its 13-byte status reply, the catalogue of commands the
// remote start screen and its input/output dialog send, and the engine-speed rule that turns
// the module's tachometer period count into revolutions per minute.

#include <cstdint>
#include <optional>

#include "CommandSender.h"
#include "LinkPacket.h"

namespace orvel {

// One field of the module's memory image: its word and the bits it takes.
struct StarterField {
    int word;
    uint16_t mask;
};

// The module's memory image, one row per field.
struct StarterImage {
    static constexpr int kWords = 12;
    static constexpr int kWorkingWords = 9;  // words 0..8, the ones the screen edits

    // clang-format off
    static constexpr StarterField kEngineTypeOption    {0, 0x0001};  // a two-way choice
    static constexpr StarterField kVoltageCheck        {0, 0x0002};  // 1 = enabled
    static constexpr StarterField kTemperatureCheck    {0, 0x0004};  // 1 = enabled
    static constexpr StarterField kEngineDetection     {0, 0x0008};  // 0 tachometer, 1 engine type
    static constexpr StarterField kVersion4Option      {0, 0x0010};  // modules of version 4 on
    static constexpr StarterField kFurtherOption       {0, 0x0020};
    static constexpr StarterField kLearnedPeriod       {1, 0xFFFF};  // written by the module
    static constexpr StarterField kTemperatureThreshold{2, 0x00FF};  // raw thermistor count
    static constexpr StarterField kVoltageThreshold    {2, 0xFF00};  // raw voltage count
    static constexpr StarterField kEngineTypeValue     {3, 0x00FF};  // 5..25
    static constexpr StarterField kShutdown            {3, 0xFF00};  // minutes, 5..60
    static constexpr StarterField kInterval            {4, 0xFFFF};  // minutes
    static constexpr StarterField kTiming              {5, 0x00FF};  // units of 10 ms
    static constexpr StarterField kLearnedReport       {6, 0xFFFF};  // kept, not shown
    static constexpr StarterField kPulseFactor         {7, 0x00FF};  // 1..16
    static constexpr StarterField kCalibration         {8, 0xFFFF};  // factor x 1000
    // clang-format on
    static constexpr int kClearedFirst = 9;  // words 9 and 10 are written as 0
    static constexpr int kKeptWord = 11;     // written back as the module holds it

    // The field's value (shifted down), and the word with the field replaced.
    static uint16_t Get(const uint16_t* words, StarterField field);
    static void Set(uint16_t* words, StarterField field, unsigned value);
    // 0 and 0xFFFF: the module's battery reading is not calibrated.
    static bool IsCalibrated(uint16_t calibrationWord) {
        return calibrationWord != 0 && calibrationWord != 0xFFFF;
    }
};

// The module's answer to the status query.
struct StarterStatus {
    static constexpr size_t kFrameLength = 13;

    // Frame byte 5.
    enum Input : uint8_t {
        kVoltageLow = 0x01,
        kTemperatureLow = 0x02,
        kEngineRunning = 0x04,
        kDieselBulb = 0x08,
        kHoodOpen = 0x10,
        kManualTransmission = 0x20,
        kBrakeLights = 0x40,
        kBackupLights = 0x80,
    };
    // Frame byte 6 (bits 2 and 5 are not used).
    enum Output : uint8_t {
        kSrs = 0x01,
        kIgnition = 0x02,
        kStartEngine = 0x08,
        kAccessory = 0x10,
        kPulse1 = 0x40,
        kPulse2 = 0x80,
    };
    // Results of the last learning (frame byte 9, bits 2..4).
    enum LearnResult { kNoCode = 0, kFail = 1, kPass = 2 };
    static constexpr uint16_t kNoEngineSignal = 0x6666;  // period count without a signal

    uint8_t inputs = 0;
    uint8_t outputs = 0;
    uint16_t periodCount = 0;  // frame byte 8 x 256 + frame byte 7
    int learnResult = 0;
    uint8_t temperatureCount = 0;  // raw thermistor count
    uint8_t voltageCount = 0;      // raw battery count

    bool Has(Input bit) const { return (inputs & bit) != 0; }
    bool Has(Output bit) const { return (outputs & bit) != 0; }
};

// The status reply in a receive buffer: a 13-byte frame carrying the reply mark. Nothing for
// anything else (a failed exchange leaves the buffer empty).
std::optional<StarterStatus> DecodeStarterStatus(const CLinkPacket& reply);
// The learn result field of a status reply, (frame byte 9 >> 2) & 7.
int LearnResultOf(const CLinkPacket& reply);
// Frame byte n of a receive buffer (0 beyond the buffer).
uint8_t FrameByte(const CLinkPacket& reply, size_t n);

// Engine speed in revolutions per minute from the tachometer period count and the pulse
// factor: trunc((1 / (period x factor)) / 1.45e-7). 0 when the product is 0.
int EngineSpeed(uint32_t periodCount, int pulseFactor);

// Every command of the remote start screen and its input/output dialog.
enum class StarterCommand {
    KeepAlive,  // control-unit status query
    VersionQuery,
    ScreenEntry,
    Learn,  // learn the tachometer or set the engine type; third byte: option index
    StatusQuery,
    ClearAllOutputs,
    ScreenExit,
    ToggleIgnition,
    PulseStarter,
    ToggleAccessory,
    ToggleSrs,
    TogglePulse1,
    TogglePulse2,
    StartEngine,
    ReadThresholds,
    BatteryReading,  // the control unit's raw battery count (frame byte 6)
};

struct StarterCommandRow {
    StarterCommand command;
    uint8_t destination;
    uint8_t op;
    uint8_t item;
    uint8_t driverFlag;
};

// clang-format off
inline constexpr StarterCommandRow kStarterCommands[] = {
    {StarterCommand::KeepAlive,       NODE_CONTROL_UNIT, OP_QUERY, 0x10, 0},
    {StarterCommand::VersionQuery,    NODE_STARTER,      OP_QUERY, 0x13, 1},
    {StarterCommand::ScreenEntry,     NODE_STARTER,      OP_SET,   0x21, 0},
    {StarterCommand::Learn,           NODE_STARTER,      OP_SET,   0x10, 1},
    {StarterCommand::StatusQuery,     NODE_STARTER,      OP_QUERY, 0x10, 1},
    {StarterCommand::ClearAllOutputs, NODE_STARTER,      OP_SET,   0x3F, 0},
    {StarterCommand::ScreenExit,      NODE_STARTER,      OP_SET,   0x7F, 0},
    {StarterCommand::ToggleIgnition,  NODE_STARTER,      OP_SET,   0x30, 0},
    {StarterCommand::PulseStarter,    NODE_STARTER,      OP_SET,   0x31, 0},
    {StarterCommand::ToggleAccessory, NODE_STARTER,      OP_SET,   0x32, 0},
    {StarterCommand::ToggleSrs,       NODE_STARTER,      OP_SET,   0x34, 0},
    {StarterCommand::TogglePulse1,    NODE_STARTER,      OP_SET,   0x35, 0},
    {StarterCommand::TogglePulse2,    NODE_STARTER,      OP_SET,   0x36, 0},
    {StarterCommand::StartEngine,     NODE_STARTER,      OP_SET,   0x38, 0},
    {StarterCommand::ReadThresholds,  NODE_STARTER,      OP_SET,   0x20, 0},
    {StarterCommand::BatteryReading,  NODE_CONTROL_UNIT, OP_QUERY, 0x11, 1},
};
// clang-format on

// Sends one command of the catalogue from this program with the 500 ms reply time-out; the
// reply lands in reply. extra, when given, is a third data byte (the learn command's option
// index). Returns the link's status word.
uint32_t SendStarterCommand(CommandSender& sender, StarterCommand command, CLinkPacket& reply,
                            std::optional<uint8_t> extra = std::nullopt);
// The same for commands whose reply nobody reads.
uint32_t SendStarterCommand(CommandSender& sender, StarterCommand command,
                            std::optional<uint8_t> extra = std::nullopt);

}  // namespace orvel

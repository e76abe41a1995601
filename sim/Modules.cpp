/*
 * Plays the bus units (remote start, voice, windows, siren, pager) by turning one request into at
 * most one reply. Byte 0 of a request is the operation, 0x3C to read and 0x3B to command, and byte
 * 1 is the item; replies begin with 0x3F and the item, while an empty result means the unit stays
 * silent. The starter and voice units offer a request to HandlePageCommand first, the window
 * modules only after requests that name a channel. The starter works on a Vehicle held by
 * reference, so its commands change state that other users of that vehicle see.
 */
#include "Modules.h"

#include <algorithm>

namespace orvel::sim {

// The address set by item 0x40 is kept in the memory, and the page read (0x3C 0x12) and page write
// (0x3B 0x41) use it, so the order of requests matters. Callers have already checked that op and
// item are present. An empty result means this is no page command and the caller goes on decoding.
std::optional<ReplyData> HandlePageCommand(PageMemory& memory, const ReceivedFrame& request) {
    const uint8_t op = request.Data(0);
    const uint8_t item = request.Data(1);
    if (op == 0x3B && item == 0x40) {
        memory.SetAddress(request.Data(2));
        return ReplyData{0x3F, 0x40};
    }
    if (op == 0x3C && item == 0x12) {
        ReplyData reply{0x3F, 0x12};
        const PageMemory::Page page = memory.ReadPage();
        reply.insert(reply.end(), page.begin(), page.end());
        return reply;
    }
    if (op == 0x3B && item == 0x41) {
        // Ten bytes are op, item and eight bytes of data. A shorter write changes nothing but is
        // still acknowledged.
        if (request.DataLength() >= 10) {
            PageMemory::Page page;
            for (size_t i = 0; i < page.size(); ++i)
                page[i] = request.Data(2 + i);
            memory.WritePage(page);
        }
        return ReplyData{0x3F, 0x41};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- remote start module

std::vector<uint16_t> DefaultStarterImage() {
    // Words 2 and 3 pack two byte values, high byte first in the expression: StatusReply takes the
    // voltage threshold 150 from the top of word 2 and the temperature threshold 79 from the
    // bottom. Word 1 agrees with PeriodCount: 900 rpm at pulse factor 1 gives 7662.8, cut to 7662.
    return {
        0x0006,           // 0: voltage and temperature checks on, tachometer detection
        7662,             // 1: learned period count (about 900 rpm)
        (150 << 8) | 79,  // 2: voltage threshold 150 (about 10.9 V), temperature -15 C
        (15 << 8) | 10,   // 3: shut down after 15 minutes, engine-type value 10
        120,              // 4: start every 2 hours
        100,              // 5: timing 1.00 s
        0x0100,           // 6: learned by the module
        1,                // 7: pulse factor 1
        1000,             // 8: calibration factor 1.000
        0,
        0,
        0,
    };
}

StarterModule::StarterModule(Vehicle& vehicle)
    : m_vehicle(vehicle), m_memory(kWordCount, PageByteOrder::Standard) {
    m_memory.Load(DefaultStarterImage());
}

// Scales the tachometer reading so that kIdleTach gives exactly kIdleRpm. Multiplying before
// dividing keeps the integer division from throwing away readings below idle.
uint32_t StarterModule::EngineRpm(uint64_t nowUs) const {
    return static_cast<uint32_t>(m_vehicle.Tachometer(nowUs)) * kIdleRpm / Vehicle::kIdleTach;
}

// A tachometer value set by hand counts as a running engine, except during cranking, when the
// signal comes from the starter turning it.
bool StarterModule::EngineRunning(uint64_t nowUs) const {
    return m_vehicle.engineRunning || (!m_vehicle.Cranking(nowUs) && m_vehicle.manualTach > 0);
}

// The count falls as speed or pulse factor rises: 900 rpm gives 7662 at factor 1 and 3831 at
// factor 2. Zero speed is answered first, because the formula would divide by it.
uint16_t StarterModule::PeriodCount(uint64_t nowUs) const {
    const uint32_t rpm = EngineRpm(nowUs);
    if (rpm == 0)
        return kEngineOffCount;
    // Only the low byte of word 7 is the factor. A programmed zero is treated as 1 to keep the
    // divisor above zero.
    const uint32_t factor = std::max<uint32_t>(1, m_memory.Word(7) & 0xFF);
    // speed = 1 / (count * factor) / 1.45e-7; a very slow signal saturates the counter.
    const double count = 1.0 / (rpm * 1.45e-7 * factor);
    // The limit must come before the cast, as converting a double beyond the range of uint16_t is
    // undefined. At 100 rpm and factor 1 the count would be about 68965 and becomes 65534.
    return static_cast<uint16_t>(std::min(count, 65534.0));
}

ReplyData StarterModule::StatusReply(uint64_t nowUs) const {
    const Vehicle& v = m_vehicle;
    const uint16_t thresholds = m_memory.Word(2);
    uint8_t inputs = 0;
    // Both limits are strict: with the default word 2, a voltage count of 149 sets bit 0x01 and
    // 150 does not, while a temperature count of 80 sets bit 0x02 and 79 does not.
    if (v.voltageCount < (thresholds >> 8))
        inputs |= 0x01;
    if (v.temperatureCount > (thresholds & 0xFF))
        inputs |= 0x02;  // colder = higher count
    if (EngineRunning(nowUs))
        inputs |= 0x04;
    if (v.diesel)
        inputs |= 0x08;
    if (v.hood)
        inputs |= 0x10;
    if (!v.automatic)
        inputs |= 0x20;
    if (v.Value(Signal::BrakeIn, nowUs))
        inputs |= 0x40;
    if (v.backupLights)
        inputs |= 0x80;
    uint8_t outputs = 0;
    if (v.remoteStart)
        outputs |= 0x01;
    if (v.ignitionOutput)
        outputs |= 0x02;
    if (v.Cranking(nowUs))
        outputs |= 0x08;
    if (v.accessory)
        outputs |= 0x10;
    if (v.pulse1)
        outputs |= 0x40;
    if (v.pulse2)
        outputs |= 0x80;
    // The count is sent low byte first, so 7662 (0x1DEE) goes out as 0xEE, 0x1D. The learn result
    // sits in bits 2 to 4 of the next byte, where result 2 reads as 0x08.
    const uint16_t count = PeriodCount(nowUs);
    return ReplyData{0x3F,
                     0x10,
                     inputs,
                     outputs,
                     static_cast<uint8_t>(count),
                     static_cast<uint8_t>(count >> 8),
                     static_cast<uint8_t>((learnResult & 7) << 2),
                     v.temperatureCount,
                     v.voltageCount};
}

// Has the same two leading bytes as StatusReply but just one byte of state, so the length tells
// them apart. The flash code fills bits 2 to 4, code 5 giving 0x14, and the flags use the bits
// around it. The engine bits follow engineRunning alone, so a hand-set tachometer value does not
// raise them as it does in StatusReply.
ReplyData StarterModule::Report(uint64_t nowUs) const {
    const Vehicle& v = m_vehicle;
    uint8_t b = static_cast<uint8_t>((flashCode & 7) << 2);
    if (v.remoteStart)
        b |= 0x80;
    if (v.engineRunning && aboveIdle)
        b |= 0x40;
    if (v.engineRunning)
        b |= 0x20;
    if (v.hood)
        b |= 0x02;
    if (v.Value(Signal::BrakeIn, nowUs))
        b |= 0x01;
    return ReplyData{0x3F, 0x10, b};
}

// Every 0x3B item that gets past the page commands is acknowledged, known or not, and the effect
// shows up in a later StatusReply or Report. Most output items are toggles, so a repeated request
// undoes the first.
std::optional<ReplyData> StarterModule::Handle(const ReceivedFrame& request, uint64_t nowUs) {
    if (request.DataLength() < 2)
        return std::nullopt;
    if (auto reply = HandlePageCommand(m_memory, request))
        return reply;
    const uint8_t op = request.Data(0);
    const uint8_t item = request.Data(1);
    Vehicle& v = m_vehicle;
    if (op == 0x3C) {
        if (item == 0x13)
            return ReplyData{0x3F, 0x13, version};
        if (item == 0x10)
            return StatusReply(nowUs);
        // An unknown read item gets a bare acknowledgement without data instead of silence.
        return ReplyData{0x3F, item};
    }
    if (op != 0x3B)
        return std::nullopt;
    switch (item) {
        case 0x21:
            screenActive = true;
            break;
        case 0x7F:
            screenActive = false;
            break;
        case 0x10: {
            // Learn: in tachometer mode the module takes the running engine's period count;
            // in engine-type mode it takes the engine type as set.
            const bool engineTypeMode = (m_memory.Word(0) & 0x0008) != 0;
            // Result 2 reports success and 1 that no engine was running to learn from. In
            // engine-type mode nothing is measured, so success is immediate and the memory stays
            // as it was.
            if (engineTypeMode) {
                learnResult = 2;
            } else if (EngineRunning(nowUs)) {
                m_memory.SetWord(1, PeriodCount(nowUs));
                // Records the pulse factor in force while learning under a high byte of 0x01:
                // factor 1 stores 0x0101.
                m_memory.SetWord(6, static_cast<uint16_t>(0x0100 | (m_memory.Word(7) & 0xFF)));
                learnResult = 2;
            } else {
                learnResult = 1;
            }
            break;
        }
        case 0x3F:
            v.StopEngine();
            v.accessory = v.pulse1 = v.pulse2 = false;
            break;
        case 0x30:
            v.ignitionOutput = !v.ignitionOutput;
            break;
        case 0x31:  // pulse the starter: with the ignition on the engine catches
            v.crankUntil = nowUs + Vehicle::kCrankUs;
            // With the ignition output off the crank time still runs, but remoteStart is left as
            // it was.
            if (v.ignitionOutput)
                v.remoteStart = true;
            break;
        case 0x32:
            v.accessory = !v.accessory;
            break;
        case 0x34:
            // Switching off also stops the engine; switching on sets the flag without calling
            // StartEngine, unlike item 0x38.
            v.remoteStart = !v.remoteStart;
            if (!v.remoteStart)
                v.StopEngine();
            break;
        case 0x35:
            v.pulse1 = !v.pulse1;
            break;
        case 0x36:
            v.pulse2 = !v.pulse2;
            break;
        case 0x38:
            // The direction is chosen by remoteStart and not by engineRunning, so an engine
            // running without remote start is sent to StartEngine.
            if (v.remoteStart) {
                v.StopEngine();
            } else {
                v.StartEngine(nowUs);
            }
            break;
        default:
            break;  // 0x20 read thresholds and others: nothing to show
    }
    return ReplyData{0x3F, item};
}

// ---------------------------------------------------------------- voice module

std::vector<uint16_t> DefaultVoiceImage() {
    return {0x0030, 0x0000, 0x2222, 0x3333, 0x4444, 0x5555, 0x00B7, 0x7777};
}

VoiceModule::VoiceModule() : m_memory(kWordCount, PageByteOrder::Standard) {
    m_memory.Load(DefaultVoiceImage());
}

std::optional<ReplyData> VoiceModule::Handle(const ReceivedFrame& request) {
    if (request.DataLength() < 2)
        return std::nullopt;
    if (auto reply = HandlePageCommand(m_memory, request))
        return reply;
    const uint8_t op = request.Data(0);
    const uint8_t item = request.Data(1);
    if (op == 0x3C)
        return item == 0x13 ? ReplyData{0x3F, 0x13, version} : ReplyData{0x3F, item};
    if (op != 0x3B)
        return std::nullopt;
    // Only these two commands are remembered, each replacing the one before; other items are
    // acknowledged and leave no trace.
    if (item == 0x20 || item == 0x23) {
        lastCommand = item;
        lastMessage = request.Data(2);
    }
    return ReplyData{0x3F, item};
}

// ---------------------------------------------------------------- window modules

std::vector<uint16_t> DefaultWindowImage(size_t channel) {
    std::vector<uint16_t> words(WindowModules::kWordCount, 0x0000);
    // Word 0 holds the module's own channel number, which makes the images of different channels
    // distinguishable. The two settings sit in the high bytes: 0x4000 is 64 times 256.
    words[0] = static_cast<uint16_t>(channel);
    words[47] = 0x0000;  // option off
    words[55] = 0x4000;  // second setting 64
    words[63] = 0x8000;  // first setting 128
    return words;
}

namespace {

// One row serves both directions: Handle looks up the output by command, and OutputName looks up
// the name by output. A new test command also has to be added to the channelCommand list in
// Handle, or it never reaches the table.
struct WindowTest {
    uint8_t command;
    WindowModules::WindowOutput output;
    const char* name;
};

// The test commands of the window modules and what each does to the module's window output.
// clang-format off
constexpr WindowTest kWindowTests[] = {
    {0x18, WindowModules::WindowOutput::RollingUp,   "rolling-up"},
    {0x19, WindowModules::WindowOutput::RollingDown, "rolling-down"},
    {0x1A, WindowModules::WindowOutput::Stopped,     "stopped"},
    {0x1B, WindowModules::WindowOutput::AutoUp,      "auto-up"},
    {0x1D, WindowModules::WindowOutput::AutoDown,    "auto-down"},
};
// clang-format on

const WindowTest* FindWindowTest(uint8_t command) {
    for (const WindowTest& test : kWindowTests) {
        if (test.command == command)
            return &test;
    }
    return nullptr;
}

}  // namespace

WindowModules::WindowModules(size_t channels) {
    if (channels > kMaxChannels)
        channels = kMaxChannels;
    // Channels count from 1 while the vectors count from 0, so channel k lives at index k - 1.
    // With zero channels both stay empty and Handle answers nothing.
    for (size_t k = 1; k <= channels; ++k) {
        m_memories.emplace_back(kWordCount, PageByteOrder::Standard);
        m_memories.back().Load(DefaultWindowImage(k));
    }
    m_outputs.assign(channels, WindowOutput::Stopped);
}

const char* WindowModules::OutputName(WindowOutput output) {
    for (const WindowTest& test : kWindowTests) {
        if (test.output == output)
            return test.name;
    }
    return "stopped";
}

// Stands for all window modules at once. Requests naming a channel are sorted out first and select
// that module, then page commands go to the selected one, and the rest is answered as a group.
std::optional<ReplyData> WindowModules::Handle(const ReceivedFrame& request) {
    if (m_memories.empty() || request.DataLength() < 2)
        return std::nullopt;
    const uint8_t op = request.Data(0);
    const uint8_t item = request.Data(1);
    const size_t length = request.DataLength();

    // Requests that name a channel: only that module answers.
    const bool channelQuery = op == 0x3C && length == 3 && (item == 0x13 || item == 0x10);
    // Item 0x10 is left out here because as a command it controls switch programming, where byte 2
    // is an action and not a channel.
    const bool channelCommand = op == 0x3B && length == 3 &&
                                (item == 0x11 || item == 0x18 || item == 0x19 || item == 0x1A ||
                                 item == 0x1B || item == 0x1D);
    if (channelQuery || channelCommand) {
        const uint8_t channel = request.Data(2);
        // An absent module cannot answer, hence silence. The check also keeps the index channel -
        // 1 within m_outputs.
        if (channel < 1 || channel > m_memories.size())
            return std::nullopt;
        // Page commands carry no channel, so they go to the module named last: after a version
        // query for channel 2, a page read returns the memory of channel 2.
        m_selected = channel;
        if (item == 0x13 && op == 0x3C)
            return ReplyData{0x3F, 0x13, version, channel};
        if (item == 0x10 && op == 0x3C) {
            // Reads 1 only when programming is on and a switch has been reported, whichever
            // channel was asked.
            const bool programming = m_programming && m_reportedChannel != 0;
            return ReplyData{0x3F, 0x10, channel, static_cast<uint8_t>(programming ? 1 : 0)};
        }
        if (item == 0x11) {
            storedChannel = channel;
        } else {
            lastTest = item;
            if (const WindowTest* test = FindWindowTest(item))
                m_outputs[channel - 1] = test->output;
        }
        return ReplyData{0x3F, item};
    }

    if (auto reply = HandlePageCommand(m_memories[m_selected - 1], request))
        return reply;

    // Window-switch programming, spoken to all modules at once; the first one answers.
    if (op == 0x3B && item == 0x10 && length >= 3) {
        // Start and stop both clear the reported channel, so a press from an earlier session
        // cannot answer a new poll.
        switch (request.Data(2)) {
            case 0x01:
                m_programming = true;
                m_reportedChannel = 0;
                return ReplyData{0x3F, 0x10};
            case 0x08:
                // Poll: only once a switch has been pressed is there anything to say.
                if (!m_programming || m_reportedChannel == 0)
                    return std::nullopt;
                // The channel travels in the high four bits: channel 3 is sent as 0x30.
                return ReplyData{0x3F, 0x10, static_cast<uint8_t>(m_reportedChannel << 4)};
            case 0x00:
                m_programming = false;
                m_reportedChannel = 0;
                return ReplyData{0x3F, 0x10};
            default:
                return ReplyData{0x3F, 0x10};
        }
    }
    // A version query in the three-byte form was answered above for its channel; other lengths get
    // the reply of channel 1.
    if (op == 0x3C && item == 0x13)
        return ReplyData{0x3F, 0x13, version, 1};
    if (op == 0x3B || op == 0x3C)
        return ReplyData{0x3F, item};
    return std::nullopt;
}

// ---------------------------------------------------------------- siren

std::optional<ReplyData> SirenModule::Handle(const ReceivedFrame& request) {
    if (request.DataLength() < 2)
        return std::nullopt;
    const uint8_t op = request.Data(0);
    const uint8_t item = request.Data(1);
    if (op == 0x3C)
        return item == 0x13 ? ReplyData{0x3F, 0x13, version} : ReplyData{0x3F, item};
    if (op != 0x3B)
        return std::nullopt;
    if (item == 0x10 && request.DataLength() >= 3) {
        mode = request.Data(2);
        // Mode 0 is the stop command; any other mode counts as playing, but only mode 1 brings new
        // tones.
        playing = mode != 0;
        if (mode == 0x01) {
            // Each byte holds two tones, the low half first: 0x52 in the first byte gives tones[0]
            // = 2 and tones[1] = 5.
            for (size_t i = 0; i < 3; ++i) {
                const uint8_t pair = request.Data(3 + i);
                tones[2 * i] = pair & 0x0F;
                tones[2 * i + 1] = pair >> 4;
            }
        }
    } else if (item == 0x12 && request.DataLength() >= 6) {
        // The four history bytes follow op and item, which is why the frame must have at least
        // six.
        for (size_t i = 0; i < 4; ++i)
            history[i] = request.Data(2 + i);
    }
    return ReplyData{0x3F, item};
}

// ---------------------------------------------------------------- pager

std::optional<ReplyData> PagerModule::Handle(const ReceivedFrame& request) {
    // Keeps no state from a request: commands are acknowledged, and reads other than the version
    // return no data.
    if (request.DataLength() < 2)
        return std::nullopt;
    const uint8_t op = request.Data(0);
    const uint8_t item = request.Data(1);
    if (op == 0x3C)
        return item == 0x13 ? ReplyData{0x3F, 0x13, version} : ReplyData{0x3F, item};
    if (op == 0x3B)
        return ReplyData{0x3F, item};
    return std::nullopt;
}

// The id goes out high byte first, so 0x1234 is sent as 0x12, 0x34, the opposite order to the
// starter's period count.
ReplyData PagerModule::Report() const {
    return ReplyData{0x3F,
                     0x10,
                     functions2,
                     functions3,
                     static_cast<uint8_t>(id >> 8),
                     static_cast<uint8_t>(id)};
}

}  // namespace orvel::sim

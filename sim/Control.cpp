/*
 * Interprets the text commands that steer the simulated bus. Execute splits a line into words,
 * advances the bus to the given time and lets Run pick the command; the larger commands go on to
 * Input, Remote, Fault, Dump, Heard and Show. A command that fails returns false with a reason in
 * error, and Execute turns the result into the closing "ok" or "error:" line. ParseModules and
 * ResolveSystem fill a copy of the bus configuration, which Run passes to Reconfigure after they
 * succeed. ParseScenario and LoadScenario turn a timed script into steps but do not run them.
 */
#include "Control.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "Archive.h"
#include "FactoryImage.h"
#include "SystemTable.h"

namespace orvel::sim {
namespace {

// Runs of blanks count as one separator, so no word is empty; Execute relies on that when it looks
// at the first character of the first word. There is no quoting: a value with a space in it
// becomes two words.
std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The whole text has to be a number: "12x" is refused. With base 0 strtol goes by the prefix, so
// "0x1F" is 31, "010" is 8 and "10" is 10. value may be overwritten even when the result is false.
bool ParseNumber(const std::string& text, long& value, int base = 0) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, base);
    return end && *end == '\0';
}

// Both ends belong to the range. A number too large for long comes back from strtol as the largest
// long, which the upper bound then refuses. After false, value may hold the refused number, so
// callers must not use it.
bool ParseRange(const std::string& text, long low, long high, long& value, int base = 0) {
    return ParseNumber(text, value, base) && value >= low && value <= high;
}

// on is left alone when the word is unknown. SetBool depends on this, since it passes the
// vehicle's field itself. The words are compared in lower case.
bool ParseOnOff(const std::string& text, bool& on) {
    if (text == "on" || text == "1" || text == "yes") {
        on = true;
        return true;
    }
    if (text == "off" || text == "0" || text == "no") {
        on = false;
        return true;
    }
    return false;
}

// Node by name or by hexadecimal address.
bool ParseNode(const std::string& text, uint8_t& node) {
    struct Name {
        const char* name;
        uint8_t node;
    };
    static constexpr Name kNames[] = {{"unit", 0xC0},    {"starter", 0xB1}, {"voice", 0x91},
                                      {"windows", 0xA1}, {"siren", 0xD1},   {"pager", 0xE1}};
    for (const Name& n : kNames) {
        if (text == n.name) {
            node = n.node;
            return true;
        }
    }
    // Base 16 takes the address with or without its prefix: "b1" and "0xB1" both give 0xB1, and
    // "10" means 0x10, not ten.
    long value = 0;
    if (!ParseRange(text, 0, 0xFF, value, 16))
        return false;
    node = static_cast<uint8_t>(value);
    return true;
}

// An unknown word leaves value as it was, so a refused input does not disturb the vehicle.
bool ParseTristate(const std::string& text, Tristate& value) {
    if (text == "off")
        value = Tristate::Off;
    else if (text == "warning")
        value = Tristate::Warning;
    else if (text == "alarm")
        value = Tristate::Alarm;
    else
        return false;
    return true;
}

// Inputs of the vehicle, one row per input: name, what it accepts, how it is set.
struct InputRow {
    const char* name;
    // Used for the error message alone; set does the real checking, so the two have to be changed
    // together.
    const char* values;
    // Returns false for a value it does not accept, with the vehicle unchanged.
    bool (*set)(Vehicle& v, const std::string& value);
};

// The field is a template argument, so each field gets a plain function of its own that fits the
// set pointer of InputRow.
template <bool Vehicle::*Member>
bool SetBool(Vehicle& v, const std::string& value) {
    return ParseOnOff(value, v.*Member);
}

template <Tristate Vehicle::*Member>
bool SetTristate(Vehicle& v, const std::string& value) {
    return ParseTristate(value, v.*Member);
}

// High may not exceed 255, or the cast to uint8_t below would lose the upper bits. For
// field-signal High is 32: "32" is stored and "33" is refused.
template <uint8_t Vehicle::*Member, long High>
bool SetCount(Vehicle& v, const std::string& value) {
    long n = 0;
    if (!ParseRange(value, 0, High, n))
        return false;
    v.*Member = static_cast<uint8_t>(n);
    return true;
}

// Input searches this table by name and stops at the first match, so a new input needs a row with
// a name of its own, and a line in HelpText.
const InputRow kInputs[] = {
    {"ignition", "on|off",
     [](Vehicle& v, const std::string& s) {
         // The ignition goes through SetIgnition, unlike the rows that write their field directly;
         // the word is parsed into a local first so that a bad one never reaches the vehicle.
         bool on = false;
         if (!ParseOnOff(s, on))
             return false;
         v.SetIgnition(on);
         return true;
     }},
    {"door", "on|off", SetBool<&Vehicle::door>},
    {"hood", "on|off", SetBool<&Vehicle::hood>},
    {"trunk", "on|off", SetBool<&Vehicle::trunk>},
    {"brake", "on|off", SetBool<&Vehicle::brakePedal>},
    {"park", "on|off", SetBool<&Vehicle::parkSwitch>},
    {"light", "on|off", SetBool<&Vehicle::lightSensor>},
    {"tilt", "on|off", SetBool<&Vehicle::tilt>},
    {"aux-sensor", "on|off", SetBool<&Vehicle::auxSensor>},
    {"sensor", "on|off", SetBool<&Vehicle::sensor>},
    {"diesel", "on|off", SetBool<&Vehicle::diesel>},
    {"backup", "on|off", SetBool<&Vehicle::backupLights>},
    {"valet", "star|blank|off",
     [](Vehicle& v, const std::string& s) {
         if (s == "star")
             v.valet = ValetSwitch::Star;
         else if (s == "blank")
             v.valet = ValetSwitch::Blank;
         else if (s == "off")
             v.valet = ValetSwitch::Idle;
         else
             return false;
         return true;
     }},
    {"wiper", "plus|minus|off",
     [](Vehicle& v, const std::string& s) {
         if (s == "plus")
             v.wiper = Wiper::Plus;
         else if (s == "minus")
             v.wiper = Wiper::Minus;
         else if (s == "off")
             v.wiper = Wiper::Off;
         else
             return false;
         return true;
     }},
    {"field", "warning|alarm|off", SetTristate<&Vehicle::field>},
    {"prox", "warning|alarm|off", SetTristate<&Vehicle::proximity>},
    {"impact", "warning|alarm|off", SetTristate<&Vehicle::impact>},
    {"field-signal", "0..32", SetCount<&Vehicle::fieldSignal, 32>},
    {"door-polarity", "plus|minus",
     [](Vehicle& v, const std::string& s) {
         // The word is checked before the assignment, because the comparison below would store
         // false for anything that is not "plus".
         if (s != "plus" && s != "minus")
             return false;
         v.doorPolarityPlus = s == "plus";
         return true;
     }},
    {"lock-polarity", "plus|minus",
     [](Vehicle& v, const std::string& s) {
         if (s != "plus" && s != "minus")
             return false;
         // This flag has the opposite sense to the door's: "minus" stores true here, while "plus"
         // stores true in doorPolarityPlus.
         v.lockPolarityMinus = s == "minus";
         return true;
     }},
    {"transmission", "auto|manual",
     [](Vehicle& v, const std::string& s) {
         if (s != "auto" && s != "manual")
             return false;
         v.automatic = s == "auto";
         return true;
     }},
    {"tach", "0..255", SetCount<&Vehicle::manualTach, 255>},
    {"temp-count", "0..255", SetCount<&Vehicle::temperatureCount, 255>},
    {"volt-count", "0..255", SetCount<&Vehicle::voltageCount, 255>},
};

// States by name.
struct StateName {
    const char* name;
    uint8_t code;
};
// Codes without a name here, such as 3 or 12, can still be set by number with the state command.
constexpr StateName kStates[] = {{"disarmed", 0}, {"ignition", 1}, {"armed", 2}, {"alarm", 6},
                                 {"panic", 7},    {"program", 8},  {"valet", 9}};

struct OutputName {
    const char* name;
    Output output;
};
// Read in both directions: the output command looks an output up by name, and Show lists the names
// of those that are on, in the order of this table.
constexpr OutputName kOutputs[] = {
    {"aux1", Output::Aux1},
    {"aux2", Output::Aux2},
    {"aux3", Output::Aux3},
    {"interior", Output::InteriorLight},
    {"siren", Output::Siren},
    {"lock", Output::Lock},
    {"unlock", Output::Unlock},
    {"unlock-all", Output::UnlockAll},
    {"park", Output::ParkLights},
    {"brake", Output::BrakeLights},
    {"led", Output::Led},
    {"headlights", Output::Headlights},
    {"window-left", Output::WindowLeft},
    {"window-right", Output::WindowRight},
    {"heater", Output::HeaterAc},
    {"immobilizer", Output::Immobilizer},
    {"output36", Output::Output36},
    {"output3e", Output::Output3E},
};

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

// A 16-bit value takes at most four hexadecimal digits, so with the terminator it fits the buffer;
// 0x2A becomes "002A".
std::string Hex4(uint16_t w) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", w);
    return text;
}

// Eight words go on a line, and the last word ends its line as well. Ten words give a break after
// index 7 and another after index 9. An empty list adds nothing, not even a line break.
void AppendWords(const std::vector<uint16_t>& words, std::string& out) {
    for (size_t i = 0; i < words.size(); ++i) {
        out += Hex4(words[i]);
        out += (i % 8 == 7 || i + 1 == words.size()) ? "\n" : " ";
    }
}

// Limits of the fault commands' numbers.
constexpr long kMaxCount = 1000000;
// One minute. Fault multiplies the milliseconds by 1000 to get microseconds.
constexpr long kMaxLateMs = 60000;
constexpr long kMaxGarbage = 4096;
// One hour, the limit for both unplug and vanish.
constexpr long kMaxOutageMs = 3600000;

// "fault late MS [N]", "drop N", "checksum N", "garbage N" or "unplug MS" with numbers in range.
bool MomentaryFaultIsValid(const std::vector<std::string>& args) {
    // n is scratch: what counts here is whether the number is in range. The ranges must match
    // those in Fault, because a trigger runs the checked command later and drops its error text,
    // so a mismatch would make the fault fail unseen.
    long n = 0;
    const std::string& what = args[1];
    if (what == "late") {
        // The count of late replies may be left out, but when given it is at least 1.
        return args.size() >= 3 && args.size() <= 4 && ParseRange(args[2], 0, kMaxLateMs, n) &&
               (args.size() == 3 || ParseRange(args[3], 1, kMaxCount, n));
    }
    if (args.size() != 3)
        return false;
    if (what == "drop" || what == "checksum")
        return ParseRange(args[2], 0, kMaxCount, n);
    if (what == "garbage")
        return ParseRange(args[2], 1, kMaxGarbage, n);
    if (what == "unplug")
        return ParseRange(args[2], 1, kMaxOutageMs, n);
    return false;
}

}  // namespace

// The list replaces the fitted modules and does not add to them, which is why everything is
// switched off first; "voice" alone therefore removes a starter. On an error config is left partly
// filled, so a caller that must keep its old setting passes a copy, as Run does.
bool ParseModules(const std::string& list, SimConfig& config, std::string& error) {
    config.starter = config.voice = config.siren = config.pager = false;
    config.windowChannels = 0;
    if (list.empty() || list == "none")
        return true;
    std::istringstream in(list);
    // An empty item between two commas is refused as an unknown module, while a single comma at
    // the end of the list yields no further item.
    for (std::string item; std::getline(in, item, ',');) {
        if (item == "starter") {
            config.starter = true;
        } else if (item == "voice") {
            config.voice = true;
        } else if (item == "siren") {
            config.siren = true;
        } else if (item == "pager") {
            config.pager = true;
        } else if (item == "windows") {
            // Without a number one channel is fitted.
            config.windowChannels = 1;
        } else if (item.rfind("windows=", 0) == 0) {
            long n = 0;
            // Base 10 is given so that a leading zero does not switch to octal: "windows=010" is
            // ten. "windows=0" is accepted and is the same as leaving the windows out.
            if (!ParseRange(item.substr(8), 0, WindowModules::kMaxChannels, n, 10)) {
                error = "window channels must be 0..15: " + item;
                return false;
            }
            config.windowChannels = static_cast<size_t>(n);
        } else {
            error = "unknown module: " + item + " (starter, voice, windows=N, siren, pager)";
            return false;
        }
    }
    return true;
}

// The reverse of ParseModules, in a fixed order: a configuration read from "pager,starter" is
// written "starter,pager". The text can be given to ParseModules again, "none" included.
std::string ModulesText(const SimConfig& config) {
    std::string text;
    auto add = [&](const std::string& item) { text += (text.empty() ? "" : ",") + item; };
    if (config.starter)
        add("starter");
    if (config.voice)
        add("voice");
    if (config.windowChannels > 0)
        add("windows=" + std::to_string(config.windowChannels));
    if (config.siren)
        add("siren");
    if (config.pager)
        add("pager");
    return text.empty() ? "none" : text;
}

// Tries the text as a key of the system table, then as an ECU type. The memory image comes from
// the system's archive when it can be read, and otherwise from BuildFactoryImage. Only ecuType,
// image and serial are written, so the modules already in config stay fitted; when the system is
// unknown config is not changed.
bool ResolveSystem(const std::string& keyOrType, const std::string& defaultsFolder,
                   SimConfig& config, std::string& error) {
    std::string key = keyOrType;
    // The lookup uses an upper-case copy, so "abc" finds the key "ABC"; the original text is kept
    // for the number and the error message.
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const CSystemEntry* entry = SystemTable().Lookup(key);
    long type = 0;
    // The table comes first, so a key made of digits would win over the ECU type of the same
    // number.
    if (!entry && ParseRange(keyOrType, -128, 127, type, 10)) {
        // A bare ECU type: the first system of that type, or a unit of its own (type 10).
        for (const CSystemEntry& e : SystemTable().Entries()) {
            if (e.ecuType == type) {
                entry = &e;
                break;
            }
        }
        // A type in range that has no table entry is still accepted: it gets 128 zero words as its
        // memory, not an archive or a factory image.
        if (!entry) {
            config.ecuType = static_cast<int>(type);
            config.image.assign(128, 0x0000);
            config.serial.clear();
            return true;
        }
    }
    if (!entry) {
        error = "unknown system: " + keyOrType + " (an alpha code of the table, or an ECU type)";
        return false;
    }
    config.ecuType = entry->ecuType;
    // The former unit's serial number is not carried over to the new system.
    config.serial.clear();
    ArchiveContents contents;
    std::string reason;
    const std::string path = defaultsFolder + "/" + entry->defaultsFile;
    // A missing or unreadable archive is not an error: reason is dropped and the factory image is
    // used. An empty folder skips the attempt, since the path would otherwise start at the root
    // folder.
    if (!defaultsFolder.empty() && ReadArchiveFile(path, contents, reason, 128)) {
        config.image = contents.words;
        return true;
    }
    config.image = BuildFactoryImage(*entry, RowIndexOf(*entry));
    return true;
}

// The bus is held by reference and has to outlive the interpreter. vanish may be empty, in which
// case "fault vanish" is refused.
ControlInterpreter::ControlInterpreter(SimBus& bus, std::string defaultsFolder, VanishHook vanish)
    : m_bus(bus), m_defaultsFolder(std::move(defaultsFolder)), m_vanish(std::move(vanish)) {}

// Returns the whole answer to one line: what the command printed, then "ok" or the error. Blank
// lines and lines whose first word starts with "#" get an empty answer and do not advance the bus.
std::string ControlInterpreter::Execute(const std::string& line, uint64_t nowUs) {
    const Args args = Split(line);
    if (args.empty() || args[0][0] == '#')
        return std::string();
    // The bus is brought to nowUs before the command runs, so that the command acts on the state
    // at its own time and not at that of the previous call.
    m_bus.Advance(nowUs);
    std::string out, error;
    if (Run(args, nowUs, out, error))
        return out + "ok\n";
    return out + "error: " + error + "\n";
}

// Compares the first word with each command in turn, in lower case. Checks made with need ask for
// a minimum number of words and ignore any further ones; the branches that compare args.size()
// exactly do not.
bool ControlInterpreter::Run(const Args& args, uint64_t nowUs, std::string& out,
                             std::string& error) {
    const std::string& cmd = args[0];
    // Puts the usage text in error when words are missing. Callers that go on to check a value
    // test error.empty() afterwards, to tell a missing word from a bad one, which works because
    // Execute passes in an empty string.
    auto need = [&](size_t n, const char* usage) {
        if (args.size() >= n)
            return true;
        error = std::string("usage: ") + usage;
        return false;
    };
    Vehicle& v = m_bus.GetVehicle();
    if (cmd == "help") {
        out += HelpText();
        return true;
    }
    if (cmd == "quit" || cmd == "exit") {
        // Just a flag: the command is still answered with "ok", and ending the session is left to
        // the owner of the interpreter.
        m_quit = true;
        return true;
    }
    if (cmd == "system") {
        if (!need(2, "system KEY|ECU-TYPE"))
            return false;
        // Working on a copy means a failed lookup leaves the running unit as it is, and the fitted
        // modules carry over to the new one.
        SimConfig config = m_bus.Config();
        if (!ResolveSystem(args[1], m_defaultsFolder, config, error))
            return false;
        m_bus.Reconfigure(config, nowUs);
        return true;
    }
    if (cmd == "modules") {
        if (!need(2, "modules starter,voice,windows=N,siren,pager|none"))
            return false;
        // ParseModules clears the modules before it reads the list, so it is given a copy; the bus
        // sees the result only when the whole list was good.
        SimConfig config = m_bus.Config();
        if (!ParseModules(args[1], config, error))
            return false;
        config.image = m_bus.Unit().Memory().Words();  // the unit keeps its memory
        config.serial.clear();
        m_bus.Reconfigure(config, nowUs);
        return true;
    }
    if (cmd == "serial") {
        if (!need(2, "serial TEXT"))
            return false;
        m_bus.Unit().SetSerialNumber(args[1]);
        return true;
    }
    if (cmd == "version") {
        long major = 0, minor = 0;
        // need stands first so that args[1] and args[2] are read only when they exist.
        if (!need(3, "version MAJOR MINOR") || !ParseRange(args[1], 0, 255, major) ||
            !ParseRange(args[2], 0, 255, minor)) {
            if (error.empty())
                error = "version bytes are 0..255";
            return false;
        }
        m_bus.Unit().SetVersion(static_cast<uint8_t>(major), static_cast<uint8_t>(minor));
        return true;
    }
    if (cmd == "state") {
        if (!need(2, "state disarmed|ignition|armed|alarm|panic|program|valet|0..15")) {
            return false;
        }
        for (const StateName& s : kStates) {
            if (args[1] == s.name) {
                v.stateCode = s.code;
                // The name "valet" becomes 10 when the ignition is on. The number 9 typed as a
                // code skips this and is stored as 9.
                if (s.code == 9 && v.ignition)
                    v.stateCode = 10;
                return true;
            }
        }
        // Anything that is not a name is tried as a number, so "10" and "0x0A" set the same code.
        long code = 0;
        if (!ParseRange(args[1], 0, 15, code)) {
            error = "unknown state: " + args[1];
            return false;
        }
        v.stateCode = static_cast<uint8_t>(code);
        return true;
    }
    if (cmd == "input")
        return Input(args, nowUs, error);
    if (cmd == "threeway") {
        long n = 0;
        if (!need(2, "threeway 0..3") || !ParseRange(args[1], 0, 3, n)) {
            if (error.empty())
                error = "three-way group is 0..3";
            return false;
        }
        v.threeWay = static_cast<uint8_t>(n);
        return true;
    }
    if (cmd == "output") {
        bool on = false;
        // The state is checked before the name, so a line with both wrong reports the state.
        if (!need(3, "output NAME on|off") || !ParseOnOff(args[2], on)) {
            if (error.empty())
                error = "output state is on or off";
            return false;
        }
        for (const OutputName& o : kOutputs) {
            if (args[1] == o.name) {
                v.SetOutput(o.output, on, nowUs);
                return true;
            }
        }
        error = "unknown output: " + args[1];
        return false;
    }
    if (cmd == "command") {
        long code = 0;
        // The code is hexadecimal even without a prefix: "command 10" sends 0x10, the code that
        // the help text gives for remote learning.
        if (!need(2, "command CODE (hexadecimal)") || !ParseRange(args[1], 0, 0xFF, code, 16)) {
            if (error.empty())
                error = "command code is one hexadecimal byte";
            return false;
        }
        // As if {0x3B, code} had come from the program.
        BusFrame frame;
        const uint8_t data[] = {0x3B, static_cast<uint8_t>(code)};
        frame = MakeBusFrame(0xC0, 0xC1, data, 2);
        // The frame goes straight to the unit's Handle, with nowUs both as its time of arrival and
        // as the current time.
        m_bus.Unit().Handle(ReceivedFrame(frame, nowUs), nowUs);
        return true;
    }
    if (cmd == "alarm") {
        long code = 0;
        if (!need(2, "alarm EVENT (1..15)") || !ParseRange(args[1], 1, 15, code)) {
            if (error.empty())
                error = "alarm event code is 1..15";
            return false;
        }
        m_bus.Unit().TriggerAlarm(static_cast<uint8_t>(code), nowUs);
        return true;
    }
    if (cmd == "remote")
        return Remote(args, nowUs, out, error);
    if (cmd == "starter") {
        // The pointer is null when no starter is fitted, so the test has to come before any
        // setting is touched.
        StarterModule* starter = m_bus.Starter();
        if (!starter) {
            error = "no remote start module fitted";
            return false;
        }
        long n = 0;
        bool on = false;
        // The bases differ: flash takes an ordinary number, while version is hexadecimal, so
        // "starter version 12" stores 18. A wrong word, count or range ends in the usage text
        // below.
        if (args.size() == 3 && args[1] == "flash" && ParseRange(args[2], 0, 7, n)) {
            starter->flashCode = static_cast<uint8_t>(n);
        } else if (args.size() == 3 && args[1] == "version" &&
                   ParseRange(args[2], 0, 0xFF, n, 16)) {
            starter->version = static_cast<uint8_t>(n);
        } else if (args.size() == 3 && args[1] == "above-idle" && ParseOnOff(args[2], on)) {
            starter->aboveIdle = on;
        } else {
            error = "usage: starter flash 0..7 | starter version HEX | starter above-idle on|off";
            return false;
        }
        return true;
    }
    if (cmd == "pager") {
        PagerModule* pager = m_bus.Pager();
        if (!pager) {
            error = "no pager fitted";
            return false;
        }
        long a = 0, b = 0;
        if (args.size() == 3 && args[1] == "id" && ParseRange(args[2], 0, 0xFFFF, a, 16)) {
            pager->id = static_cast<uint16_t>(a);
        } else if (args.size() == 4 && args[1] == "functions" &&
                   ParseRange(args[2], 0, 0xFF, a, 16) && ParseRange(args[3], 0, 0xFF, b, 16)) {
            // Both bytes have been parsed by now, so a bad second one leaves the first unchanged
            // too.
            pager->functions2 = static_cast<uint8_t>(a);
            pager->functions3 = static_cast<uint8_t>(b);
        } else {
            error = "usage: pager id HHHH | pager functions P2 P3 (hexadecimal)";
            return false;
        }
        return true;
    }
    if (cmd == "window") {
        WindowModules* windows = m_bus.Windows();
        long k = 0;
        if (!windows) {
            error = "no window modules fitted";
            return false;
        }
        // Channels are counted from 1 up to the number fitted: with three channels, 1, 2 and 3 are
        // accepted and 0 and 4 are refused.
        if (args.size() != 3 || args[1] != "switch" ||
            !ParseRange(args[2], 1, static_cast<long>(windows->Channels()), k)) {
            error = "usage: window switch CHANNEL (1.." + std::to_string(windows->Channels()) + ")";
            return false;
        }
        // A switch press is accepted only while the windows are in switch programming.
        if (!windows->SwitchProgramming()) {
            error = "the windows are not in switch programming";
            return false;
        }
        windows->PressSwitch(static_cast<uint8_t>(k));
        return true;
    }
    if (cmd == "orvel") {
        bool on = false;
        if (!need(2, "orvel on|off") || !ParseOnOff(args[1], on)) {
            if (error.empty())
                error = "orvel mode is on or off";
            return false;
        }
        m_bus.SetOrvelMode(on, nowUs);
        return true;
    }
    if (cmd == "fault")
        return Fault(args, nowUs, error);
    if (cmd == "dump")
        return Dump(args, out, error);
    if (cmd == "heard")
        return Heard(args, out, error);
    if (cmd == "show") {
        out += Show(nowUs);
        return true;
    }
    if (cmd == "replay") {
        Replay* replay = m_bus.GetReplay();
        // Without a recording there is no Replay object, and both forms of the command are
        // refused.
        if (replay == nullptr) {
            error = "no recording is played (start orvel-sim with --replay FILE)";
            return false;
        }
        if (args.size() == 2 && args[1] == "restart") {
            m_bus.Advance(nowUs);
            replay->Restart(nowUs);
        } else if (args.size() != 1) {
            error = "usage: replay [restart]";
            return false;
        }
        // Reached with and without "restart", so a restart answers with the new position.
        out += replay->Describe(m_bus.OrvelMode()) + "\n";
        return true;
    }
    error = "unknown command: " + cmd + " (try help)";
    return false;
}

// Finds the row by name and lets it parse and store the value. The time is part of the signature
// but no input needs it, so it has no name.
bool ControlInterpreter::Input(const Args& args, uint64_t, std::string& error) {
    if (args.size() != 3) {
        error = "usage: input NAME VALUE";
        return false;
    }
    for (const InputRow& row : kInputs) {
        if (args[1] != row.name)
            continue;
        if (row.set(m_bus.GetVehicle(), args[2]))
            return true;
        // The name was right and the value was not, so the message lists what this input takes.
        error = "input " + args[1] + " takes " + row.values;
        return false;
    }
    error = "unknown input: " + args[1];
    return false;
}

bool ControlInterpreter::Remote(const Args& args, uint64_t nowUs, std::string& out,
                                std::string& error) {
    ControlUnit& unit = m_bus.Unit();
    // A bare "remote" gives an empty word, which matches nothing below and ends in the usage text.
    const std::string what = args.size() > 1 ? args[1] : "";
    if (what == "learn") {
        unit.EnterLearning(nowUs);
        return true;
    }
    if (what == "new") {
        long kind = 0;
        if (args.size() < 3 || !ParseRange(args[2], 0, 15, kind)) {
            error =
                "usage: remote new KIND [dealer] (kind 0 five-button, 2 three-button, 4 "
                "four-button)";
            return false;
        }
        const bool dealer = args.size() > 3 && args[3] == "dealer";
        // The unit takes a new remote only while it is learning, so "remote learn" comes before
        // this command.
        if (!unit.PressNewRemote(static_cast<uint8_t>(kind), dealer, nowUs)) {
            error = "the unit is not learning remotes";
            return false;
        }
        return true;
    }
    if (what == "press") {
        // A button of -1 means that no code was given; it is passed on to PressRemote as it is,
        // and no channel is reported afterwards.
        long slot = 0, button = -1;
        if (args.size() < 3 || !ParseRange(args[2], 1, 4, slot) ||
            (args.size() > 3 && args[3] != "low" && !ParseRange(args[3], 0, 15, button))) {
            error = "usage: remote press SLOT(1..4) [BUTTON-CODE] [low]";
            return false;
        }
        // "low" is looked for at the end, so it works with and without a button code: "remote
        // press 2 5 low" presses slot 2 with code 5, and "remote press 2 low" presses it with no
        // code.
        const bool low = args.back() == "low";
        int channel = -1;
        // Slots are typed from 1 but counted from 0 in the unit, so slot 1 becomes index 0.
        if (!unit.PressRemote(static_cast<size_t>(slot - 1), static_cast<int>(button), low, nowUs,
                              &channel)) {
            error = "no remote learned in slot " + args[2];
            return false;
        }
        // channel starts at -1 and stays negative when the press runs no channel, which is
        // reported as such and is not an error.
        if (button >= 0)
            out += channel >= 0 ? "channel " + std::to_string(channel) + "\n" : "no channel\n";
        return true;
    }
    if (what == "erase") {
        // Fills words 80 to 111, 32 in all, with FFFF directly in the unit's memory.
        for (size_t w = 80; w < 112; ++w)
            unit.Memory().SetWord(w, 0xFFFF);
        return true;
    }
    if (what == "count") {
        out += std::to_string(unit.RemoteCount()) + "\n";
        return true;
    }
    error = "usage: remote learn | new KIND [dealer] | press SLOT [BUTTON] [low] | erase | count";
    return false;
}

// Each branch tests the fault's name together with its arguments, so a known fault with a bad
// number or node usually falls through to the common usage text. Counts and delays replace the
// earlier setting and do not add to it. A trigger set by "onread" or "onwrite" calls this method
// again when it strikes.
bool ControlInterpreter::Fault(const Args& args, uint64_t nowUs, std::string& error) {
    Faults& faults = m_bus.GetFaults();
    const std::string what = args.size() > 1 ? args[1] : "";
    long n = 0, m = 0;
    uint8_t node = 0;
    if (what == "silent" && args.size() >= 3 && ParseNode(args[2], node)) {
        const bool off = args.size() > 3 && args[3] == "off";
        if (off) {
            // Taking out a node that was not silent changes nothing, so "off" may be repeated.
            faults.silentNodes.erase(node);
        } else {
            faults.silentNodes.insert(node);
        }
        return true;
    }
    if (what == "checksum" && args.size() == 3 && ParseRange(args[2], 0, kMaxCount, n)) {
        // The number is how many frames are still to be spoiled; 0 ends the fault early.
        faults.corruptFrames = static_cast<int>(n);
        return true;
    }
    if (what == "drop" && args.size() == 3 && ParseRange(args[2], 0, kMaxCount, n)) {
        faults.dropReplies = static_cast<int>(n);
        return true;
    }
    if (what == "late" && args.size() >= 3 && ParseRange(args[2], 0, kMaxLateMs, n) &&
        (args.size() == 3 || ParseRange(args[3], 1, kMaxCount, m))) {
        faults.lateReplyUs = static_cast<uint64_t>(n) * 1000;
        // Without a count lateReplies is -1, which stands for no limit: "fault late 200" delays by
        // 200000 microseconds until changed, and "fault late 200 3" covers three replies.
        faults.lateReplies = args.size() == 3 ? -1 : static_cast<int>(m);
        // A delay of 0 switches the fault off, whatever count was given with it.
        if (n == 0)
            faults.lateReplies = 0;
        return true;
    }
    if (what == "garbage" && args.size() == 3 && ParseRange(args[2], 1, kMaxGarbage, n)) {
        m_bus.SendGarbage(static_cast<size_t>(n), nowUs);
        return true;
    }
    if (what == "unplug" && args.size() == 3 && ParseRange(args[2], 1, kMaxOutageMs, n)) {
        m_bus.Unplug(static_cast<uint64_t>(n) * 1000, nowUs);
        return true;
    }
    if (what == "vanish" && args.size() == 3 && ParseRange(args[2], 1, kMaxOutageMs, n)) {
        // The hook is there only when the owner passed one in; it gets the time in microseconds
        // and returns false when the line could not be closed.
        if (!m_vanish) {
            error = "this line cannot vanish (no pseudo-terminal)";
            return false;
        }
        if (!m_vanish(static_cast<uint64_t>(n) * 1000)) {
            error = "could not close the line";
            return false;
        }
        return true;
    }
    if ((what == "badpage" || what == "ignorewrites") && args.size() >= 4 && ParseNode(args[2], node)) {
        long channel = 1;
        if (args.size() > 4 && !ParseRange(args[4], 1, 15, channel)) {
            error = "window channel is 1..15";
            return false;
        }
        // The channel is 1 unless a fifth word gives it. MemoryOf returns null where the node has
        // no memory, for instance when its module is not fitted.
        PageMemory* memory = m_bus.MemoryOf(node, static_cast<size_t>(channel));
        if (!memory) {
            error = "no memory at node " + args[2];
            return false;
        }
        const bool reads = what == "badpage";
        // "off" is tested before the number, as it would fail the range check below.
        if (args[3] == "off") {
            reads ? memory->SetFailingPage(std::nullopt) : memory->SetIgnoredPage(std::nullopt);
            return true;
        }
        // Pages are counted from 0, so a memory of 16 pages takes 0 to 15. The count is cast to
        // long before 1 is taken off, so that the bound cannot wrap around.
        if (!ParseRange(args[3], 0, static_cast<long>(memory->PageCount()) - 1, n)) {
            error = "page is 0.." + std::to_string(memory->PageCount() - 1);
            return false;
        }
        reads ? memory->SetFailingPage(static_cast<size_t>(n))
              : memory->SetIgnoredPage(static_cast<size_t>(n));
        return true;
    }
    // Five words are the minimum, so that strike below has at least the name of the fault at index
    // 1.
    if ((what == "onread" || what == "onwrite") && args.size() >= 5 && ParseNode(args[2], node)) {
        const PageMemory* memory = m_bus.MemoryOf(node);
        if (!memory) {
            error = "no memory at node " + args[2];
            return false;
        }
        if (!ParseRange(args[3], 0, static_cast<long>(memory->PageCount()) - 1, n)) {
            error = "page is 0.." + std::to_string(memory->PageCount() - 1);
            return false;
        }
        // The fault that strikes at that read: one that acts at a moment, checked now.
        Args strike = {"fault"};
        // Rebuilds a plain fault command from the rest of the line: "fault onread unit 3 late 200
        // 2" leaves "fault late 200 2", the form that Fault itself reads.
        strike.insert(strike.end(), args.begin() + 4, args.end());
        // vanish is left out: it needs the hook, which the interpreter made for the strike does
        // not have. Triggers cannot be nested either, since onread and onwrite are not listed.
        static const std::set<std::string> kMomentary = {"late", "drop", "checksum", "garbage",
                                                         "unplug"};
        if (kMomentary.count(strike[1]) == 0 || !MomentaryFaultIsValid(strike)) {
            error = "usage: fault " + what +
                    " NODE PAGE late MS [N] | drop N | checksum N | garbage N | unplug MS";
            return false;
        }
        // The trigger may outlive this interpreter (a client of the control socket).
        SimBus* bus = &m_bus;
        // The trigger holds the bus by pointer and the words by value, and nothing of this object.
        // Reads and writes have one trigger each, so setting another replaces the one before.
        ReadTrigger trigger{node, static_cast<size_t>(n), [bus, strike](uint64_t atUs) {
                                // A temporary interpreter is enough, because the faults allowed
                                // here need neither the defaults folder nor the hook. atUs is the
                                // moment of the strike, so garbage and unplug start then and not
                                // when the command was typed.
                                ControlInterpreter strikeNow(*bus, std::string());
                                std::string ignored;
                                strikeNow.Fault(strike, atUs, ignored);
                            }};
        (what == "onread" ? faults.onRead : faults.onWrite) = std::move(trigger);
        return true;
    }
    if (what == "clear") {
        // Also drops the triggers for reads and writes, as they are fields of the same object.
        faults = Faults{};
        // Page faults are kept in each PageMemory and not in Faults, so every memory has to be
        // reset by itself. Nodes without a memory are skipped.
        for (uint8_t node : {0xC0, 0xB1, 0x91}) {
            if (PageMemory* memory = m_bus.MemoryOf(node)) {
                memory->SetFailingPage(std::nullopt);
                memory->SetIgnoredPage(std::nullopt);
            }
        }
        if (WindowModules* windows = m_bus.Windows()) {
            // Each window channel has a memory of its own, counted from 1.
            for (size_t k = 1; k <= windows->Channels(); ++k) {
                windows->Memory(k).SetFailingPage(std::nullopt);
                windows->Memory(k).SetIgnoredPage(std::nullopt);
            }
        }
        return true;
    }
    error =
        "usage: fault silent NODE [off] | checksum N | drop N | late MS [N] | garbage N | "
        "unplug MS | vanish MS | badpage NODE PAGE|off [CHANNEL] | "
        "ignorewrites NODE PAGE|off [CHANNEL] | onread NODE PAGE FAULT... | "
        "onwrite NODE PAGE FAULT... | clear";
    return false;
}

bool ControlInterpreter::Dump(const Args& args, std::string& out, std::string& error) {
    // A bare "dump" shows the memory of the unit; the channel is 1 unless given.
    uint8_t node = 0xC0;
    long channel = 1;
    if (args.size() > 1 && !ParseNode(args[1], node)) {
        error = "unknown node: " + args[1];
        return false;
    }
    if (args.size() > 2 && !ParseRange(args[2], 1, 15, channel)) {
        error = "window channel is 1..15";
        return false;
    }
    const PageMemory* memory = m_bus.MemoryOf(node, static_cast<size_t>(channel));
    if (!memory) {
        error = "no memory at that node";
        return false;
    }
    AppendWords(memory->Words(), out);
    return true;
}

bool ControlInterpreter::Heard(const Args& args, std::string& out, std::string& error) {
    if (args.size() > 1 && args[1] == "clear") {
        m_bus.ForgetHeardRequests();
        return true;
    }
    long count = static_cast<long>(SimBus::kHeardRequests);
    // count is passed both as the upper bound and as the result. The bound is passed by value, so
    // it is fixed before the result is written.
    if (args.size() > 1 && !ParseRange(args[1], 1, count, count)) {
        error = "usage: heard [1.." + std::to_string(SimBus::kHeardRequests) + "|clear]";
        return false;
    }
    const auto& heard = m_bus.HeardRequests();
    // Skips the older requests: with 50 kept and 10 asked for, printing starts at index 40. The
    // comparison keeps the unsigned subtraction from wrapping when fewer are kept than asked for.
    const size_t first = heard.size() > static_cast<size_t>(count) ? heard.size() - count : 0;
    char hex[4];
    for (size_t i = first; i < heard.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", heard[i].destination);
        out += hex;
        for (uint8_t byte : heard[i].data) {
            std::snprintf(hex, sizeof hex, "%02X", byte);
            out += std::string(" ") + hex;
        }
        out += "\n";
    }
    return true;
}

// Builds the report as "name: value" lines. The lines for siren, voice, starter and windows appear
// only when that module is fitted, so a reader of the output should go by the names and not by
// line position.
std::string ControlInterpreter::Show(uint64_t nowUs) {
    const SimConfig& config = m_bus.Config();
    ControlUnit& unit = m_bus.Unit();
    const Vehicle& v = m_bus.GetVehicle();
    std::ostringstream s;
    s << "ecu-type: " << unit.EcuType() << "\n";
    s << "family: " << (unit.Traits() ? unit.Traits()->name : "none") << "\n";
    s << "serial: " << unit.SerialNumber() << "\n";
    // Without the cast to int a byte would be written to the stream as a character.
    s << "version: " << int(unit.Version()[0]) << "." << int(unit.Version()[1]) << "\n";
    s << "modules: " << ModulesText(config) << "\n";
    s << "orvel-mode: " << (m_bus.OrvelMode() ? "on" : "off") << "\n";
    s << "state: " << int(v.stateCode) << "\n";
    s << "ignition: " << (v.ignition ? "on" : "off") << "\n";
    s << "engine: "
      << (v.engineRunning     ? "running"
          : v.Cranking(nowUs) ? "cranking"
                              : "off")
      << "\n";
    s << "outputs:";
    for (const OutputName& o : kOutputs) {
        if (v.Out(o.output))
            s << " " << o.name;
    }
    s << "\n";
    char command[8];
    std::snprintf(command, sizeof command, "%02X", unit.LastOutputCommand());
    s << "output-commands: " << unit.OutputCommands() << " last " << command << "\n";
    s << "remotes: " << unit.RemoteCount() << "\n";
    // Indexed by the value of LearningState, so the names must stay in the order of that enum and
    // a new value needs a name here.
    static const char* kLearning[] = {"idle", "waiting-first-press", "waiting-second-press",
                                      "learned"};
    s << "learning: " << kLearning[static_cast<int>(unit.LearningState())] << "\n";
    if (const SirenModule* siren = m_bus.Siren()) {
        s << "siren: " << (siren->playing ? "playing" : "stopped") << " mode " << int(siren->mode)
          << " tones";
        for (uint8_t t : siren->tones)
            s << " " << int(t);
        s << "\n";
    }
    if (const VoiceModule* voice = m_bus.Voice()) {
        // std::hex stays in force on the stream, so std::dec has to follow, or the message number
        // and the numbers on later lines would come out in hexadecimal.
        s << "voice: last message command " << std::hex << int(voice->lastCommand) << std::dec
          << " message " << int(voice->lastMessage) << "\n";
    }
    if (StarterModule* starter = m_bus.Starter()) {
        // Asked once and used for both the engine word and the speed; the speed is shown as 0 when
        // the engine is not running.
        const bool running = starter->EngineRunning(nowUs);
        s << "starter: srs " << OnOff(v.remoteStart) << " ignition " << OnOff(v.ignitionOutput)
          << " accessory " << OnOff(v.accessory) << " pulse1 " << OnOff(v.pulse1) << " pulse2 "
          << OnOff(v.pulse2) << " engine "
          << (running ? "running" : v.Cranking(nowUs) ? "cranking" : "off") << " rpm "
          << (running ? starter->EngineRpm(nowUs) : 0) << " learn " << int(starter->learnResult)
          << " screen " << (starter->screenActive ? "active" : "idle") << "\n";
    }
    if (const WindowModules* windows = m_bus.Windows()) {
        s << "windows: " << windows->Channels() << " channel(s), switch programming "
          << (windows->SwitchProgramming() ? "on" : "off") << "\n";
        s << "window-outputs:";
        for (size_t k = 1; k <= windows->Channels(); ++k)
            s << " " << k << "=" << WindowModules::OutputName(windows->Output(k));
        s << "\n";
    }
    s << "frames-heard: " << m_bus.FramesHeard() << "\n";
    s << "frames-sent: " << m_bus.FramesSent() << "\n";
    return s.str();
}

// Written by hand and not derived from the tables above, so a new input, output, state or fault
// has to be added here as well. The raw string ends at the first closing parenthesis followed by a
// quote, so the text must not contain that pair.
const char* ControlInterpreter::HelpText() {
    return R"(Control commands (one per line; each answers "ok" or "error: ..."):
  system KEY|ECU-TYPE     a new unit: the system of that alpha code (or ECU type), factory image
  modules LIST            starter,voice,windows=N,siren,pager or none (the unit keeps its memory)
  serial TEXT             serial number in words 8..13
  version MAJOR MINOR     the two version bytes of the type query
  state NAME|CODE         disarmed, ignition, armed, alarm, panic, program, valet, or 0..15
  input NAME VALUE        ignition|door|hood|trunk|brake|park|light|tilt|aux-sensor|sensor|
                          diesel|backup on|off; valet star|blank|off; wiper plus|minus|off;
                          field|prox|impact warning|alarm|off; field-signal 0..32;
                          door-polarity|lock-polarity plus|minus; transmission auto|manual;
                          tach|temp-count|volt-count 0..255 (tach: pulses a second on the
                          tachometer wire, 30 = idle; the remote start module sees 800 rpm)
  threeway 0..3           the three-way group of the status broadcast
  output NAME on|off      aux1 aux2 aux3 interior siren lock unlock unlock-all park brake led
                          headlights window-left window-right heater immobilizer output36 output3e
  command CODE            the output command {3B CODE} (hexadecimal), as if the program sent it
  alarm EVENT             an alarm with reason code 1..15 (recorded in the history)
  remote learn            the unit enters remote learning (as 3B 10 does)
  remote new KIND [dealer]  a new remote's button while learning (kind 0, 2 or 4)
  remote press SLOT [BUTTON] [low]  a learned remote (slot 1..4) pressed; low = weak battery;
                          with a button code (0..15) it answers the channel that code runs
  remote erase | remote count
  starter flash 0..7 | starter version HEX | starter above-idle on|off
  pager id HHHH | pager functions P2 P3
  window switch CHANNEL   a window switch pressed during switch programming
  orvel on|off            set orvel mode as the program's frame does
  fault silent NODE [off] the node answers nothing and sends nothing (unit starter voice
                          windows siren pager, or a hexadecimal address)
  fault checksum N        the next N frames sent carry a wrong checksum
  fault drop N            the next N replies are not sent
  fault late MS [N]       replies come MS late (the next N, or until "fault late 0")
  fault garbage N         N garbage bytes on the line now
  fault unplug MS         the cable is unplugged for MS (nothing heard or sent)
  fault vanish MS         the line's device disappears for MS (pseudo-terminal only)
  fault badpage NODE PAGE|off [CHANNEL]  a page of that memory reads as FFFF
  fault ignorewrites NODE PAGE|off [CHANNEL]  writes to a page of that memory are
                          acknowledged and not kept
  fault onread NODE PAGE FAULT...  FAULT (late MS [N], drop N, checksum N, garbage N or
                          unplug MS) strikes once, as the node is about to read that page
  fault onwrite NODE PAGE FAULT... the same, as the node is about to write that page
  fault clear             every fault off
  dump [NODE [CHANNEL]]   the memory of the unit (or a module), 8 words a line, hexadecimal
  heard [N|clear]         the program's last N requests (destination, data bytes), oldest first
  show                    the unit's state
  replay [restart]        where the replay of --replay FILE is (or play it again from the top)
  help | quit
)";
}

// Reads one step per line: a time in milliseconds, a blank, then the command. "+" counts from the
// previous step: "1000 a" and "+500 b" give 1000 and 1500, and "1200 c" after them is refused.
// Equal times are allowed and keep their order. On an error, steps holds the lines read before the
// bad one.
bool ParseScenario(const std::string& text, std::vector<ScenarioStep>& steps, std::string& error) {
    steps.clear();
    std::istringstream in(text);
    uint64_t previous = 0;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank and comment lines are counted too, so the number in messages and steps is the
        // line's place in the text.
        ++number;
        // The carriage return is in the set so that an empty line with a Windows line ending
        // counts as blank.
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        line = line.substr(start);
        const size_t space = line.find_first_of(" \t");
        const std::string time = line.substr(0, space);
        const bool relative = time[0] == '+';
        long ms = 0;
        // The limit of 86400000 milliseconds is one day; for a relative time it bounds the single
        // step and not the sum. Base 10 keeps leading zeros harmless, so "0100" is one hundred. A
        // lone "+" leaves an empty number and is refused.
        if (!ParseRange(relative ? time.substr(1) : time, 0, 86400000, ms, 10) ||
            space == std::string::npos) {
            error = "line " + std::to_string(number) + ": expected \"<ms> <command>\"";
            return false;
        }
        const uint64_t at =
            relative ? previous + static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
        if (at < previous) {
            error = "line " + std::to_string(number) + ": time goes backwards";
            return false;
        }
        std::string command = line.substr(space + 1);
        // When only blanks follow the time, nothing is found and erase removes them all; the step
        // then has an empty command, which Execute answers with an empty string.
        command.erase(0, command.find_first_not_of(" \t"));
        while (!command.empty() && (command.back() == '\r' || command.back() == ' ')) {
            command.pop_back();
        }
        steps.push_back({at, command, number});
        previous = at;
    }
    return true;
}

bool LoadScenario(const std::string& path, std::vector<ScenarioStep>& steps, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot open scenario " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!ParseScenario(text.str(), steps, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace orvel::sim

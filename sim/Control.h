#pragma once
// The simulator's control interface: one text command per line changes the vehicle, presses a
// remote, injects a fault or prints what the unit holds. The same commands come from standard
// input, from clients of the control socket and from scenario files. HelpText() lists them.
//
// Every command answers with zero or more lines of output followed by "ok" or
// "error: <reason>".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SimBus.h"

namespace orvel::sim {

// Fitted modules as the command line and the "modules" command give them:
// "starter,voice,windows=3,siren,pager", or "none".
bool ParseModules(const std::string& list, SimConfig& config, std::string& error);
std::string ModulesText(const SimConfig& config);

// The configuration of a system chosen by its alpha code, or by an ECU type number: the type,
// the image (from its factory-defaults archive in defaultsFolder when there is one, else the
// factory image) and that image's serial number. Modules are left as they are.
bool ResolveSystem(const std::string& keyOrType, const std::string& defaultsFolder,
                   SimConfig& config, std::string& error);

class ControlInterpreter {
public:
    // vanish: closes the line's device for a while (pseudo-terminal gone); null when the
    // transport cannot do that.
    using VanishHook = std::function<bool(uint64_t durationUs)>;

    ControlInterpreter(SimBus& bus, std::string defaultsFolder, VanishHook vanish = nullptr);

    // Runs one command line at nowUs; returns the answer (output lines, then "ok" or
    // "error: ..."). An empty line or a comment ("#...") answers nothing.
    std::string Execute(const std::string& line, uint64_t nowUs);
    bool QuitRequested() const { return m_quit; }

    static const char* HelpText();

private:
    using Args = std::vector<std::string>;
    bool Run(const Args& args, uint64_t nowUs, std::string& out, std::string& error);
    bool Input(const Args& args, uint64_t nowUs, std::string& error);
    bool Remote(const Args& args, uint64_t nowUs, std::string& out, std::string& error);
    bool Fault(const Args& args, uint64_t nowUs, std::string& error);
    bool Dump(const Args& args, std::string& out, std::string& error);
    bool Heard(const Args& args, std::string& out, std::string& error);
    std::string Show(uint64_t nowUs);

    SimBus& m_bus;
    std::string m_defaultsFolder;
    VanishHook m_vanish;
    bool m_quit = false;
};

// A scenario: timed control commands, one per line, "<ms> <command>" with ms counted from the
// start of the scenario, or "+<ms> <command>" counted from the previous line. "#" starts a
// comment.
struct ScenarioStep {
    uint64_t atMs;
    std::string command;
    int line;
};
bool ParseScenario(const std::string& text, std::vector<ScenarioStep>& steps, std::string& error);
bool LoadScenario(const std::string& path, std::vector<ScenarioStep>& steps, std::string& error);

}  // namespace orvel::sim

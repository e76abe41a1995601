// Scenario files of the simulator under arbitrary contents: the reader, then every command it
// yields run on a simulated unit with modules, in order. A refused file names its line; every
// command answers "ok" or one "error: " line; times never go backwards.

#include <cstdlib>
#include <string>

#include "Control.h"

namespace {

const orvel::sim::SimConfig& Config() {
    static const orvel::sim::SimConfig config = [] {
        orvel::sim::SimConfig c;
        std::string error;
        if (!orvel::sim::ResolveSystem("KHQ", "", c, error) ||
            !orvel::sim::ParseModules("starter,voice,windows=2,siren,pager", c, error))
            std::abort();
        return c;
    }();
    return config;
}

bool EndsAnAnswer(const std::string& answer) {
    if (answer.size() >= 3 && answer.compare(answer.size() - 3, 3, "ok\n") == 0)
        return true;
    const size_t last = answer.rfind('\n', answer.size() - 2);
    const size_t start = last == std::string::npos ? 0 : last + 1;
    return answer.back() == '\n' && answer.compare(start, 7, "error: ") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvel::sim;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScenarioStep> steps;
    std::string error;
    if (!ParseScenario(text, steps, error)) {
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    SimBus bus(Config());
    ControlInterpreter control(bus, "");
    uint64_t previous = 0;
    for (const ScenarioStep& step : steps) {
        if (step.atMs < previous)
            std::abort();
        previous = step.atMs;
        // A minute of bus time at most: long quiet stretches find nothing new.
        const uint64_t nowUs = (step.atMs < 60000 ? step.atMs : 60000) * 1000;
        const std::string answer = control.Execute(step.command, nowUs);
        if (!answer.empty() && !EndsAnAnswer(answer))
            std::abort();
        if (control.QuitRequested())
            break;
    }
    return 0;
}

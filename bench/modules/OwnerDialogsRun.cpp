// Timed end-to-end run: what the owner dialogs and the voice screen make the user wait for,
// through the real port driver (lorvand on a private socket) and the simulated bus (orvel-sim
// on a pseudo-terminal, a Varro unit with a voice module and a siren):
//
//   siren OK          the six slots stored (their pages), the apply command, 300 ticks
//   light-sensor OK   the block's four pages, the threshold command, the commit (300 ticks)
//   voice Program     the module's two pages, with the unit polled between them
//   proximity step    one level command; proximity poll: one status query
//
//   bench_owner_dialogs [RUNS]      (default 5)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BusRig.h"
#include "RigLink.h"
#include "EEPROMClass.h"
#include "LightSensor.h"
#include "Proximity.h"
#include "SerialDataDoc.h"
#include "Settings.h"
#include "SirenTones.h"
#include "SocketPortDevice.h"
#include "SystemTable.h"
#include "VoiceModule.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs `step` `runs` times and prints min, median and max; false when a run failed.
bool Time(const char* what, int runs, const std::function<bool(int run)>& step) {
    std::vector<double> wall;
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        ok = step(run) && ok;
        wall.push_back(Ms(Clock::now() - start));
    }
    std::sort(wall.begin(), wall.end());
    std::printf("%-18s %d runs: min %6.0f ms, median %6.0f ms, max %6.0f ms%s\n", what, runs,
                wall.front(), wall[wall.size() / 2], wall.back(), ok ? "" : "  (FAILED)");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string key = "KSQ";
    orvel::testing::BusRig bus(key, "voice,siren");
    if (!bus.Ready()) {
        std::fprintf(stderr, "the simulated bus did not start:\n%s\n", bus.Diagnostics().c_str());
        return 1;
    }
    orvel::testing::RigLink rigLink(bus);
    if (!rigLink.Open())
        return 1;
    orvel::CSerialDataDoc& doc = rigLink.Doc();
    orvel::StderrMessages& messages = rigLink.Messages();
    orvel::SerialDataDocLink link(doc);
    orvel::NullProgress progress;
    orvel::MemoryServices services;
    services.link = &link;
    services.progress = &progress;
    services.messages = &messages;
    auto unit = orvel::CreateEEPROMClass(orvel::SystemTable().Lookup(key)->ecuType, services);
    orvel::CModuleEEPROMClass voice(services, orvel::kVoiceWordCount);
    voice.SetNode(orvel::NODE_VOICE);
    if (!unit->Upload()) {
        std::fprintf(stderr, "the unit's image could not be read\n");
        return 1;
    }

    bool ok = true;
    ok &= Time("siren OK", runs, [&](int run) {
        orvel::CSirenToneLogic siren(unit.get(), &link, false, 1, nullptr);
        siren.Open();
        siren.Set(1 + run % 6, run % 15);
        return siren.Accept();
    });
    ok &= Time("light-sensor OK", runs, [&](int run) {
        orvel::CLightSensorLogic light(unit.get(), &link, false);
        if (!light.Open())
            return false;
        light.ChangeThreshold(run % 3);
        return light.Save();
    });
    orvel::CVoxtelLogic screen(&voice, &link);
    ok &= Time("voice open", 1, [&](int) { return screen.Open(); });
    ok &= Time("voice Program", runs, [&](int run) {
        screen.StepLevel(run % 2 ? 1 : -1);
        return screen.Program();
    });
    orvel::CProximityLogic proximity(unit.get(), &link);
    proximity.Open();
    ok &= Time("proximity step", runs, [&](int run) {
        proximity.Step(orvel::ProximityZone::Alarm, run % 2 == 0);
        return true;
    });
    ok &= Time("proximity poll", runs, [&](int) { return proximity.Poll(); });
    doc.GetChannel().Close(true, true);
    return ok ? 0 : 1;
}

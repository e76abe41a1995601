#pragma once
// orvelctl in the test process against the simulated bus (virtual time, the real driver channel
// and link document, no pseudo-terminal), in a folder of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FactoryImage.h"
#include "InProcessPort.h"
#include "Orvelctl.h"
#include "SystemTable.h"

namespace orvel::testing {

// The unit of a row of the identification table with its factory image, version 05 86.
inline sim::SimConfig ConfigFor(const std::string& key) {
    const CSystemEntry* entry = SystemTable().Lookup(key);
    sim::SimConfig config;
    config.ecuType = entry->ecuType;
    config.image = sim::BuildFactoryImage(*entry, sim::RowIndexOf(*entry));
    config.version = {0x05, 0x86};
    return config;
}

struct CtlRig {
    explicit CtlRig(const sim::SimConfig& config) : bus(config, clock) {
        std::string pattern = ::testing::TempDir() + "orvelctl-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        // A settings file of its own keeps the run independent of the machine's settings, and
        // the unit's backups in the run's folder.
        std::ofstream(folder + "/own.conf") << "[program]\nbackup_folder = " << folder
                                            << "/backups\n";
        setenv("ORVEL_CONFIG", (folder + "/own.conf").c_str(), 1);
    }
    ~CtlRig() { std::filesystem::remove_all(folder); }

    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        CtlEnvironment env;
        env.opener = bus.Opener();
        env.probe = sim::InProcessBus::Probe();
        env.clock = &clock;
        env.messages = &messages;
        env.lockFolder = folder;
        return RunOrvelctl(args, out, err, env);
    }
    uint16_t UnitWord(size_t i) {
        return bus.With([&](sim::SimBus& b) { return b.MemoryOf(NODE_CONTROL_UNIT)->Word(i); });
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    VirtualClock clock;
    ScriptedMessages messages;
    sim::InProcessBus bus;
    std::string folder;
    std::ostringstream out;
    std::ostringstream err;
};

}  // namespace orvel::testing

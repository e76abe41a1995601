// orvelctl features, set and diff as processes, through the real port driver (lorvand on a
// private socket) to the simulated unit (orvel-sim on a pseudo-terminal): one unit of each
// memory class.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include "FactoryImage.h"
#include "FeatureCatalog.h"
#include "CtlRun.h"
#include "SystemTable.h"

namespace orvel {
namespace {

using namespace std::chrono_literals;
using testing::BusRig;
using testing::Orvelctl;
using CtlResult = testing::Result;

// The value column of a feature's row in the table of "features".
std::string ValueOf(const CtlResult& result, const std::string& name) {
    for (const std::string& line : result.Lines()) {
        if (line.rfind(name + " ", 0) != 0)
            continue;
        const size_t valueAt = line.find_last_of(' ');
        return line.substr(valueAt + 1);
    }
    return "(missing)";
}

// Writes the program sent since the last "heard clear": page writes and commits.
std::vector<std::string> Writes(const BusRig& bus) {
    std::vector<std::string> writes;
    std::istringstream heard(bus.Control("heard 256"));
    for (std::string line; std::getline(heard, line);) {
        if (line.find(" 3B 41") != std::string::npos || line.find(" 3B 11") != std::string::npos)
            writes.push_back(line);
    }
    return writes;
}

struct UnitCase {
    const char* key;          // a system of each memory class
    const char* feature;      // a flag the unit has
    const char* oldValue;     // its factory value
    const char* newValue;     // what set gives it
    const char* lacks;        // a feature of another type
    std::vector<int> words;   // the words that set changes besides words 2..4
};

void PrintTo(const UnitCase& unit, std::ostream* out) {
    *out << unit.key << " " << unit.feature;
}

class FeatureCommands : public ::testing::TestWithParam<UnitCase> {};

TEST_P(FeatureCommands, FeaturesSetAndDiffThroughTheDriver) {
    const UnitCase& unit = GetParam();
    const CSystemEntry* entry = SystemTable().Lookup(unit.key);
    ASSERT_NE(entry, nullptr);
    const FeatureCatalog catalog = *FeatureCatalog::ForType(entry->ecuType);
    BusRig bus(unit.key);
    ASSERT_TRUE(bus.Ready()) << bus.Diagnostics();
    const std::vector<uint16_t> factory = bus.Dump();
    ASSERT_EQ(factory.size(), 128u) << bus.Diagnostics();

    const CtlResult features = Orvelctl(bus, {"features", "--port", "COM1"});
    ASSERT_EQ(features.status, 0) << features.err << bus.Diagnostics();
    EXPECT_EQ(features.Lines()[0].rfind("system: " + entry->displayName + " (" + unit.key + ")", 0),
              0u)
        << features.out;
    EXPECT_EQ(ValueOf(features, unit.feature), unit.oldValue) << features.out;
    EXPECT_EQ(features.Lines().size(), catalog.Features().size() + 2);

    // Refused inputs and a dry run write nothing.
    ASSERT_NE(bus.Control("heard clear").find("ok"), std::string::npos);
    const std::string newValue = std::string(unit.feature) + "=" + unit.newValue;
    const std::vector<std::vector<std::string>> refused = {
        {"set", "--port", "COM1", std::string(unit.lacks) + "=on"},
        {"set", "--port", "COM1", newValue, "InstValue10=256"},
        {"set", "--port", "COM1", "NoSuchFeature=1"},
        {"set", "--port", "COM1", "SerialNumber=X"},
    };
    for (const auto& args : refused) {
        const CtlResult result = Orvelctl(bus, args);
        EXPECT_EQ(result.status, 2) << args.back();
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    const CtlResult dry = Orvelctl(bus, {"set", "--dry-run", "--port", "COM1", newValue});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("dry run: nothing was written"), std::string::npos) << dry.out;
    EXPECT_TRUE(Writes(bus).empty()) << bus.Control("heard 256");
    EXPECT_EQ(bus.Dump(), factory);

    const CtlResult set = Orvelctl(bus, {"set", "--port", "COM1", newValue});
    ASSERT_EQ(set.status, 0) << set.err << bus.Diagnostics();
    EXPECT_EQ(set.out, std::string(unit.feature) + ": " + unit.oldValue + " -> " + unit.newValue +
                           "\n");
    const std::vector<uint16_t> after = bus.Dump();
    ASSERT_EQ(after.size(), 128u);
    std::vector<int> changed;
    for (int i = 0; i < 128; ++i) {
        if (after[static_cast<size_t>(i)] != factory[static_cast<size_t>(i)] && (i < 2 || i > 4))
            changed.push_back(i);
    }
    EXPECT_EQ(changed, unit.words);
    const Feature* feature = catalog.Find(unit.feature);
    EXPECT_EQ(catalog.Decode(*feature, after).text, unit.newValue);
    // Only the feature's bits moved in its word.
    EXPECT_EQ((after[feature->word] ^ factory[feature->word]) & ~feature->mask, 0);
    EXPECT_EQ(catalog.WithChecksums(after), after) << "the checksums are right";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(after[3], local.tm_year + 1900) << "the programming date is stamped";
    EXPECT_EQ(after[2] >> 8, local.tm_mon + 1);

    // The unit now differs from its factory archive in that feature, the date and checksums.
    const std::string archive = bus.Folder() + "/factory.orx";
    {
        std::ofstream file(archive, std::ios::binary);
        file << static_cast<char>(16) << "Lorvan Orvel PRO" << static_cast<char>(3) << unit.key;
        for (const uint16_t word : factory)
            file << static_cast<char>(word & 0xFF) << static_cast<char>(word >> 8);
    }
    const CtlResult diff = Orvelctl(bus, {"diff", "unit", archive, "--port", "COM1"});
    EXPECT_EQ(diff.status, 1) << diff.err;
    std::vector<std::string> names;
    for (const std::string& line : diff.Lines()) {
        if (line.rfind("---", 0) != 0 && line.rfind("+++", 0) != 0)
            names.push_back(line.substr(0, line.find(' ')));
    }
    std::erase_if(names, [](const std::string& name) { return name.rfind("Checksum", 0) == 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"ProgrammingDate", unit.feature})) << diff.out;
    const CtlResult same = Orvelctl(bus, {"diff", archive, archive});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    MemoryClasses, FeatureCommands,
    ::testing::Values(
        // Standard (type 2): the flag in the checksum block 53..59.
        UnitCase{"KHQ", "InstOption3", "on", "off", "InstOption14", {53, 55}},
        // Tessel (type 3): block 55..62, checksum in word 55.
        UnitCase{"KBQ", "InstOption20", "off", "on", "InstOption27", {55, 57}},
        // Kestav (type 118): block 53..59.
        UnitCase{"NKQ", "HornSirenMode", "off", "on", "InstOption14", {53, 57}},
        // Varro (type 1): reversed byte order, checksum B in the high byte of word 62.
        UnitCase{"KMQ", "InstOption3", "on", "off", "InstOption14", {60, 62}}),
    [](const ::testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.key); });

TEST(FeatureDiff, TwoFactoryArchivesOfOneFamily) {
    const std::string folder = FACTORY_DEFAULTS_DIR;
    testing::TempFolder temporary("orvelctl-diff");
    const std::string out = temporary.Path() + "/out";
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), ORVELCTL_PATH);
        const pid_t pid = testing::Spawn(args, {.out = out, .err = temporary.Path() + "/err"});
        return testing::WaitExit(pid);
    };
    // Model 01 and Model 03 are ECU type 3; the identification table makes Model 03 a regional
    // variant, and their serial numbers differ.
    EXPECT_EQ(run({"diff", folder + "/model01.orx", folder + "/model03.orx"}), 1);
    const std::string text = testing::ReadFile(out);
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("---", 0) != 0 && line.rfind("+++", 0) != 0)
            names.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"SerialNumber", "ChecksumWord", "Variant"})) << text;

    EXPECT_EQ(run({"diff", folder + "/model01.orx", folder + "/model01.orx"}), 0);
    EXPECT_EQ(testing::ReadFile(out), "");
    // Archives of different layouts do not compare; a missing file is trouble too.
    EXPECT_EQ(run({"diff", folder + "/model01.orx", folder + "/model06.orx"}), 2);
    EXPECT_EQ(run({"diff", folder + "/model01.orx", folder + "/absent.orx"}), 2);
}

}  // namespace
}  // namespace orvel

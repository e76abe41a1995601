// Every system of the identification table: its factory image, loaded by its installer and its
// user screen and programmed back without a change, reaches the unit word for word (only the
// programming date in words 2..4 is new).

#include <gtest/gtest.h>

#include <memory>

#include "FactoryImage.h"
#include "InstallerScreens.h"
#include "SystemTable.h"
#include "UnitFixture.h"
#include "UserScreens.h"

namespace orvel {
namespace {

using testing::UnitFixture;

std::unique_ptr<CProgrammingScreenCore> InstallerScreen(const ProgrammingContext& c) {
    switch (c.ecuType) {
        case 1:
            return std::make_unique<CInstallerProgCore>(c);
        case 2:
        case 5:
        case 6:
            return std::make_unique<COstraInstallerProgCore>(c);
        case 3:
        case 4:
        case 7:
        case 8:
        case 9:
        case 20:
            return std::make_unique<CTesselInstallerProgCore>(c);
        default:
            return std::make_unique<CPellinInstallerProgCore>(c);
    }
}

std::unique_ptr<CProgrammingScreenCore> UserScreen(const ProgrammingContext& c) {
    switch (c.ecuType) {
        case 1:
            return std::make_unique<CVarroUserProgCore>(c);
        case 6:
            return std::make_unique<CBrennetProgCore>(c);
        case 3:
        case 4:
        case 7:
        case 8:
        case 9:
        case 20:
            return std::make_unique<CTesselUserProgCore>(c);
        default:
            return std::make_unique<COstraUserProgCore>(c);
    }
}

// Factory values that the screens show differently from how they are stored, so programming
// writes the value as shown: a crank time of 0 (shown clamped to 5) and an owner choice that
// holds both of its value masks (shown and written as the second).
struct Normalised {
    const char* key;
    bool installer;  // on the installer screen, else on the user screen
    int word;
    uint16_t factory;
    uint16_t programmed;
};
const Normalised kNormalised[] = {
    {"SNQ", true, 58, 0x000A, 0x050A},   // InstValue23 (high byte) 0 -> 5
    {"R7M", false, 55, 0x0013, 0x0012},  // UserChoice5 (field 0x0003) both masks -> 0x0002
};

uint16_t Expected(const CSystemEntry& entry, bool installer, int word, uint16_t factory) {
    for (const Normalised& n : kNormalised) {
        if (entry.key == n.key && installer == n.installer && word == n.word &&
            factory == n.factory)
            return n.programmed;
    }
    return factory;
}

bool HasProgrammingScreens(int ecuType) {
    return (ecuType >= 1 && ecuType <= 9) || (ecuType >= 17 && ecuType <= 25);
}

TEST(FactoryImageTest, EverySystemProgramsItsFactoryImageBackUnchanged) {
    const auto& entries = SystemTable().Entries();
    int systems = 0;
    for (size_t row = 0; row < entries.size(); ++row) {
        const CSystemEntry& entry = entries[row];
        if (!HasProgrammingScreens(entry.ecuType))
            continue;
        const std::vector<uint16_t> image = sim::BuildFactoryImage(entry, row);
        ASSERT_EQ(image.size(), 128u) << entry.key;
        for (auto open : {&InstallerScreen, &UserScreen}) {
            UnitFixture fixture(entry.ecuType);
            fixture.SetImage(image);
            ProgrammingContext context;
            context.eeprom = fixture.eeprom.get();
            context.link = &fixture.unit;
            context.ecuType = entry.ecuType;
            context.alphaCode = entry.key;
            fixture.unit.typeReply = {OP_REPLY, 0x13, static_cast<uint8_t>(entry.ecuType), 4, 0};
            auto screen = open(context);
            screen->Enter();
            ASSERT_TRUE(screen->ProgramUnit()) << entry.key;
            EXPECT_GT(fixture.unit.pagesWritten, 1) << entry.key;
            for (int word = 0; word < 128; ++word) {
                if (word >= 2 && word <= 4)
                    continue;
                EXPECT_EQ(fixture.unit.words[word],
                          Expected(entry, open == &InstallerScreen, word, image[word]))
                    << entry.key << " (type " << entry.ecuType << ") word " << word;
            }
        }
        ++systems;
    }
    EXPECT_GE(systems, 45);  // every row but the Kestav and type-10 systems has both screens
}

}  // namespace
}  // namespace orvel

// The window-module screen's core: the image fields, and the screen's whole work against the
// simulated window modules in virtual time (loading, programming one channel, the test
// commands, switch programming and its time-outs).

#include <gtest/gtest.h>

#include "BusSupport.h"
#include "GlideraCore.h"

namespace orvel {
namespace {

using testing::ModuleBus;

TEST(GlideraFields, WriteOnlyTheirOwnBitsAndShowAsFractions) {
    struct Case {
        const GlideraField& field;
        uint16_t word;
        int value;
        uint16_t written;
    };
    const Case cases[] = {
        {kFirstSetting, 0x1234, 0x80, 0x8034},  {kSecondSetting, 0x00AB, 0x10, 0x10AB},
        {kOptionField, 0xFFEF, 1, 0xFFFF},      {kOptionField, 0x0130, 0, 0x0120},
        {kFirstSetting, 0x00FF, 0x1FF, 0xFFFF},  // only the field's bits are ever touched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(WithFieldValue(c.field, c.word, c.value), c.written);
        EXPECT_EQ(FieldValue(c.field, c.written), c.value & (c.field.mask >> c.field.shift));
    }
    EXPECT_EQ(SettingText(128), "0.502");
    EXPECT_EQ(SettingText(255), "1.000");
    EXPECT_EQ(SettingText(0), "0.000");
}

// Three window modules on the bus; the application's count says which of them interrogation
// found (one more than the highest channel that answered).
struct GlideraFixture : ::testing::Test {
    explicit GlideraFixture(int windowChannels = 4) : bus(testing::BusConfig("KHQ", "windows=3")) {
        for (int i = 0; i < windowChannels && i < 15; ++i) {
            images[static_cast<size_t>(i)] =
                std::make_unique<CModuleEEPROMClass>(bus.services, 128);
            images[static_cast<size_t>(i)]->SetNode(NODE_WINDOWS);
        }
        core = std::make_unique<CGlideraCore>(bus.sender, bus.f.clock, &images, windowChannels);
    }
    std::vector<uint16_t> Module(size_t channel) {
        return bus.f.bus.With([&](sim::SimBus& b) { return b.Windows()->Memory(channel).Words(); });
    }

    ModuleBus bus;
    WindowImages images;
    std::unique_ptr<CGlideraCore> core;
};

TEST_F(GlideraFixture, OpeningListsTheFoundChannelsAndLoadsChannelOne) {
    core->Open();
    EXPECT_EQ(core->ListedChannels(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(core->SelectedEntry(), 0);
    EXPECT_EQ(core->CurrentChannel(), 1);
    // The simulator's factory image of every channel: first setting 128, second 64, option off.
    EXPECT_EQ(core->FirstSetting(), 128);
    EXPECT_EQ(core->FirstText(), "0.502");
    EXPECT_EQ(core->SecondSetting(), 64);
    EXPECT_EQ(core->Option(), 0);
    EXPECT_EQ(core->GetState(), CGlideraCore::STATE_IDLE);
    EXPECT_EQ(core->StatusText(), CGlideraCore::kIdleText);
}

TEST_F(GlideraFixture, ProgrammingChannelTwoChangesOnlyThatModule) {
    core->Open();
    const std::vector<uint16_t> one = Module(1);
    const std::vector<uint16_t> three = Module(3);
    bus.f.bus.With([](sim::SimBus& b) {
        b.Windows()->Memory(2).SetWord(63, 0x1234);
        b.Windows()->Memory(2).SetWord(47, 0x0021);
        return 0;
    });
    core->SelectEntry(1);
    EXPECT_EQ(core->CurrentChannel(), 2);
    EXPECT_EQ(core->FirstSetting(), 0x12);  // read from channel 2's module
    core->SetFirstSetting(0x80);
    core->SetSecondSetting(0x10);
    core->SetOption(1);
    EXPECT_TRUE(core->Program());

    const std::vector<uint16_t> two = Module(2);
    EXPECT_EQ(two[63], 0x8034);
    EXPECT_EQ(two[55], 0x1000);
    EXPECT_EQ(two[47], 0x0031);
    EXPECT_EQ(Module(1), one);
    EXPECT_EQ(Module(3), three);
    EXPECT_EQ(images[1]->Word(63), 0x8034);
    EXPECT_EQ(bus.f.bus.With([](sim::SimBus& b) { return b.Windows()->storedChannel; }), 2);
}

TEST_F(GlideraFixture, ProgrammingASilentModuleIsNotReportedAsDone) {
    core->Open();
    bus.Control("fault silent windows");
    core->SetFirstSetting(3);
    EXPECT_FALSE(core->Program());
}

TEST_F(GlideraFixture, TestButtonsDriveTheChosenChannelsWindow) {
    core->Open();
    core->SelectEntry(1);
    core->PressTest(0);
    std::string show = bus.Control("show");
    EXPECT_NE(show.find("window-outputs: 1=stopped 2=rolling-up 3=stopped"), std::string::npos)
        << show;
    core->PressTest(4);
    show = bus.Control("show");
    EXPECT_NE(show.find("2=auto-down"), std::string::npos) << show;
}

// Interrogation found channels 1 and 2 (channel 3 was silent then).
struct GlideraTwoChannels : GlideraFixture {
    GlideraTwoChannels() : GlideraFixture(3) {}
};

TEST_F(GlideraTwoChannels, SwitchProgrammingWaitsForASwitchAndListsNewChannels) {
    core->Open();
    EXPECT_EQ(core->ListedChannels(), (std::vector<int>{1, 2}));
    core->PressProgram();
    EXPECT_FALSE(core->ProgramButtonEnabled());
    EXPECT_EQ(core->GetState(), CGlideraCore::STATE_WAITING_FOR_SWITCH);

    // No switch pressed: the polls time out and the screen keeps waiting.
    for (int i = 0; i < 3; ++i) {
        core->Tick();
        EXPECT_EQ(core->GetState(), CGlideraCore::STATE_WAITING_FOR_SWITCH);
        EXPECT_EQ(core->StatusText(), CGlideraCore::kWaitingText);
    }
    EXPECT_EQ(core->ReportedChannelText(), "");

    EXPECT_EQ(bus.Control("window switch 2"), "ok\n");
    core->Tick();
    EXPECT_EQ(core->GetState(), CGlideraCore::STATE_PROGRAMMING);
    core->Tick();
    EXPECT_EQ(core->StatusText(), CGlideraCore::kProgrammingText);
    EXPECT_EQ(core->ReportedChannelText(), "2");
    EXPECT_EQ(core->ListedChannels(), (std::vector<int>{1, 2}));  // listed already

    EXPECT_EQ(bus.Control("window switch 3"), "ok\n");
    core->Tick();
    EXPECT_EQ(core->ReportedChannelText(), "3");
    EXPECT_EQ(core->ListedChannels(), (std::vector<int>{1, 2, 3}));

    core->PressDone();
    EXPECT_TRUE(core->ProgramButtonEnabled());
    EXPECT_EQ(core->GetState(), CGlideraCore::STATE_IDLE);
    EXPECT_NE(bus.Control("show").find("switch programming off"), std::string::npos);
    core->Tick();
    EXPECT_EQ(core->StatusText(), CGlideraCore::kIdleText);
}

TEST_F(GlideraTwoChannels, ModulesFallingSilentWhileProgrammingGoBackToWaiting) {
    core->Open();
    core->PressProgram();
    bus.Control("window switch 1");
    core->Tick();
    ASSERT_EQ(core->GetState(), CGlideraCore::STATE_PROGRAMMING);
    bus.Control("fault silent windows");
    const uint64_t before = bus.f.clock.NowMs();
    core->Tick();
    EXPECT_EQ(core->ReportedChannelText(), CGlideraCore::kNoResponse);
    EXPECT_EQ(core->GetState(), CGlideraCore::STATE_WAITING_FOR_SWITCH);
    // The tick in programming paused 50 ms before the module status query.
    EXPECT_GE(bus.f.clock.NowMs() - before, CGlideraCore::kStatusQueryPauseMs);
}

TEST_F(GlideraTwoChannels, AChannelWithoutAnImageKeepsTheValuesAndIsNotProgrammed) {
    core->Open();
    core->PressProgram();
    bus.Control("window switch 3");
    core->Tick();
    core->Tick();
    // Channel 3 was reported by a module; without an image (none was made for it at start-up)
    // it is listed but cannot be loaded or programmed.
    ASSERT_EQ(core->ListedChannels().back(), 3);
    images[2].reset();
    core->SelectEntry(2);
    EXPECT_EQ(core->CurrentChannel(), 3);
    EXPECT_EQ(core->FirstSetting(), 128);  // channel 1's values stay
    EXPECT_FALSE(core->Program());
}

TEST(GlideraNoModules, OpensWithAnEmptySelectorAndProgramsNothing) {
    ModuleBus bus(testing::BusConfig("KHQ", "none"));
    WindowImages images;
    CGlideraCore core(bus.sender, bus.f.clock, &images, 0);
    core.Open();
    EXPECT_TRUE(core.ListedChannels().empty());
    EXPECT_EQ(core.SelectedEntry(), -1);
    EXPECT_EQ(core.FirstSetting(), 0);
    EXPECT_FALSE(core.Program());
    core.SelectEntry(0);  // nothing to select
    EXPECT_EQ(core.CurrentChannel(), 1);
}

}  // namespace
}  // namespace orvel

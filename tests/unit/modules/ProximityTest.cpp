/*
 * Checks the proximity dialog, which shows a warning and an alarm level, steps them by command and
 * polls which zone is triggered. Open reads the levels from the unit and also settles which
 * threshold command Exit will send. Step and Poll work on that opened state, so each dialog test
 * sets up the unit's words first and then calls Open. Failures are simulated by setting the link's
 * failing flag between calls.
 */
#include <gtest/gtest.h>

#include "Proximity.h"
#include "SimUnit.h"

namespace orvel {
namespace {

using testing::SimUnit;

TEST(ProximityExit, TheFirstThresholdEqualToTheLevelWins) {
    struct Case {
        // The first four are the arguments in call order, the last is the expected command.
        // Comparison runs lighter, twilight, darker, and twilight is also the fallback.
        uint8_t level, lighter, twilight, darker, command;
    };
    const Case cases[] = {
        {130, 130, 130, 90, 0x42},  // equal to lighter and twilight: lighter
        {120, 140, 120, 120, 0x43},
        {90, 140, 120, 90, 0x44},
        {99, 140, 120, 90, 0x43},  // none: twilight
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProximityExitCommand(c.level, c.lighter, c.twilight, c.darker), c.command);
}

class ProximityDialog : public ::testing::Test {
protected:
    ProximityDialog() : unit("KMQ"), logic(unit.eeprom.get(), &unit.link) {}
    void SetUp() override { ASSERT_TRUE(unit.ready); }
    // The same word in the program's image and in the unit.
    void SetBoth(int index, uint16_t value) {
        *unit.eeprom->GetWordPtr(index, false) = value;
        unit.Sim([&](sim::SimBus& bus) {
            bus.MemoryOf(NODE_CONTROL_UNIT)->SetWord(static_cast<size_t>(index), value);
            return 0;
        });
    }
    SimUnit unit;
    CProximityLogic logic;
};

TEST_F(ProximityDialog, LevelsComeFromTheUnitAndFollowItsCommands) {
    // Only the unit holds the new word: opening reads its page.
    unit.Sim([](sim::SimBus& bus) {
        // The high byte is the warning level, the low byte the alarm level: 0x1F05 is 31 and 5.
        bus.MemoryOf(NODE_CONTROL_UNIT)->SetWord(66, 0x1F05);
        return 0;
    });
    logic.Open();
    EXPECT_EQ(logic.m_nWarning, 31);
    // The text counts from 1 while the level counts from 0, so 31 reads 32. 31 is also the top,
    // which is why it cannot be increased.
    EXPECT_EQ(logic.LevelText(ProximityZone::Warning), "32");
    EXPECT_FALSE(logic.CanIncrease(ProximityZone::Warning));
    EXPECT_EQ(logic.m_nAlarm, 5);
    EXPECT_EQ(logic.LevelText(ProximityZone::Alarm), "6");
    EXPECT_TRUE(logic.CanDecrease(ProximityZone::Alarm));

    logic.Step(ProximityZone::Alarm, true);
    logic.Step(ProximityZone::Warning, false);
    EXPECT_TRUE(unit.link.Sent(NODE_CONTROL_UNIT, {0x3B, 0x15}));
    EXPECT_TRUE(unit.link.Sent(NODE_CONTROL_UNIT, {0x3B, 0x18}));
    EXPECT_EQ(logic.m_nAlarm, 6);
    EXPECT_EQ(logic.m_nWarning, 30);
    EXPECT_TRUE(logic.CanIncrease(ProximityZone::Warning));
    // The unit moved its own levels on the two commands: 30 is 0x1E and 6 is 0x06, the same as the
    // dialog counted.
    EXPECT_EQ(unit.Words()[66], 0x1E06);

    // A level command is counted even when the unit does not answer.
    unit.link.failing = true;
    logic.Step(ProximityZone::Alarm, false);
    EXPECT_EQ(logic.m_nAlarm, 5);
}

TEST_F(ProximityDialog, LevelsOutsideTheRangeAreClamped) {
    unit.Sim([](sim::SimBus& bus) {
        // Warning 0x28 is 40 and comes down to 31. Alarm 0 is the lower end and stays, but cannot
        // be decreased.
        bus.MemoryOf(NODE_CONTROL_UNIT)->SetWord(66, 0x2800);
        return 0;
    });
    logic.Open();
    EXPECT_EQ(logic.m_nWarning, 31);
    EXPECT_EQ(logic.m_nAlarm, 0);
    EXPECT_FALSE(logic.CanDecrease(ProximityZone::Alarm));
}

TEST_F(ProximityDialog, ZonesShowTheUnitsZoneByte) {
    unit.Sim([](sim::SimBus& bus) {
        bus.MemoryOf(NODE_CONTROL_UNIT)->SetWord(66, 0x1F05);
        bus.GetVehicle().fieldSignal = 27;  // reaches both zones
        return 0;
    });
    logic.Open();
    // Opening alone triggers nothing; the zones stay quiet until the first poll, even with a
    // signal already present.
    EXPECT_EQ(logic.ZoneBitmap(ProximityZone::Alarm), CProximityLogic::kQuietBitmap);
    ASSERT_TRUE(logic.Poll());
    // Zone 5 lights both bitmaps; zone 4 below lights the warning only.
    EXPECT_EQ(logic.m_strZone, "5");
    EXPECT_EQ(logic.ZoneBitmap(ProximityZone::Alarm), CProximityLogic::kTriggeredBitmap);
    EXPECT_EQ(logic.ZoneBitmap(ProximityZone::Warning), CProximityLogic::kTriggeredBitmap);
    EXPECT_TRUE(unit.link.Sent(NODE_CONTROL_UNIT, {0x3C, 0x10}));

    unit.Sim([](sim::SimBus& bus) {
        bus.GetVehicle().fieldSignal = 2;  // the warning zone only
        return 0;
    });
    ASSERT_TRUE(logic.Poll());
    EXPECT_EQ(logic.m_strZone, "4");
    EXPECT_EQ(logic.ZoneBitmap(ProximityZone::Alarm), CProximityLogic::kQuietBitmap);

    // A poll the unit does not answer leaves everything as it was.
    unit.link.failing = true;
    // The last known zone stays on display, so a lost answer does not look like a quiet sensor.
    EXPECT_FALSE(logic.Poll());
    EXPECT_EQ(logic.m_strZone, "4");
    EXPECT_EQ(logic.ZoneBitmap(ProximityZone::Warning), CProximityLogic::kTriggeredBitmap);
}

TEST_F(ProximityDialog, LeavingSendsTheThresholdCommandOfTheLevelInUse) {
    SetBoth(52, static_cast<uint16_t>((120 << 8) | 140));  // twilight 120, lighter 140
    SetBoth(53, 90);                                       // darker 90
    // The level matches darker and neither of the other two, which gives 0x44 and not the twilight
    // fallback.
    SetBoth(64, static_cast<uint16_t>(90 << 8));           // level 90: darker
    logic.Open();
    // The command is fixed when the dialog opens and merely sent on leaving.
    EXPECT_EQ(logic.m_nExitCommand, 0x44);
    unit.link.log.clear();
    logic.Exit();
    EXPECT_EQ(unit.link.Commands().back().data, (std::vector<uint8_t>{0x3B, 0x44}));
    // Darker is 90 as well, so the unit ends with the level it had before the dialog.
    EXPECT_EQ(unit.Words()[64] >> 8, 90);
}

}  // namespace
}  // namespace orvel

// The display-free logic of the shell: which commands are enabled, and what the system-state
// gate shows for what it hears on the bus.

#include <gtest/gtest.h>

#include "CommandEnabling.h"
#include "SystemInfoDialog.h"
#include "SystemStateWatch.h"
#include "testing/ScriptedPortDevice.h"

namespace orvel {
namespace {

// A command in neither list is not checked for that state, so a new command has to be added to a
// list to be covered.
struct EnablingCase {
    const char* name;
    CommandState state;
    std::vector<int> enabled;
    std::vector<int> disabled;
};

// The baseline the other states are built from by changing a flag or two. Flags not set here, such
// as armed, offline and monitorOpen, rely on their defaults being off.
CommandState Normal() {
    CommandState s;
    s.allowed = true;
    s.starterModule = true;
    s.voiceModule = true;
    s.helpInstalled = true;
    return s;
}

TEST(CommandEnablingTest, FollowsFlagsAndLiveState) {
    CommandState armed = Normal();
    armed.armed = true;
    CommandState noStarter = Normal();
    noStarter.starterModule = false;
    CommandState kestav = Normal();
    kestav.kestav = true;
    CommandState offline = Normal();
    offline.offline = true;
    // Valet mode reaches the commands as a cleared allowed flag. Unlike an armed system, it leaves
    // the windows and the inputs and outputs enabled.
    CommandState valet = Normal();
    valet.allowed = false;
    CommandState monitorActive = Normal();
    monitorActive.monitorOpen = true;
    monitorActive.monitorActive = true;
    // Open but not active: the monitor command stays enabled here, while it is disabled when the
    // monitor is already the active screen. Alarm history and last access are disabled either way.
    CommandState monitorBehind = Normal();
    monitorBehind.monitorOpen = true;

    const EnablingCase cases[] = {
        {"normal",
         Normal(),
         {ID_HOME, ID_USER_PROGRAMMING, ID_INSTALLER_PROGRAMMING, ID_INPUTS_OUTPUTS,
          ID_REMOTE_START, ID_VOICE, ID_WINDOWS, ID_DIAGNOSTICS, ID_MONITOR_MODE, ID_ALARM_HISTORY,
          ID_LAST_ACCESS, ID_CONTROL_UNIT_INFO, ID_PROGRAM_ALARM, ID_FILE_OPEN, ID_FILE_SAVE,
          ID_HELP_FINDER},
         {ID_PRINT, ID_EEPROM_VIEW}},
        {"armed",
         armed,
         {ID_HOME, ID_MONITOR_MODE, ID_DIAGNOSTICS, ID_LAST_ACCESS},
         {ID_USER_PROGRAMMING, ID_INSTALLER_PROGRAMMING, ID_INPUTS_OUTPUTS, ID_REMOTE_START,
          ID_VOICE, ID_WINDOWS, ID_ALARM_HISTORY}},
        {"no remote-start module", noStarter, {ID_USER_PROGRAMMING}, {ID_REMOTE_START}},
        {"Kestav",
         kestav,
         {ID_USER_PROGRAMMING, ID_REMOTE_START},
         {ID_INSTALLER_PROGRAMMING, ID_INPUTS_OUTPUTS, ID_VOICE, ID_WINDOWS, ID_ALARM_HISTORY}},
        {"offline",
         offline,
         {ID_USER_PROGRAMMING, ID_FILE_OPEN},
         {ID_LAST_ACCESS, ID_CONTROL_UNIT_INFO, ID_PROGRAM_ALARM}},
        {"valet: programming not allowed",
         valet,
         {ID_INPUTS_OUTPUTS, ID_WINDOWS},
         {ID_USER_PROGRAMMING, ID_INSTALLER_PROGRAMMING, ID_REMOTE_START, ID_VOICE}},
        {"monitor is the active screen",
         monitorActive,
         {ID_HOME},
         {ID_MONITOR_MODE, ID_ALARM_HISTORY, ID_LAST_ACCESS, ID_CONTROL_UNIT_INFO}},
        {"monitor open behind",
         monitorBehind,
         {ID_MONITOR_MODE},
         {ID_ALARM_HISTORY, ID_LAST_ACCESS}},
    };
    // The state's name and the command's id go into the failure text, since one loop checks the
    // whole table.
    for (const EnablingCase& c : cases) {
        for (int id : c.enabled)
            EXPECT_TRUE(IsCommandEnabled(id, c.state)) << c.name << " " << id;
        for (int id : c.disabled)
            EXPECT_FALSE(IsCommandEnabled(id, c.state)) << c.name << " " << id;
    }
}

// A disabled command says why: the first requirement it misses, in the order that tells the
// user what to do first; an enabled command says nothing.
TEST(CommandEnablingTest, DisabledCommandsGiveTheirReason) {
    CommandState armed = Normal();
    armed.armed = true;
    // Misses two requirements at once, which is what shows the order: the missing module must be
    // named, not the armed system. kestavArmed below does the same for the Kestav unit.
    CommandState armedWithoutStarter = armed;
    armedWithoutStarter.starterModule = false;
    CommandState valet = Normal();
    valet.allowed = false;
    CommandState offline = Normal();
    offline.offline = true;
    CommandState monitorActive = Normal();
    monitorActive.monitorOpen = true;
    monitorActive.monitorActive = true;
    CommandState kestavArmed = armed;
    kestavArmed.kestav = true;
    struct Case {
        const char* name;
        CommandState state;
        int id;
        // An empty reason stands for an enabled command.
        const char* reason;
    } cases[] = {
        {"enabled", Normal(), ID_USER_PROGRAMMING, ""},
        {"armed", armed, ID_USER_PROGRAMMING, kReasonArmed},
        {"armed, installer", armed, ID_INSTALLER_PROGRAMMING, kReasonArmed},
        {"module missing comes before the lock", armedWithoutStarter, ID_REMOTE_START,
         kReasonNoStarter},
        {"valet", valet, ID_USER_PROGRAMMING, kReasonNotAllowed},
        {"Kestav unit before the lock", kestavArmed, ID_WINDOWS, kReasonKestav},
        {"offline", offline, ID_LAST_ACCESS, kReasonOffline},
        {"monitor active", monitorActive, ID_MONITOR_MODE, kReasonMonitorActive},
        {"monitor open", monitorActive, ID_CONTROL_UNIT_INFO, kReasonMonitorOpen},
        {"never: print", Normal(), ID_PRINT, kReasonNoPrinting},
        {"help, armed or not", armed, ID_HELP_FINDER, ""},
        {"no help library", CommandState{}, ID_HELP_FINDER, kReasonNoHelp},
        {"a command without a row", armed, ID_FILE_SAVE, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisabledReason(c.id, c.state), c.reason) << c.name;
        // Ties the two functions together: a command is enabled exactly when it has no reason, so
        // a rule changed in one of them and not in the other fails here.
        EXPECT_EQ(IsCommandEnabled(c.id, c.state), std::string(c.reason).empty()) << c.name;
    }
    // A screen that no view implements: that first, except that a missing module comes
    // before it (the module is what the user can do something about).
    CommandState noStarter = Normal();
    noStarter.starterModule = false;
    // The third argument, false, says that no view implements the screen. From here on the order
    // is missing module, missing screen, armed system.
    EXPECT_EQ(DisabledReason(ID_REMOTE_START, noStarter, false), kReasonNoStarter);
    EXPECT_EQ(DisabledReason(ID_REMOTE_START, Normal(), false), kReasonNoScreen);
    EXPECT_EQ(DisabledReason(ID_REMOTE_START, armed, false), kReasonNoScreen);
    // Diagnostics is enabled on an armed system in the table of the first test, so the reason here
    // comes from the missing screen alone.
    EXPECT_EQ(DisabledReason(ID_DIAGNOSTICS, armed, false), kReasonNoScreen);
    EXPECT_EQ(DisabledReason(ID_USER_PROGRAMMING, armed, false), kReasonNoScreen);
}

// Builds a frame from the control unit to the broadcast node, with the state code as its third
// data byte, and returns it as the packet a read would deliver.
CLinkPacket Broadcast(uint8_t data2, bool corrupt = false) {
    std::vector<uint8_t> frame =
        testing::MakeFrame(NODE_BROADCAST, NODE_CONTROL_UNIT, {0x3F, 0x10, data2});
    // Flipping all the bits of the last byte, the checksum, is sure to change it, while the state
    // code in the frame stays readable.
    if (corrupt)
        frame.back() ^= 0xFF;
    return testing::DeliveredFrame(frame);
}

// What one state code must produce on the next tick. The flag effect has three values because an
// armed system leaves the programming flag as it was, neither setting nor clearing it.
struct StateCase {
    uint8_t data2;
    const char* text;
    bool continueEnabled;
    bool red;
    FlagEffect allowed;
};

TEST(SystemStateWatchTest, EachStateCodeSetsTextButtonBackgroundAndFlag) {
    const StateCase cases[] = {
        {0x00, "System is disarmed and ignition is off.", true, false, FlagEffect::Set},
        {0x21, "System is disarmed and ignition is on.", true, false, FlagEffect::Set},
        {0x02, "System is armed. Disarm to continue.", false, true, FlagEffect::Unchanged},
        {0x04, "System is armed windows are rolling up. Disarm to continue.", false, true,
         FlagEffect::Unchanged},
        {0x08, "System is in program mode. I have no idea what to tell you.", false, true,
         FlagEffect::Unchanged},
        {0x09, "Valet mode with ignition off.\n*Cannot change system settings in valet mode*", true,
         false, FlagEffect::Clear},
        {0x0A, "Valet mode with ignition on.\n*Cannot change system settings in valet mode*", true,
         false, FlagEffect::Clear},
    };
    for (const StateCase& c : cases) {
        // A new watch for each row, so that no state heard in an earlier row can affect what this
        // tick reports.
        CSystemStateWatch watch;
        watch.OnRead(LINK_OK, Broadcast(c.data2));
        const SystemStateDisplay shown = watch.Tick(false);
        EXPECT_EQ(shown.text, c.text) << int(c.data2);
        // The button and background values are optional, and an empty optional equals neither true
        // nor false, so these checks also require the tick to set them.
        EXPECT_EQ(shown.continueEnabled, c.continueEnabled) << int(c.data2);
        EXPECT_EQ(shown.red, c.red) << int(c.data2);
        EXPECT_EQ(shown.programmingAllowed, c.allowed) << int(c.data2);
    }
}

TEST(SystemStateWatchTest, CodesElevenToFifteenAndOtherNodesChangeNothing) {
    CSystemStateWatch watch;
    watch.OnRead(LINK_OK, Broadcast(0x02));
    // Both frames arrive before the first tick, and the tick goes by the later one. Code 12 has no
    // display, so even the armed text of the frame before it is not shown.
    watch.OnRead(LINK_OK, Broadcast(0x0C));
    SystemStateDisplay shown = watch.Tick(false);
    EXPECT_FALSE(shown.textChanged);
    EXPECT_FALSE(shown.continueEnabled.has_value());
    EXPECT_FALSE(shown.red.has_value());
    EXPECT_EQ(shown.programmingAllowed, FlagEffect::Unchanged);

    // A frame to another node keeps the link alive without changing the state.
    CSystemStateWatch other;
    other.OnRead(LINK_OK, Broadcast(0x02));
    // The third data byte is 0x00, the code for a disarmed system. If the watch took it from this
    // node, the state would drop from 2 to 0.
    other.OnRead(LINK_OK,
                 testing::DeliveredFrame(testing::MakeFrame(0xB1, 0xC1, {0x3C, 0x13, 0x00})));
    EXPECT_EQ(other.StateCode(), 2);
    EXPECT_TRUE(other.LinkAlive());
}

TEST(SystemStateWatchTest, BadChecksumKeepsLinkAliveButNotState) {
    CSystemStateWatch watch;
    watch.OnRead(LINK_OK, Broadcast(0x00));
    // The corrupt frame carries the armed code. The state must stay 0, yet bytes did arrive, so
    // the link counts as alive.
    watch.OnRead(LINK_OK, Broadcast(0x02, true));
    EXPECT_TRUE(watch.LinkAlive());
    EXPECT_EQ(watch.StateCode(), 0);
}

TEST(SystemStateWatchTest, SixthEmptyReadLosesLinkAndMessageBlinks) {
    CSystemStateWatch watch;
    watch.OnRead(LINK_OK, Broadcast(0x02));
    const CLinkPacket none = CLinkPacket::ReceiveBuffer();
    // Five empty reads in a row are tolerated; the one after the loop is the sixth and loses the
    // link.
    for (int i = 0; i < 5; ++i) {
        watch.OnRead(LINK_TIMEOUT, none);
        EXPECT_TRUE(watch.LinkAlive()) << i;
    }
    watch.OnRead(LINK_TIMEOUT, none);
    EXPECT_FALSE(watch.LinkAlive());
    // Blinking: text alternates, button and background keep their state.
    const SystemStateDisplay first = watch.Tick(false);
    const SystemStateDisplay second = watch.Tick(false);
    const SystemStateDisplay third = watch.Tick(false);
    EXPECT_EQ(first.text, "");
    EXPECT_EQ(second.text, "*OFFLINE MODE*");
    EXPECT_EQ(third.text, "");
    EXPECT_FALSE(second.continueEnabled.has_value());
    EXPECT_FALSE(second.red.has_value());
}

TEST(SystemStateWatchTest, ListenerReadsEvery25MsUntilStopped) {
    VirtualClock clock;
    CSystemStateWatch watch;
    // Atomic because the listener thread counts while the test thread reads.
    std::atomic<int> reads{0};
    std::thread listener([&] {
        watch.Listen(
            [&](CLinkPacket&) {
                ++reads;
                return LINK_TIMEOUT;
            },
            clock);
    });
    // Returns once the listener is waiting on the clock, by which time it has made its first read.
    // Advancing earlier could move the time before the wait had begun.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    for (int i = 0; i < 3; ++i) {
        // Taken before the clock moves, since the listener may read as soon as it does.
        const int before = reads;
        clock.Advance(25);
        // The listener runs in real time, so the test yields until the count changes, with a limit
        // so that a listener that stopped reading cannot hang it. Without this, the check below
        // could be met by the wait that is just ending.
        for (int spin = 0; spin < 5000 && reads == before; ++spin)
            std::this_thread::yield();
        ASSERT_TRUE(clock.WaitForWaiters(1));
    }
    // One read before the first wait and one for each of the three advances: 1 + 3 = 4.
    EXPECT_EQ(reads, 4);
    // Has to come before join(), which would otherwise block on a listener that goes on reading.
    // The clock is passed because the listener is waiting on it.
    watch.Stop(clock);
    listener.join();
}

// The high bit of a version byte adds the E and the rest is the number: 0x85 is 0x80 + 5, giving
// V5EV for type 24 and EV5 for type 1. Type 1 shows both bytes; for type 24 the second does not
// appear, as the row with 0x01 proves.
TEST(SystemInfoTest, SoftwareVersionText) {
    struct Case {
        int type;
        uint8_t v1, v2;
        const char* text;
    } cases[] = {
        {24, 0x85, 0x00, " (V5EV)"},
        {24, 0x04, 0x01, " (V4)"},
        {1, 0x85, 0x03, " (type1 EV5)  (type2 V3)"},
        {1, 0x02, 0x81, " (type1 V2)  (type2 EV1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSystemInfoDlg::SoftwareVersion(c.type, c.v1, c.v2).toStdString(), c.text);
    }
}

TEST(SystemInfoTest, SerialNumberFromImageStopsAtFirstZeroByte) {
    uint16_t image[128] = {};
    const char* serial = "MBQ00005A0AA";
    // Two characters to a word, the first in the high byte: M and B go into word 8, and the twelve
    // characters fill words 8 to 13.
    for (int i = 0; i < 12; i += 2)
        image[8 + i / 2] = uint16_t(serial[i] << 8 | serial[i + 1]);
    EXPECT_EQ(CSystemInfoDlg::SerialFromImage(image).toStdString(), "MBQ00005A0AA");
    // Word 11 held the seventh and eighth characters, 0 and 5. Now the six before it, MBQ000, are
    // followed by 5 and the zero, so A0AA in words 12 and 13 is left out.
    image[11] = uint16_t('5' << 8);  // a zero low byte ends the number
    EXPECT_EQ(CSystemInfoDlg::SerialFromImage(image).toStdString(), "MBQ0005");
}

}  // namespace
}  // namespace orvel

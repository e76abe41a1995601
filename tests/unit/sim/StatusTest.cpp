/*
 * Checks what the simulated control unit reports: its periodic broadcasts, the bits and values of
 * its query replies, and the settings it stores. State is changed either by Command, which goes
 * over the line as the program would send it, or by Input, which changes the vehicle directly; the
 * result is then read with Ask, captured by Listen or looked up in the unit's memory. Reply
 * layouts differ by ECU type, so many tests run over a table of types and byte positions. Each
 * fixture has its own bus and clock.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

#include "SimFixture.h"

namespace orvel::sim {
namespace {

using testing::BusFixture;

SimConfig Unit(int ecuType) {
    SimConfig config;
    config.ecuType = ecuType;
    // A zero image lets a test work out stored words and checksums from just what it puts in.
    config.image.assign(128, 0);
    return config;
}

// Reads captured frames for a stretch of virtual time, as the monitor screen does.
std::vector<std::vector<uint8_t>> Listen(BusFixture& f, uint32_t ms) {
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t t = 0; t < ms; t += 10) {
        f.clock.Advance(10);
        // More than one frame can arrive in a 10 ms step, so the queue is read until it gives no
        // frame. The bytes are copied because the packet lives for one pass only.
        for (;;) {
            CLinkPacket packet = CLinkPacket::ReceiveBuffer();
            if (f.channel.ReadCapturedFrame(packet) != LINK_OK)
                break;
            const uint8_t* frame = packet.GetFrame();
            frames.emplace_back(frame, frame + packet.GetFrameLength());
        }
    }
    return frames;
}

// Byte 0 of a frame is its header, so destination and source are bytes 1 and 2; frames must have
// at least three bytes.
size_t Count(const std::vector<std::vector<uint8_t>>& frames, uint8_t destination, uint8_t source) {
    size_t n = 0;
    for (const auto& f : frames)
        n += f[1] == destination && f[2] == source ? 1 : 0;
    return n;
}

TEST(Broadcasts, RatesFollowOrvelMode) {
    SimConfig config = Unit(2);
    config.starter = config.pager = true;
    BusFixture f(config);
    ASSERT_TRUE(f.channel.Open("COM1"));
    Listen(f, 100);  // let the first period start

    auto frames = Listen(f, 2000);
    // In 2000 ms, 20 frames mean one every 100 ms, 4 mean one every 500 ms and 2 mean one every
    // 1000 ms. The margin of 1 allows for a frame falling on either edge of the window.
    EXPECT_NEAR(static_cast<double>(Count(frames, 0xF1, 0xC0)), 20.0, 1.0);
    EXPECT_NEAR(static_cast<double>(Count(frames, 0xC0, 0xB1)), 4.0, 1.0);
    EXPECT_NEAR(static_cast<double>(Count(frames, 0xC0, 0xE1)), 2.0, 1.0);

    ASSERT_TRUE(f.channel.SetOrvelMode(true));
    // Takes off the frames that were already on their way when the mode changed, so that the next
    // check counts new ones only.
    Listen(f, 20);
    EXPECT_TRUE(Listen(f, 2000).empty());

    ASSERT_TRUE(f.channel.SetOrvelMode(false));
    EXPECT_FALSE(Listen(f, 500).empty());
}

TEST(Broadcasts, UnitLeavesOrvelModeWhenTheProgramFallsSilent) {
    BusFixture f(Unit(2));
    f.bus.With([&](SimBus& b) { b.SetOrvelMode(true, f.NowUs()); });
    // The mode is set on the bus and the channel is not opened, so no program traffic interferes.
    // The mode must outlast 14.0 s of silence and be gone by 15.1 s.
    f.clock.Advance(14000);
    EXPECT_TRUE(f.bus.With([](SimBus& b) { return b.OrvelMode(); }));
    f.clock.Advance(1100);
    EXPECT_FALSE(f.bus.With([](SimBus& b) { return b.OrvelMode(); }));
}

TEST(Broadcasts, StatusBytesCarryStateAndInputs) {
    BusFixture f(Unit(6));
    f.bus.With([](SimBus& b) {
        Vehicle& v = b.GetVehicle();
        v.stateCode = 5;
        v.threeWay = 2;
        v.hood = true;
        v.door = true;
        v.SetOutput(Output::Aux2, true, 0);
        v.remoteStart = true;
    });
    ASSERT_TRUE(f.channel.Open("COM1"));
    const auto frames = Listen(f, 300);
    ASSERT_FALSE(frames.empty());
    // The low four bits of 0x65 are the state code 5. The last byte is the sum of the seven before
    // it, cut to eight bits: 0x2C3 becomes 0xC3.
    const auto& b = frames.back();
    EXPECT_EQ(b, (std::vector<uint8_t>{
                     0x44, 0xF1, 0xC0, 0x3F, 0x10, 0x65, 0x1A,
                     static_cast<uint8_t>(0x44 + 0xF1 + 0xC0 + 0x3F + 0x10 + 0x65 + 0x1A)}));
}

// One bit of a family's status reply: clear before the action, set after it (or the other
// way round for bits that read "set = off").
struct BitCase {
    int ecuType;
    const char* name;
    std::function<void(BusFixture&)> act;
    // Index into the data that Ask returns, which starts at frame byte 3, so data 7 is frame byte
    // 10.
    size_t data;
    // May cover several bits, as 0xC0 does for the windows; they must then all change together.
    uint8_t mask;
    // False means the bit starts set and is cleared by the action, as 0x10 is when type 3 is
    // armed.
    bool setAfter = true;
};

void Command(BusFixture& f, uint8_t code) {
    EXPECT_EQ(f.Send(0xC0, {0x3B, code}), LINK_OK);
}

// No frame is sent and no virtual time is spent, unlike with Command.
void Input(BusFixture& f, std::function<void(Vehicle&)> change) {
    f.bus.With([&](SimBus& b) { change(b.GetVehicle()); });
}

TEST(StatusReplies, EachFamilyPlacesItsBits) {
    const BitCase cases[] = {
        {1, "Varro door", [](auto& f) { Input(f, [](Vehicle& v) { v.door = true; }); }, 7, 0x02},
        {1, "Varro ignition", [](auto& f) { Input(f, [](Vehicle& v) { v.SetIgnition(true); }); }, 6,
         0x80},
        {1, "Varro aux 1", [](auto& f) { Command(f, 0x3B); }, 2, 0x01},
        {1, "Varro armed", [](auto& f) { Command(f, 0x33); }, 2, 0x08},
        {1, "Varro headlights", [](auto& f) { Command(f, 0x38); }, 3, 0x20},
        {1, "Varro windows", [](auto& f) { Command(f, 0x3A); }, 3, 0xC0},
        {2, "Ostra ignition", [](auto& f) { Input(f, [](Vehicle& v) { v.SetIgnition(true); }); }, 6,
         0x01},
        {2, "Ostra door", [](auto& f) { Input(f, [](Vehicle& v) { v.door = true; }); }, 7, 0x20},
        {2, "Ostra aux 1", [](auto& f) { Command(f, 0x3B); }, 2, 0x10},
        {2, "Ostra lock", [](auto& f) { Command(f, 0x30); }, 3, 0x80},
        {24, "Pellin siren", [](auto& f) { Command(f, 0x35); }, 3, 0x01},
        {5, "Ostra heater", [](auto& f) { Command(f, 0x3A); }, 2, 0x02},
        {5, "Ostra remote start", [](auto& f) { Command(f, 0x38); }, 3, 0x40},
        {5, "Ostra type 5 siren", [](auto& f) { Command(f, 0x35); }, 3, 0x08},
        {6, "Brennet ignition", [](auto& f) { Input(f, [](Vehicle& v) { v.SetIgnition(true); }); },
         7, 0x02},
        {6, "Brennet lock (+)", [](auto& f) { Command(f, 0x30); }, 3, 0x01},
        {6, "Brennet lock (-)",
         [](auto& f) {
             // The polarity must be set before the lock command; the lock then shows in data 4 and
             // not in data 3.
             Input(f, [](Vehicle& v) { v.lockPolarityMinus = true; });
             Command(f, 0x30);
         },
         4, 0x80},
        {6, "Brennet remote start", [](auto& f) { Command(f, 0x38); }, 2, 0x01},
        {3, "Tessel type 3 armed", [](auto& f) { Command(f, 0x33); }, 3, 0x10, false},
        {4, "Tessel type 4 armed", [](auto& f) { Command(f, 0x33); }, 3, 0x20, false},
        {4, "Tessel door polarity",
         [](auto& f) { Input(f, [](Vehicle& v) { v.doorPolarityPlus = true; }); }, 7, 0x80},
        {3, "Tessel valet left",
         [](auto& f) { Input(f, [](Vehicle& v) { v.valet = ValetSwitch::Star; }); }, 7, 0x20},
        {9, "Tessel type 9 armed", [](auto& f) { Command(f, 0x33); }, 3, 0x20},
        {9, "Tessel type 9 unlock all",
         [](auto& f) {
             // Unlock all takes the same command twice, and the bit is looked at only after the
             // second.
             Command(f, 0x31);
             Command(f, 0x31);
         },
         3, 0x02},
        {118, "Kestav immobilizer", [](auto& f) { Command(f, 0x3E); }, 3, 0x02, false},
        {118, "Kestav door", [](auto& f) { Input(f, [](Vehicle& v) { v.door = true; }); }, 4, 0x20},
        {10, "Kestav type 10 LED", [](auto& f) { Command(f, 0x34); }, 3, 0x40},
    };
    for (const BitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bus for each case keeps outputs and inputs of one case from setting bits in the
        // next.
        BusFixture f(Unit(c.ecuType));
        ASSERT_TRUE(f.channel.Open("COM1"));
        ASSERT_TRUE(f.channel.SetOrvelMode(true));
        const auto before = f.Ask(0xC0, {0x3C, 0x10});
        // Guards the indexing below. A failure here leaves the whole test, so the remaining cases
        // are not run.
        ASSERT_EQ(before.size(), kStatusReplyData);
        EXPECT_EQ(before[c.data] & c.mask, c.setAfter ? 0 : c.mask);
        c.act(f);
        const auto after = f.Ask(0xC0, {0x3C, 0x10});
        EXPECT_EQ(after[c.data] & c.mask, c.setAfter ? c.mask : 0);
    }
}

TEST(StatusReplies, TachometerByte) {
    // Pairs of ECU type and the data byte that holds the tachometer count, which is passed on
    // unscaled.
    for (auto [type, data] : {std::pair{2, 8}, std::pair{6, 8}, std::pair{118, 2}}) {
        BusFixture f(Unit(type));
        ASSERT_TRUE(f.channel.Open("COM1"));
        Input(f, [](Vehicle& v) { v.manualTach = 12; });
        EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x10})[data], 12) << "type " << type;
    }
}

TEST(StatusReplies, FlashingLightsBlinkUntilSwitchedOff) {
    BusFixture f(Unit(1));
    ASSERT_TRUE(f.channel.Open("COM1"));
    Command(f, 0x39);
    std::set<bool> seen;
    for (int i = 0; i < 8; ++i) {
        // The set keeps distinct values only, so it reaches size 2 once a lit and a dark poll have
        // both been seen. Eight polls 130 ms apart span at least 910 ms.
        seen.insert((f.Ask(0xC0, {0x3C, 0x10})[3] & 0x08) != 0);
        f.clock.Advance(130);
    }
    EXPECT_EQ(seen.size(), 2u);  // both lit and dark polls
    Command(f, 0x39);
    // A single dark poll could be the gap between two flashes, so four are taken over at least 390
    // ms.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x10})[3] & 0x08, 0);
        f.clock.Advance(130);
    }
}

TEST(StatusReplies, EngineStartCranksThenRuns) {
    BusFixture f(Unit(5));
    ASSERT_TRUE(f.channel.Open("COM1"));
    Command(f, 0x38);
    auto status = f.Ask(0xC0, {0x3C, 0x10});
    EXPECT_EQ(status[3] & 0x45, 0x45);  // remote start active, ignition active, starter
    // Two seconds are enough for cranking to end: the starter bit 0x01 goes out and the tachometer
    // shows the idle value.
    f.clock.Advance(2000);
    status = f.Ask(0xC0, {0x3C, 0x10});
    EXPECT_EQ(status[3] & 0x01, 0);
    EXPECT_EQ(status[8], Vehicle::kIdleTach);
    Command(f, 0x3F);  // clear all outputs stops the engine
    EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x10})[3] & 0x40, 0);
}

TEST(RemoteLearning, NewRemoteIsLearnedInTwoPresses) {
    // Frame bytes 7/8 (data 4/5) for type 2, 8/9 (data 5/6) for type 3.
    for (auto [type, bank, press] : {std::tuple{2, 4, 5}, std::tuple{3, 5, 6}}) {
        SCOPED_TRACE(type);
        BusFixture f(Unit(type));
        ASSERT_TRUE(f.channel.Open("COM1"));
        ASSERT_TRUE(f.channel.SetOrvelMode(true));
        auto press1 = [&] {
            return f.bus.With(
                [&](SimBus& b) { return b.Unit().PressNewRemote(2, false, f.NowUs()); });
        };
        EXPECT_FALSE(press1());  // not learning yet
        Command(f, 0x10);
        // The top three bits follow the learning: 0x00 while waiting, 0x20 after the first press,
        // and 0x40 under the mask 0xC0 once the second press has stored the remote.
        EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x10})[press] & 0xE0, 0x00);
        EXPECT_TRUE(press1());
        EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x10})[press] & 0xE0, 0x20);
        EXPECT_TRUE(press1());
        auto status = f.Ask(0xC0, {0x3C, 0x10});
        EXPECT_EQ(status[press] & 0xC0, 0x40);
        EXPECT_EQ(status[bank] & 0x0F, 0);
        EXPECT_EQ(f.bus.With([](SimBus& b) { return b.Unit().RemoteCount(); }), 1);

        // After learning, a press of that remote reports its slot and kind.
        f.clock.Advance(3100);
        EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x10})[press] & 0xC0, 0);
        f.bus.With([&](SimBus& b) { EXPECT_TRUE(b.Unit().PressRemote(0, -1, true, f.NowUs())); });
        status = f.Ask(0xC0, {0x3C, 0x10});
        // 0x82 is the press flag 0x80 with the 2 that was given to PressNewRemote; the low four
        // bits of the bank byte are slot 0.
        EXPECT_EQ(status[press] & 0x8F, 0x82);
        EXPECT_EQ(status[bank] & 0x0F, 0);
    }
}

TEST(RemoteLearning, DealerRemoteIsLearnedAtOnce) {
    BusFixture f(Unit(7));
    ASSERT_TRUE(f.channel.Open("COM1"));
    Command(f, 0x10);
    f.bus.With([&](SimBus& b) { b.Unit().PressNewRemote(2, true, f.NowUs()); });
    // One press is enough here, and both top bits are set where an ordinary remote shows 0x40.
    EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x10})[6] & 0xC0, 0xC0);
}

TEST(UnitQueries, AlarmHistoryAndBatteryReading) {
    BusFixture f(Unit(1));
    ASSERT_TRUE(f.channel.Open("COM1"));
    f.bus.With([&](SimBus& b) {
        // Codes are packed two to a byte in the order of the alarms, the earlier one in the high
        // half: 8, 9 give 0x89 and 2, 1 give 0x21. The memory word holds the first pair in its low
        // byte, hence 0x2189.
        for (uint8_t code : {8, 9, 2, 1})
            b.Unit().TriggerAlarm(code, f.NowUs());
    });
    EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x11}),
              (std::vector<uint8_t>{0x3F, 0x11, 0x00, 0x00, 0x89, 0x21}));
    f.bus.With([](SimBus& b) {
        EXPECT_EQ(b.Unit().Memory().Word(74), 0x2189);
        EXPECT_EQ(b.GetVehicle().stateCode, 6);
    });

    BusFixture f5(Unit(5));
    ASSERT_TRUE(f5.channel.Open("COM1"));
    Input(f5, [](Vehicle& v) {
        v.temperatureCount = 64;
        v.voltageCount = 160;
    });
    // The request that brings the alarm history from type 1 brings the temperature and voltage
    // counts from type 5.
    const auto reply = f5.Ask(0xC0, {0x3C, 0x11});
    EXPECT_EQ(reply[2], 64);
    EXPECT_EQ(reply[3], 160);
}

TEST(UnitQueries, TypeQueryAndVersion) {
    SimConfig config = Unit(20);
    config.version = {5, 3};
    BusFixture f(config);
    ASSERT_TRUE(f.channel.Open("COM1"));
    EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x13}), (std::vector<uint8_t>{0x3F, 0x13, 20, 5, 3}));
}

TEST(UnitSettings, ProximityLevelsZonesAndLightLevelKeepChecksums) {
    SimConfig config = Unit(1);
    // The high byte is the warning level (0x1F, the top) and the low byte the alarm level (5). The
    // commands below leave 0x1E06.
    config.image[66] = 0x1F05;
    config.image[52] = 0x7A8C;  // twilight 122, lighter 140
    config.image[53] = 0x005A;  // darker 90
    BusFixture f(config);
    ASSERT_TRUE(f.channel.Open("COM1"));
    Command(f, 0x15);  // alarm up
    Command(f, 0x17);  // warning up: already at the top
    Command(f, 0x18);  // warning down
    Command(f, 0x43);  // work with the twilight threshold
    f.bus.With([](SimBus& b) {
        const PageMemory& m = b.Unit().Memory();
        EXPECT_EQ(m.Word(66), 0x1E06);
        EXPECT_EQ(m.Word(64) >> 8, 122);
        // The low byte of word 64 is the checksum, so it is left out of the sum. With the other
        // words still zero the sum is 122 + 30 + 6 = 158 (0x9E), and its complement is 0x61.
        unsigned s = m.Word(64) >> 8;
        for (int k = 65; k <= 70; ++k)
            s += (m.Word(k) & 0xFF) + (m.Word(k) >> 8);
        EXPECT_EQ(m.Word(64) & 0xFF, static_cast<uint8_t>(~s));
        b.GetVehicle().fieldSignal = 26;  // alarm level 6: 26 + 6 reaches 32; warning 30 too
    });
    EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x10})[7] & 0x05, 0x05);
    // 3 + 30 reaches 32 but 3 + 6 does not, so the warning bit 0x04 stays and the alarm bit 0x01
    // goes out.
    Input(f, [](Vehicle& v) { v.fieldSignal = 3; });
    EXPECT_EQ(f.Ask(0xC0, {0x3C, 0x10})[7] & 0x05, 0x04);
}

TEST(UnitSettings, LearnedTachometerValue) {
    BusFixture f(Unit(2));
    ASSERT_TRUE(f.channel.Open("COM1"));
    Input(f, [](Vehicle& v) { v.manualTach = 25; });
    // The command stores the reading of that moment, so the tachometer must be set before it.
    Command(f, 0x1A);
    f.bus.With([](SimBus& b) {
        const PageMemory& m = b.Unit().Memory();
        EXPECT_EQ(m.Word(55) >> 8, 25);
        // Block 53..59 of an otherwise empty image sums to 25: the checksum byte is ~25.
        EXPECT_EQ(m.Word(53), 0x00E6);
    });
}

}  // namespace
}  // namespace orvel::sim

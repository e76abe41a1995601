/*
 * Checks how starter module replies and image words turn into values. Status frames are built as
 * the link would deliver them and decoded into a struct, or into nothing when length or reply mark
 * is wrong. Engine speed is worked out from a period count and a pulse factor. Image fields are
 * set and read back inside 16-bit words, where neighbouring bits must survive.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ScriptedPortDevice.h"
#include "StarterProtocol.h"

namespace orvel {
namespace {

using orvel::testing::DeliveredFrame;
using orvel::testing::MakeFrame;

// A status reply from the module with these data bytes after 3F 10.
CLinkPacket StatusFrame(std::vector<uint8_t> data) {
    // The two bytes go in front, so seven data bytes give nine, and framing adds four more for the
    // 13 bytes the decoder accepts. The vector is a copy, so the caller's data stays as it was.
    data.insert(data.begin(), {OP_REPLY, 0x10});
    return DeliveredFrame(MakeFrame(NODE_PROGRAM, NODE_STARTER, data));
}

TEST(StarterStatusTest, DecodesOnlyThirteenByteReplies) {
    struct Case {
        const char* name;
        CLinkPacket reply;
        std::optional<StarterStatus> expected;
    };
    // The period count arrives low byte first: 34 12 reads as 0x1234. The learn result is bits 2
    // to 4, so 0x08 gives 2, 0x1C gives 7 and 0xE3, with just the other bits set, gives 0.
    const Case cases[] = {
        {"every field", StatusFrame({0xA5, 0xDB, 0x34, 0x12, 0x08, 41, 173}),
         StarterStatus{0xA5, 0xDB, 0x1234, 2, 41, 173}},
        {"no engine signal", StatusFrame({0, 0, 0x66, 0x66, 0, 0, 0}),
         StarterStatus{0, 0, 0x6666, 0, 0, 0}},
        {"count is unsigned", StatusFrame({0, 0, 0x12, 0x90, 0, 0, 0}),
         StarterStatus{0, 0, 0x9012, 0, 0, 0}},
        {"learn result takes bits 2..4", StatusFrame({0, 0, 0, 0, 0xE3, 0, 0}),
         StarterStatus{0, 0, 0, 0, 0, 0}},
        {"learn result 7", StatusFrame({0, 0, 0, 0, 0x1C, 0, 0}), StarterStatus{0, 0, 0, 7, 0, 0}},
        {"12 bytes", StatusFrame({0, 0, 0, 0, 0, 0}), std::nullopt},
        {"14 bytes", StatusFrame({0, 0, 0, 0, 0, 0, 0, 0}), std::nullopt},
        {"no reply mark",
         DeliveredFrame(MakeFrame(NODE_PROGRAM, NODE_STARTER, {0x3C, 0x10, 1, 2, 3, 4, 5, 6, 7})),
         std::nullopt},
        {"empty receive buffer", CLinkPacket::ReceiveBuffer(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StarterStatus> status = DecodeStarterStatus(c.reply);
        // After this assert both sides agree on having a value, so the field checks below may
        // dereference both once the empty case is skipped.
        ASSERT_EQ(status.has_value(), c.expected.has_value());
        if (!status)
            continue;
        EXPECT_EQ(status->inputs, c.expected->inputs);
        EXPECT_EQ(status->outputs, c.expected->outputs);
        EXPECT_EQ(status->periodCount, c.expected->periodCount);
        EXPECT_EQ(status->learnResult, c.expected->learnResult);
        EXPECT_EQ(status->temperatureCount, c.expected->temperatureCount);
        EXPECT_EQ(status->voltageCount, c.expected->voltageCount);
    }
    // 0x24 sets bits 2 and 5 and 0x81 sets bits 0 and 7, one set bit for each of the four flags
    // expected true.
    const StarterStatus bits = *DecodeStarterStatus(StatusFrame({0x24, 0x81, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(bits.Has(StarterStatus::kEngineRunning));
    EXPECT_TRUE(bits.Has(StarterStatus::kManualTransmission));
    EXPECT_FALSE(bits.Has(StarterStatus::kHoodOpen));
    EXPECT_TRUE(bits.Has(StarterStatus::kSrs));
    EXPECT_TRUE(bits.Has(StarterStatus::kPulse2));
    EXPECT_FALSE(bits.Has(StarterStatus::kIgnition));
}

// The speed is 6896551 divided by period times factor, with the fraction dropped: 6896551 / 5748
// is 1199.8 and gives 1199. A period or factor of zero gives 0 instead of a division.
TEST(StarterStatusTest, EngineSpeedFromPeriodAndPulseFactor) {
    const struct {
        uint32_t period;
        int factor;
        int rpm;
    } cases[] = {
        {7662, 1, 900},   {5747, 1, 1200}, {5748, 1, 1199}, {3000, 2, 1149}, {0x6666, 1, 263},
        {0x9012, 1, 186}, {65535, 16, 6},  {1, 1, 6896551}, {0, 1, 0},       {7662, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngineSpeed(c.period, c.factor), c.rpm) << c.period << " x " << c.factor;
}

// Each row starts from a word with other bits present or absent, to show that Set clears and fills
// the field's own bits alone. 150 is 0x96 and replaces the high byte of 0x1234, giving 0x9634. A
// value too wide for its field loses the upper bits, so 3 in a one-bit field reads back as 1.
TEST(StarterImageTest, FieldsTakeOnlyTheirOwnBits) {
    const struct {
        StarterField field;
        uint16_t before;
        unsigned value;
        uint16_t after;
        uint16_t read;
    } cases[] = {
        {StarterImage::kVoltageThreshold, 0x1234, 150, 0x9634, 150},
        {StarterImage::kTemperatureThreshold, 0x1234, 79, 0x124F, 79},
        {StarterImage::kShutdown, 0xFFFF, 15, 0x0FFF, 15},
        {StarterImage::kEngineDetection, 0x0000, 1, 0x0008, 1},
        {StarterImage::kEngineDetection, 0xFFFF, 0, 0xFFF7, 0},
        {StarterImage::kFurtherOption, 0x0000, 3, 0x0020, 1},  // one bit wide
        {StarterImage::kInterval, 0x0000, 480, 480, 480},
    };
    for (const auto& c : cases) {
        uint16_t words[StarterImage::kWords] = {};
        words[c.field.word] = c.before;
        StarterImage::Set(words, c.field, c.value);
        EXPECT_EQ(words[c.field.word], c.after) << c.field.word << "/" << c.field.mask;
        EXPECT_EQ(StarterImage::Get(words, c.field), c.read);
    }
}

}  // namespace
}  // namespace orvel

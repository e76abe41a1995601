/*
 * Checks how the alarm history is fetched, turned into eight texts and passed on to the siren.
 * Depending on the type, the reader asks the control unit or takes two stored words; offline it
 * shows a fixed history. Either source is unpacked into eight four-bit codes, which a table chosen
 * by type turns into texts. The fixture's sender records each frame and answers the history query
 * from fields the test sets beforehand.
 */
#include <gtest/gtest.h>

#include "AlarmHistory.h"
#include "TestSupport.h"

namespace orvel {
namespace {

using monitortest::RecordingSender;
using Bytes = std::vector<uint8_t>;
using Texts = std::array<std::string, 8>;

// The reader holds on to the sender, so the sender is declared first.
struct AlarmHistoryFixture : ::testing::Test {
    RecordingSender sender;
    AlarmHistoryReader reader{sender};
    Bytes replyData;  // data[2] .. data[5] of the history reply
    uint32_t queryStatus = LINK_OK;

    AlarmHistoryFixture() {
        // The lambda reads replyData and queryStatus when a frame is sent, so a test may set them
        // after construction and change them between reads.
        sender.responder = [this](const monitortest::Sent& sent) {
            RecordingSender::Answer answer;
            // Only the history query is answered specially; the frame to the siren gets the
            // default answer.
            if (sent.data == Bytes{0x3C, 0x11}) {
                answer.status = queryStatus;
                Bytes data(2 + replyData.size());
                data[0] = 0x3F;
                data[1] = 0x11;
                for (size_t i = 0; i < replyData.size(); ++i)
                    data[2 + i] = replyData[i];
                if (queryStatus == LINK_OK)
                    answer.frame = testing::MakeFrame(0xC1, 0xC0, data);
            }
            return answer;
        };
    }
};

// The reply is read from its last byte back, low digit first: 21 gives codes 1 and 2, 89 gives 9
// and 8, and the zeros give blanks. The stored words are 0xFFFF, which would show as "Alarm Reset"
// if they were used.
TEST_F(AlarmHistoryFixture, UnitQueryFamily) {
    replyData = {0x00, 0x00, 0x89, 0x21};
    const auto result = reader.Read(1, false, 0xFFFF, 0xFFFF);
    EXPECT_TRUE(result.read);
    const Texts expected = {"Proximity Sensor",
                            "Vibration/Impact Sensor",
                            "Kestav",
                            "Valet Code Scan",
                            " ",
                            " ",
                            " ",
                            " "};
    EXPECT_EQ(result.texts, expected);
    ASSERT_EQ(sender.All().size(), 2u);
    EXPECT_EQ(sender.All()[0].destination, NODE_CONTROL_UNIT);
    EXPECT_EQ(sender.All()[0].driverFlag, 1);
    // The same history goes on to 0xD1 in the control unit's name, packed as the reply was.
    const monitortest::Sent& handOn = sender.All()[1];
    EXPECT_EQ(handOn.destination, NODE_SIREN);
    EXPECT_EQ(handOn.source, NODE_CONTROL_UNIT);
    EXPECT_EQ(handOn.driverFlag, 0);
    EXPECT_EQ(handOn.data, (Bytes{0x3B, 0x12, 0x21, 0x89, 0x00, 0x00}));
}

// The two words are taken high byte first as 65 43 00 A7, and each byte gives its low digit first:
// 5, 6, 3, 4, 0, 0, 7, 10.
TEST_F(AlarmHistoryFixture, StoredFamilyReadsTheImage) {
    const auto result = reader.Read(2, false, 0x6543, 0x00A7);
    const Texts expected = {
        "Trunk",           "Hood",       "External Sensor (inclinometer)", "Door", " ", " ",
        "Ignition Sensor", "Alarm Reset"};
    EXPECT_EQ(result.texts, expected);
    ASSERT_EQ(sender.All().size(), 1u);  // no query, only the hand-on
    EXPECT_EQ(sender.All()[0].data, (Bytes{0x3B, 0x12, 0x65, 0x43, 0x00, 0xA7}));
}

TEST_F(AlarmHistoryFixture, TablesByType) {
    // Type 20 asks the unit but reads with table B; code 3 and 8 differ between the tables.
    replyData = {0x00, 0x00, 0x00, 0x83};
    EXPECT_EQ(reader.Read(20, false, 0, 0).texts[0], "MUX 1 Sensor");
    EXPECT_EQ(reader.Read(20, false, 0, 0).texts[1], "MUX 2 Sensor");
    // Type 17 uses table B too but takes its history from the stored words: the high byte 0x83
    // gives code 3 first. Type 3 asks the unit and reads code 8 from the other table.
    EXPECT_EQ(reader.Read(17, false, 0x8300, 0).texts[0], "MUX 1 Sensor");
    EXPECT_EQ(reader.Read(3, false, 0, 0).texts[1], "Valet Code Scan");
    for (uint8_t code = 10; code <= 15; ++code)
        EXPECT_STREQ(AlarmReasonText(1, code), "Alarm Reset");
}

// The shown history is codes 1 to 5 followed by blanks, so the stored 0x1111 words have no effect.
// The type still picks the table, which changes the text for code 3.
TEST_F(AlarmHistoryFixture, OfflineShowsTheDemonstrationHistory) {
    struct Case {
        int type;
        const char* third;
    };
    for (const Case& c :
         {Case{1, "External Sensor (inclinometer)"}, Case{2, "External Sensor (inclinometer)"},
          Case{9, "External Sensor (inclinometer)"}, Case{24, "MUX 1 Sensor"}}) {
        const auto result = reader.Read(c.type, true, 0x1111, 0x1111);
        const Texts expected = {
            "Proximity Sensor", "Vibration/Impact Sensor", c.third, "Door", "Trunk", " ", " ", " "};
        EXPECT_EQ(result.texts, expected) << c.type;
    }
}

// The reply data is filled in on purpose: with a timeout it must not show, and the siren must not
// be sent a history that was not read.
TEST_F(AlarmHistoryFixture, FailedQueryShowsNothingAndHandsNothingOn) {
    queryStatus = LINK_TIMEOUT;
    replyData = {0x11, 0x11, 0x11, 0x11};
    const auto result = reader.Read(4, false, 0, 0);
    EXPECT_FALSE(result.read);
    for (const std::string& text : result.texts)
        EXPECT_EQ(text, " ");
    ASSERT_EQ(sender.All().size(), 1u);
    EXPECT_EQ(sender.All()[0].data, (Bytes{0x3C, 0x11}));
}

// Each byte holds two codes with the earlier one in the low digit, so 7 and 15 pack to 0xF7.
TEST(AlarmHistoryPackingTest, PackIsTheInverseOfUnpack) {
    const AlarmCodes codes = {1, 2, 3, 4, 5, 6, 7, 15};
    EXPECT_EQ(PackHistory(codes), (PackedHistory{0x21, 0x43, 0x65, 0xF7}));
    EXPECT_EQ(UnpackHistory(PackHistory(codes)), codes);
}

}  // namespace
}  // namespace orvel

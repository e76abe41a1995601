/*
 * Checks the page protocol by which the program reads and writes the memories of the control unit
 * and its modules, four words at a time. An address-set places a pointer, and a page read or write
 * acts on that page and moves the pointer one page down, so a whole memory is read from the top
 * with a single address-set. DecodeRead and EncodeWrite hold the byte orders of the families;
 * results are compared with the simulator's own memory as well as with what is read back.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "SimFixture.h"

namespace orvel::sim {
namespace {

using testing::BusFixture;

// Every word different in both bytes, so that a swapped byte or word shows.
std::vector<uint16_t> PatternImage(size_t words, uint16_t seed) {
    std::vector<uint16_t> image(words);
    for (size_t i = 0; i < words; ++i) {
        // Seed 1 gives 0x0103, then 0x0804. As 7 is odd, neither the high nor the low byte repeats
        // within 256 words.
        image[i] = static_cast<uint16_t>(((seed + i * 7) & 0xFF) << 8 | ((seed * 3 + i) & 0xFF));
    }
    return image;
}

// The four words of a page-read reply (data bytes 2..9) in the family's byte order.
std::array<uint16_t, 4> DecodeRead(const std::vector<uint8_t>& data, bool reversed) {
    std::array<uint16_t, 4> words{};
    for (int k = 0; k < 4; ++k) {
        if (reversed) {
            words[k] = static_cast<uint16_t>(data[2 + 2 * k + 1] << 8 | data[2 + 2 * k]);
        } else {
            // Here the last word comes first, high byte first: word 3 is in data 2 and 3, word 0
            // in data 8 and 9. The reversed family sends word 0 first, low byte first.
            words[k] = static_cast<uint16_t>(data[2 + 2 * (3 - k)] << 8 | data[3 + 2 * (3 - k)]);
        }
    }
    return words;
}

std::vector<uint8_t> EncodeWrite(const std::array<uint16_t, 4>& words, bool reversed) {
    std::vector<uint8_t> data{0x3B, 0x41};
    for (int i = 0; i < 4; ++i) {
        // A write uses the opposite order to a read of the same family. 0x1234 as word 0 goes out
        // first as 34 12, or last as 12 34 for reversed pages.
        const uint16_t w = reversed ? words[3 - i] : words[i];
        if (reversed) {
            data.push_back(static_cast<uint8_t>(w >> 8));
            data.push_back(static_cast<uint8_t>(w));
        } else {
            data.push_back(static_cast<uint8_t>(w));
            data.push_back(static_cast<uint8_t>(w >> 8));
        }
    }
    return data;
}

// Reads a whole memory as the program does: address-set for the highest page, then one
// page-read per page from the highest down.
std::vector<uint16_t> Upload(BusFixture& f, uint8_t node, size_t words, bool reversed) {
    // The word count must be a multiple of 4, or the last page would be stored past the end of the
    // image. 128 words give page 31 and address 127.
    const size_t last = (words - 1) / 4;
    std::vector<uint16_t> image(words, 0);
    EXPECT_EQ(f.Send(node, {0x3B, 0x40, static_cast<uint8_t>(4 * last + 3)}), LINK_OK);
    for (size_t p = last + 1; p-- > 0;) {
        const auto page = DecodeRead(f.Ask(node, {0x3C, 0x12}), reversed);
        for (int k = 0; k < 4; ++k)
            image[4 * p + k] = page[k];
    }
    return image;
}

struct FamilyCase {
    int ecuType;
    bool reversed;
};

// gtest finds this by argument-dependent lookup and prints it in failure messages in place of the
// raw bytes of the struct.
void PrintTo(const FamilyCase& c, std::ostream* out) {
    *out << "ECU type " << c.ecuType << (c.reversed ? ", reversed pages" : "");
}

class UnitPages : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(UnitPages, UploadMatchesTheUnitAndWritesComeBack) {
    SimConfig config;
    config.ecuType = GetParam().ecuType;
    config.image = PatternImage(128, static_cast<uint16_t>(config.ecuType));
    BusFixture f(config);
    ASSERT_TRUE(f.channel.Open("COM1"));
    ASSERT_TRUE(f.channel.SetOrvelMode(true));
    const bool reversed = GetParam().reversed;

    const auto uploaded = Upload(f, 0xC0, 128, reversed);
    EXPECT_EQ(uploaded, f.bus.With([](SimBus& b) { return b.Unit().Memory().Words(); }));

    // Write page 12, then read it back; after the write the pointer stands on page 11.
    const std::array<uint16_t, 4> page{0x1234, 0xABCD, 0x00FF, 0xFF00};
    EXPECT_EQ(f.Send(0xC0, {0x3B, 0x40, 51}), LINK_OK);
    EXPECT_EQ(f.Send(0xC0, EncodeWrite(page, reversed)), LINK_OK);
    EXPECT_EQ(DecodeRead(f.Ask(0xC0, {0x3C, 0x12}), reversed),
              (std::array<uint16_t, 4>{uploaded[44], uploaded[45], uploaded[46], uploaded[47]}));
    // The read above left the pointer on page 10, so page 12 has to be addressed again.
    EXPECT_EQ(f.Send(0xC0, {0x3B, 0x40, 51}), LINK_OK);
    EXPECT_EQ(DecodeRead(f.Ask(0xC0, {0x3C, 0x12}), reversed), page);
    // Looking into the memory itself catches an error that the write and the read would share and
    // so cancel out.
    f.bus.With([&](SimBus& b) {
        EXPECT_EQ(b.Unit().Memory().Word(48), 0x1234);
        EXPECT_EQ(b.Unit().Memory().Word(51), 0xFF00);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Families, UnitPages,
    ::testing::Values(FamilyCase{1, true}, FamilyCase{2, false}, FamilyCase{5, false},
                      FamilyCase{6, false}, FamilyCase{3, false}, FamilyCase{9, false},
                      FamilyCase{24, false}, FamilyCase{118, false}, FamilyCase{10, false}),
    [](const auto& info) { return "type" + std::to_string(info.param.ecuType); });

TEST(UnitPages, PointerWrapsBelowPageZero) {
    SimConfig config;
    config.image = PatternImage(128, 9);
    BusFixture f(config);
    ASSERT_TRUE(f.channel.Open("COM1"));
    EXPECT_EQ(f.Send(0xC0, {0x3B, 0x40, 3}), LINK_OK);
    f.Ask(0xC0, {0x3C, 0x12});  // page 0
    // The pointer goes from page 0 to page 31, whose last word is word 127.
    const auto page = DecodeRead(f.Ask(0xC0, {0x3C, 0x12}), false);
    EXPECT_EQ(page[3], config.image[127]);
}

TEST(ModulePages, EveryModuleMemoryUploadsAndTakesWrites) {
    SimConfig config;
    config.starter = config.voice = true;
    config.windowChannels = 3;
    BusFixture f(config);
    ASSERT_TRUE(f.channel.Open("COM1"));
    ASSERT_TRUE(f.channel.SetOrvelMode(true));

    EXPECT_EQ(Upload(f, 0xB1, 12, false), DefaultStarterImage());
    EXPECT_EQ(Upload(f, 0x91, 8, false), DefaultVoiceImage());
    // The window channel addressed last owns the page protocol.
    EXPECT_EQ(f.Ask(0xA1, {0x3C, 0x13, 2}).size(), 4u);
    EXPECT_EQ(Upload(f, 0xA1, 128, false), DefaultWindowImage(2));

    const std::array<uint16_t, 4> page{1, 2, 3, 4};
    EXPECT_EQ(f.Send(0xB1, {0x3B, 0x40, 11}), LINK_OK);
    EXPECT_EQ(f.Send(0xB1, EncodeWrite(page, false)), LINK_OK);
    // Channel 2 is still the one addressed, so page 15 (words 60 to 63) is written there, and
    // channel 1 must keep its default.
    EXPECT_EQ(f.Send(0xA1, {0x3B, 0x40, 63}), LINK_OK);
    EXPECT_EQ(f.Send(0xA1, EncodeWrite(page, false)), LINK_OK);
    f.bus.With([&](SimBus& b) {
        EXPECT_EQ(b.Starter()->Memory().Word(8), 1);
        EXPECT_EQ(b.Starter()->Memory().Word(11), 4);
        EXPECT_EQ(b.Windows()->Memory(2).Word(63), 4);
        EXPECT_EQ(b.Windows()->Memory(1).Word(63), DefaultWindowImage(1)[63]);
    });
}

}  // namespace
}  // namespace orvel::sim

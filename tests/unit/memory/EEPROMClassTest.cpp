/*
 * Checks the EEPROM image classes of the ECU families against a fake unit that records the
 * exchanges it gets. Each test takes a rig holding the unit, clock, progress and message fakes,
 * builds a memory object on the rig's services, and compares three things: the words in the
 * object's image, the words in the unit and the log of commands. The protocol tests come first,
 * then failures, the checksum, valet, siren and horn layouts, and last identity, serialisation and
 * the factory. A page is four words, so word n lies in page n / 4, and log entries such as A15,
 * R15 and W15 carry page numbers.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Archive.h"
#include "EEPROMClass.h"
#include "MemoryTestSupport.h"

namespace orvel {
namespace {

using Log = std::vector<std::string>;
using testing::MemoryRig;

// The factory can give null for a type it has no class for, and the tests dereference the result
// unchecked, so pass a type that the factory test at the end lists.
std::unique_ptr<CBaseEEPROMClass> Make(MemoryRig& rig, int ecuType) {
    return CreateEEPROMClass(ecuType, rig.services);
}

// Image words as the unit holds them, into the object's image without any command.
void Load(CBaseEEPROMClass& memory, const std::vector<uint16_t>& words) {
    // With false the pointer comes without a read from the unit, so the command log stays clean
    // for the test that follows. The loop has no bound of its own: at most 128 words may be
    // passed.
    uint16_t* image = memory.GetWordPtr(0, false);
    for (size_t i = 0; i < words.size(); ++i)
        image[i] = words[i];
}

// Runs once per byte order: type 1 against a reversed unit, type 2 against a normal one.
TEST(PageProtocol, UploadReadsEveryPageFromTheTopWithOneAddressSet) {
    for (const bool reversed : {false, true}) {
        MemoryRig rig(reversed);
        // The two bytes differ in nearly all words, so a swapped byte order shows. Word 18 is
        // 0x2000 + 0x0100 + 0x12 = 0x2112 and would arrive as 0x1221.
        for (int i = 0; i < 128; ++i)
            rig.unit.Words()[static_cast<size_t>(i)] =
                static_cast<uint16_t>(0x1000 * (i % 16) + 0x0100 + i);
        auto memory = Make(rig, reversed ? 1 : 2);
        EXPECT_TRUE(memory->Upload());

        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(memory->Word(i), rig.unit.Word(i)) << i;
        // The address is set once, to page 31, and the reads then run down to page 0 without
        // another A entry. An extra address or a changed order fails the comparison, as does a
        // missing wait.
        Log expected = {"A31", "wait200", "R31"};
        for (int p = 30; p >= 0; --p)
            expected.push_back("R" + std::to_string(p));
        EXPECT_EQ(rig.unit.Log(), expected);
        EXPECT_EQ(rig.clock.SleptMs(), 100u + 31u);
        EXPECT_EQ(rig.progress.events, (Log{"open Uploading System Data. Standby... 31", "close"}));
        // One progress position for each page read after the first, pages 30 to 0, which makes 31.
        ASSERT_EQ(rig.progress.positions.size(), 31u);
        EXPECT_EQ(rig.progress.positions.back(), 31);
    }
}

TEST(PageProtocol, PageWritesCarryTheFamilyByteOrder) {
    // The fake unit decodes each family's order on its own; a word written must arrive intact.
    for (const int type : {2, 1}) {
        MemoryRig rig(type == 1);
        auto memory = Make(rig, type);
        // Words 40 and 41 share page 10, so the second write sends the first word again and must
        // not damage it. Both values have unequal bytes: a wrong order would leave 0xB2A1 in word
        // 40.
        ASSERT_TRUE(memory->SetWord(40, 0xA1B2));
        ASSERT_TRUE(memory->SetWord(41, 0x0C0D));
        EXPECT_EQ(rig.unit.Word(40), 0xA1B2) << type;
        EXPECT_EQ(rig.unit.Word(41), 0x0C0D) << type;
    }
}

// Eight words make two pages, sent as page 1 and then page 0, with a status poll S between them.
// The suffix @145 shows that the address and the page transfers go to the node set beforehand.
TEST(PageProtocol, ModuleImagesGoToTheirNodeWithStatusPollsAndSettleWaits) {
    MemoryRig rig;
    CModuleEEPROMClass voice(rig.services, 8);
    voice.SetNode(NODE_VOICE);
    EXPECT_TRUE(voice.Upload());
    EXPECT_EQ(rig.unit.TakeLog(), (Log{"wait200", "A1@145", "wait200", "R1@145", "S", "R0@145"}));

    const uint16_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(voice.WriteRange(0, words, 8));
    EXPECT_EQ(rig.unit.TakeCommands(), (Log{"A1@145", "W1@145", "S", "W0@145"}));
    // Nothing beyond the image is stored or sent.
    EXPECT_FALSE(voice.WriteRange(8, words, 2));
    // TakeCommands emptied the log, so this covers just the refused write. The same empty log then
    // shows that Commit on a module image succeeds without sending anything.
    EXPECT_TRUE(rig.unit.Log().empty());
    EXPECT_EQ(voice.GetValetCode(), 0);
    EXPECT_TRUE(voice.Commit());
    EXPECT_TRUE(rig.unit.Log().empty());
}

// One SetWord call and the commands it must cause; the name is printed when the case fails.
struct WriteCase {
    const char* name;
    int ecuType;
    int index;
    Log commands;
};

// A word inside a checksum block also changes the checksum, which may lie in another page, so the
// pages of the whole block go out from the top down. For type 5 the block 51..63 spans pages 51 /
// 4 = 12 to 63 / 4 = 15. A word outside a block sends its own page alone, as word 40 does with
// page 10.
TEST(PageProtocol, SetWordWritesItsPageOrItsChecksumBlock) {
    const WriteCase cases[] = {
        {"type 5, word 60: checksum block 51..63", 5, 60, {"A15", "W15", "W14", "W13", "W12"}},
        {"type 2, word 40: outside the block", 2, 40, {"A10", "W10"}},
        {"type 2, word 59: last word of the block", 2, 59, {"A14", "W14", "W13"}},
        {"type 3, word 56", 3, 56, {"A15", "W15", "W14", "W13"}},
        {"type 1, word 58: block B", 1, 58, {"A15", "W15", "W14"}},
        {"type 1, word 65: block A", 1, 65, {"A17", "W17", "W16"}},
        {"type 1, word 30", 1, 30, {"A7", "W7"}},
    };
    for (const WriteCase& c : cases) {
        MemoryRig rig(c.ecuType == 1);
        auto memory = Make(rig, c.ecuType);
        EXPECT_TRUE(memory->SetWord(c.index, 0x1357)) << c.name;
        EXPECT_EQ(rig.unit.Commands(), c.commands) << c.name;
        EXPECT_EQ(rig.unit.Word(c.index), 0x1357) << c.name;
    }
}

// Words 48 to 63 fill pages 12 to 15 exactly. Word 63 is the sixteenth value, 0x4800 + 15 =
// 0x480F.
TEST(PageProtocol, WriteRangeGoesFromTheHighestPageDownWithOneAddressSet) {
    MemoryRig rig;
    auto memory = Make(rig, 5);
    std::vector<uint16_t> words(16);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(0x4800 + i);
    const uint16_t checksumBefore = memory->Word(51);
    EXPECT_TRUE(memory->WriteRange(48, words.data(), 16));
    EXPECT_EQ(rig.unit.Commands(), (Log{"A15", "W15", "W14", "W13", "W12"}));
    EXPECT_EQ(rig.unit.Word(63), 0x480F);
    EXPECT_EQ(memory->Word(51), 0x4803);  // stored as given: no checksum recomputed
    (void)checksumBefore;
}

// False does not mean that nothing changed: the part of the range inside the image is stored and
// written. A range that starts at 128 has no such part and sends no command.
TEST(PageProtocol, WriteRangeStopsAtTheEndOfTheImage) {
    MemoryRig rig;
    auto memory = Make(rig, 2);
    const uint16_t words[4] = {1, 2, 3, 4};
    // Words 126 and 127 are stored; the two beyond are dropped and reported.
    EXPECT_FALSE(memory->WriteRange(126, words, 4));
    EXPECT_EQ(rig.unit.TakeCommands(), (Log{"A31", "W31"}));
    EXPECT_EQ(rig.unit.Word(127), 2);
    EXPECT_FALSE(memory->WriteRange(128, words, 1));
    EXPECT_FALSE(memory->SetWord(128, 1));
    EXPECT_TRUE(rig.unit.Log().empty());
}

TEST(PageProtocol, AnIndexBeyondTheImageGivesNullAndTheInvalidPointerMessage) {
    MemoryRig rig;
    auto memory = Make(rig, 2);
    EXPECT_EQ(memory->GetWordPtr(128, true), nullptr);
    EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{"Invalid Pointer; m_nSize = 128"}));
    EXPECT_TRUE(rig.unit.Log().empty());
    EXPECT_EQ(memory->GetWordPtr(128, false), nullptr);

    // The unit's word is changed behind the object's back. With true, page 45 / 4 = 11 is read
    // before the pointer is returned, so the caller sees 0xBEEF and not the older image word.
    rig.unit.Words()[45] = 0xBEEF;
    uint16_t* word = memory->GetWordPtr(45, true);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(*word, 0xBEEF);
    EXPECT_EQ(rig.unit.Commands(), (Log{"A11", "R11"}));
}

// The run with a failing W14 must log the same entries as an undisturbed one: the pages below are
// still written, and the failure shows in the return value alone.
TEST(Failures, AFailedPageWriteIsReportedAndTheRunStillSendsTheSameCommands) {
    MemoryRig good;
    auto reference = Make(good, 5);
    std::vector<uint16_t> words(16, 0x5555);
    ASSERT_TRUE(reference->WriteRange(48, words.data(), 16));

    MemoryRig rig;
    rig.unit.failWhen = [](const std::string& entry) { return entry == "W14"; };
    auto memory = Make(rig, 5);
    EXPECT_FALSE(memory->WriteRange(48, words.data(), 16));
    EXPECT_EQ(rig.unit.Log(), good.unit.Log());

    MemoryRig addressLost;
    // Fails each address command, whatever its page, so the three kinds of write below must all
    // pass the failure on to their caller.
    addressLost.unit.failWhen = [](const std::string& entry) { return entry[0] == 'A'; };
    auto other = Make(addressLost, 2);
    EXPECT_FALSE(other->SetWord(40, 1));
    EXPECT_FALSE(other->WriteSerialPage());
    EXPECT_FALSE(other->SetSirenOptions(3));
}

TEST(Failures, CommitReportsTheTransactionAndTheWait) {
    MemoryRig rig;
    auto standard = Make(rig, 2);
    EXPECT_TRUE(standard->Commit());
    EXPECT_EQ(rig.unit.TakeLog(), (Log{"C", "wait200"}));
    // The wait after the commit counts as part of it. Waits are made to work again before C itself
    // fails, so that each cause is tested alone.
    rig.unit.failWaits = true;
    EXPECT_FALSE(standard->Commit());
    rig.unit.failWaits = false;
    rig.unit.failWhen = [](const std::string& entry) { return entry == "C"; };
    EXPECT_FALSE(standard->Commit());

    MemoryRig varroRig(true);
    auto varro = Make(varroRig, 1);
    EXPECT_TRUE(varro->Commit());
    EXPECT_EQ(varroRig.unit.Log(), (Log{"C", "wait300"}));
}

TEST(Failures, AFailedPageReadKeepsItsWordsAndTheUploadGoesOn) {
    MemoryRig rig;
    for (auto& word : rig.unit.Words())
        word = 0x7777;
    rig.unit.failWhen = [](const std::string& entry) { return entry == "R20"; };
    auto memory = Make(rig, 2);
    // Page 20 holds words 80 to 83. The value set here differs from the unit's 0x7777, so it shows
    // that the failed read left the image alone. Word 84 was read before the failure and word 0
    // after it, and both must have arrived.
    memory->GetWordPtr(0, false)[80] = 0x1111;
    EXPECT_FALSE(memory->Upload());
    EXPECT_EQ(memory->Word(80), 0x1111);
    EXPECT_EQ(memory->Word(84), 0x7777);
    EXPECT_EQ(memory->Word(0), 0x7777);
    EXPECT_TRUE(rig.messages.Texts().empty());
}

TEST(Failures, AnUploadWithoutAUnitKeepsTheImage) {
    // Offline every exchange succeeds with an empty reply: nothing of it may be stored.
    MemoryRig rig;
    OfflineUnitLink offline;
    // The link is replaced before the objects are made, so that they are built on the offline one.
    rig.services.link = &offline;
    for (int type : {1, 2, 3}) {
        auto memory = Make(rig, type);
        std::vector<uint16_t> words(128);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<uint16_t>(0x1000 + i);
        Load(*memory, words);
        EXPECT_FALSE(memory->Upload()) << type;
        // Asking for a fresh read must not clear the word either: it stays 0x1000 + 60 = 0x103C.
        EXPECT_EQ(memory->GetWordPtr(60, true)[0], 0x1000 + 60) << type;
        for (size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(memory->Word(static_cast<int>(i)), words[i]) << type << " word " << i;
    }
}

TEST(Checksums, StandardFamilyByHand) {
    // Type 2: block 53..59 into the low byte of word 53; word 59 is not summed, the high byte
    // of word 53 counts twice and its old low byte (the previous checksum) not at all.
    MemoryRig rig;
    auto memory = Make(rig, 2);
    Load(*memory, std::vector<uint16_t>(128, 0));
    uint16_t* image = memory->GetWordPtr(0, false);
    image[53] = 0x12AB;
    image[54] = 0x0102;
    // Shows that word 59 stays out of the sum. Adding its two bytes would give 0x27 + 0xFF + 0xFF
    // = 0x225, and the checksum byte would be NOT 0x25 = 0xDA instead of 0xD8.
    image[59] = 0xFFFF;
    memory->ComputeChecksum();
    // s = 0x12 + 0x12 + (0x02 + 0x01) = 0x27; NOT s = 0xD8.
    EXPECT_EQ(memory->Word(53), 0x12D8);
    // A second computation over the same block gives the same byte.
    memory->ComputeChecksum();
    EXPECT_EQ(memory->Word(53), 0x12D8);
}

TEST(Checksums, VarroBlocksByHand) {
    MemoryRig rig(true);
    auto memory = Make(rig, 1);
    Load(*memory, std::vector<uint16_t>(128, 0));
    uint16_t* image = memory->GetWordPtr(0, false);
    image[62] = 0x0034;
    // SetWord recomputes the checksum before it sends the block, so the unit's word 62 must match
    // the image too. The half of word 62 that is summed, 0x34, has to survive beside the new
    // checksum byte.
    ASSERT_TRUE(memory->SetWord(57, 0x0101));
    // B: s = low(62) + words 57..61 = 0x34 + 0x02; NOT s = 0xC9 into the high byte of word 62.
    EXPECT_EQ(memory->Word(62), 0xC934);
    EXPECT_EQ(rig.unit.Word(62), 0xC934);

    image[64] = 0x5000;
    ASSERT_TRUE(memory->SetWord(65, 0x0010));
    // A: s = high(64) + words 65..70 = 0x50 + 0x10; NOT s = 0x9F into the low byte of word 64.
    EXPECT_EQ(memory->Word(64), 0x509F);
    EXPECT_EQ(rig.unit.Word(64), 0x509F);
}

struct ValetCase {
    int ecuType;
    std::vector<std::pair<int, uint16_t>> wordsAfter;  // for code 0x1234 over words of 0xAAAA
};

// The code takes one whole word, or is split over two words whose other halves must keep their
// 0xAA. For type 2 the low byte 0x34 goes to the high half of word 58 and the high byte 0x12 to
// the low half of word 59. Type 1 stores the bytes swapped, as 0x3412.
TEST(Valet, EachFamilyKeepsTheCodeWhereItsLayoutSays) {
    const ValetCase cases[] = {
        {2, {{58, 0x34AA}, {59, 0xAA12}}},
        {5, {{58, 0x1234}}},
        {3, {{59, 0x1234}}},
        {9, {{57, 0x34AA}, {58, 0xAA12}}},
        {118, {{59, 0x34AA}, {60, 0xAA12}}},
        {1, {{57, 0x3412}}},
    };
    for (const ValetCase& c : cases) {
        MemoryRig rig(c.ecuType == 1);
        auto memory = Make(rig, c.ecuType);
        Load(*memory, std::vector<uint16_t>(128, 0xAAAA));
        ASSERT_TRUE(memory->SetValetCode(0x1234)) << c.ecuType;
        for (const auto& [index, value] : c.wordsAfter) {
            EXPECT_EQ(memory->Word(index), value) << c.ecuType << " word " << index;
        }
        // Reading has to undo the split or the swap of the same layout.
        EXPECT_EQ(memory->GetValetCode(), 0x1234) << c.ecuType;
        // The programming date follows: July 15, 2004, 13:45.
        EXPECT_EQ(rig.unit.Word(2), 0x070F) << c.ecuType;
        // The year is a plain number, while the words around it pack two values each: 0x070F is
        // month 7 and day 15, 0x0D2D is 13 hours and 45 minutes.
        EXPECT_EQ(rig.unit.Word(3), 2004) << c.ecuType;
        EXPECT_EQ(rig.unit.Word(4), 0x0D2D) << c.ecuType;
        // The date words 2 to 4 lie in pages 0 and 1, written last under one address. No C
        // follows, so the commit is left to the caller.
        const Log commands = rig.unit.Commands();
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(Log(commands.end() - 3, commands.end()), (Log{"A1", "W1", "W0"}));
    }
}

struct ToneCase {
    int ecuType;
    std::vector<std::pair<int, uint16_t>> wordsAfter;  // tones 1..6 over words of 0xAAAA
    Log commands;
};

// Each tone takes four bits, lower tones in lower nibbles: tones 1 to 4 make 0x4321 in type 5, and
// tones 5 and 6 make the low byte 0x65 of the next word. Type 1 has the bytes of this pattern
// swapped. The 0xAA fill shows that the remaining half word is kept. Type 9 has its two words in
// different pages, so it sets two addresses, page 14 first.
TEST(Siren, TonesChangeOnlyTheirNibbles) {
    const SirenTones tones = {1, 2, 3, 4, 5, 6};
    const ToneCase cases[] = {
        {5, {{60, 0x4321}, {61, 0xAA65}}, {"A15", "W15"}},
        {2, {{61, 0x21AA}, {62, 0x6543}}, {"A15", "W15"}},
        {118, {{61, 0x21AA}, {62, 0x6543}}, {"A15", "W15"}},
        {9, {{59, 0x21AA}, {60, 0x6543}}, {"A14", "W14", "A15", "W15"}},
        {3, {{61, 0x4321}, {62, 0xAA65}}, {"A15", "W15"}},
        {1, {{54, 0x2143}, {53, 0x65AA}}, {"A13", "W13"}},
    };
    for (const ToneCase& c : cases) {
        MemoryRig rig(c.ecuType == 1);
        auto memory = Make(rig, c.ecuType);
        Load(*memory, std::vector<uint16_t>(128, 0xAAAA));
        ASSERT_TRUE(memory->SetSirenTones(tones)) << c.ecuType;
        for (const auto& [index, value] : c.wordsAfter) {
            EXPECT_EQ(memory->Word(index), value) << c.ecuType << " word " << index;
            EXPECT_EQ(rig.unit.Word(index), value) << c.ecuType << " word " << index;
        }
        EXPECT_EQ(memory->GetSirenTones(), tones) << c.ecuType;
        EXPECT_EQ(rig.unit.Commands(), c.commands) << c.ecuType;
    }
}

TEST(Siren, OptionsSitInTheHighByteExceptOnKestav) {
    for (const auto& [type, index, expected] :
         {std::tuple{2, 56, 0x5AAA}, std::tuple{1, 58, 0x5AAA}, std::tuple{3, 58, 0x5AAA},
          std::tuple{118, 59, 0xAA5A}}) {
        MemoryRig rig(type == 1);
        auto memory = Make(rig, type);
        Load(*memory, std::vector<uint16_t>(128, 0xAAAA));
        ASSERT_TRUE(memory->SetSirenOptions(0x5A));
        EXPECT_EQ(memory->Word(index), expected) << type;
        EXPECT_EQ(memory->GetSirenOptions(), 0x5A) << type;
        // Words 56, 58 and 59 all lie in page 14, so the first command is A14 in each case.
        EXPECT_EQ(rig.unit.Commands().front(), "A" + std::to_string(index / 4)) << type;
    }
}

// The same bit value means opposite modes in different families. Over an image of zeros type 2
// reads mode 1 and setting its flag gives mode 0, while type 7 starts at mode 0 and its flag gives
// mode 1.
TEST(HornSiren, PolarityByFamilyAndTheTesselRestriction) {
    // type, flag word, mask, mode when the flag is set
    for (const auto& [type, word, mask, modeWhenSet] :
         {std::tuple{2, 54, 0x80, 0}, std::tuple{1, 61, 0x8000, 0}, std::tuple{7, 56, 0x40, 1},
          std::tuple{9, 54, 0x4000, 1}, std::tuple{118, 57, 0x80, 1}}) {
        MemoryRig rig(type == 1);
        auto memory = Make(rig, type);
        Load(*memory, std::vector<uint16_t>(128, 0));
        EXPECT_EQ(memory->GetHornSirenMode(), 1 - modeWhenSet) << type;
        ASSERT_TRUE(memory->SetHornSirenMode(modeWhenSet)) << type;
        EXPECT_EQ(memory->Word(word), mask) << type;
        EXPECT_EQ(memory->GetHornSirenMode(), modeWhenSet) << type;
        const std::string page = std::to_string(word / 4);
        // Unlike the tone setter, this one ends with its own commit.
        EXPECT_EQ(rig.unit.Commands(), (Log{"A" + page, "W" + page, "C"})) << type;
    }

    // The refusal goes by type and not by class: types 7 and 9 above are Tessel objects too and do
    // have the mode. For type 3 reading and setting each give a message, and neither reaches the
    // unit.
    MemoryRig rig;
    auto tessel = Make(rig, 3);
    EXPECT_EQ(tessel->GetHornSirenMode(), 0);
    EXPECT_FALSE(tessel->SetHornSirenMode(1));
    EXPECT_EQ(rig.messages.Texts(), (std::vector<std::string>{"Horn/Siren mode not applicable",
                                                              "Horn/Siren mode not applicable"}));
    EXPECT_TRUE(rig.unit.Log().empty());
}

TEST(Variant, SetsTheBitThroughSetWordAndIsANoOpWithoutOne) {
    MemoryRig rig;
    auto type2 = Make(rig, 2);
    Load(*type2, std::vector<uint16_t>(128, 0));
    EXPECT_TRUE(type2->SetVariant(true));
    EXPECT_EQ(type2->Word(55), 0x80);
    EXPECT_EQ(rig.unit.TakeCommands(), (Log{"A14", "W14", "W13"}));  // inside the checksum block
    EXPECT_TRUE(type2->SetVariant(false));
    EXPECT_EQ(type2->Word(55), 0);

    MemoryRig rig5;
    auto type5 = Make(rig5, 5);
    Load(*type5, std::vector<uint16_t>(128, 0x1234));
    // True here means no failure, not that a variant was set: type 5 has no such bit, and neither
    // the image nor the unit changes. A caller cannot use the result to find out whether the
    // variant exists.
    EXPECT_TRUE(type5->SetVariant(true));
    EXPECT_TRUE(rig5.unit.Log().empty());
    EXPECT_EQ(type5->Word(55), 0x1234);
}

TEST(Identity, AlphaCodeOptionPairAndSubtype) {
    MemoryRig rig;
    auto memory = Make(rig, 3);
    Load(*memory, std::vector<uint16_t>(128, 0));
    uint16_t* image = memory->GetWordPtr(0, false);
    // Two characters per word, the first in the high byte. The code is three characters in upper
    // case, so the '1' in the low half of word 9 is left out.
    image[8] = static_cast<uint16_t>(('m' << 8) | 'b');
    image[9] = static_cast<uint16_t>(('q' << 8) | '1');
    EXPECT_EQ(memory->GetAlphaCode(), "MBQ");
    // The low byte is now zero and ends the code there, although word 9 still holds characters.
    image[8] = static_cast<uint16_t>('K' << 8);
    EXPECT_EQ(memory->GetAlphaCode(), "K");

    // Both flags are needed, the one in word 57 and the one in word 55; one alone counts as not
    // set.
    EXPECT_FALSE(memory->IsOptionPairSet());
    image[57] = 0x400;  // TesselOptionD
    EXPECT_FALSE(memory->IsOptionPairSet());
    image[55] = 0x400;  // TesselOptionA
    EXPECT_TRUE(memory->IsOptionPairSet());

    auto type2 = Make(rig, 2);
    // With all bits set, a lookup at any word would find its flag, so false must come from the
    // layout lacking both.
    Load(*type2, std::vector<uint16_t>(128, 0xFFFF));
    EXPECT_FALSE(type2->IsOptionPairSet());  // the layout has neither flag

    MemoryRig varroRig(true);
    auto varro = Make(varroRig, 1);
    varro->DescribeSubtype();
    EXPECT_EQ(varro->GetDescription(), "this is the subtype");
}

TEST(Identity, VarroSerialisesItsWordsInOrder) {
    MemoryRig rig(true);
    CVarroTREEPROMClass varro(rig.services);
    for (int i = 0; i < 128; ++i)
        varro.GetWordPtr(0, false)[i] = static_cast<uint16_t>(0x0102 * i);
    std::stringstream stream;
    CArchive out(stream, CArchive::Mode::Store);
    ASSERT_TRUE(varro.Serialize(out));
    const std::string bytes = stream.str();
    // 128 words of two bytes and nothing else: there is no header or count, so a reader must know
    // the size.
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[2]), 0x02);  // word 1, low byte first
    EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 0x01);

    CVarroTREEPROMClass copy(rig.services);
    CArchive in(stream, CArchive::Mode::Load);
    ASSERT_TRUE(copy.Serialize(in));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(copy.Word(i), varro.Word(i)) << i;
    // 100 bytes hold 50 of the 128 words, and a stream that ends early must be reported as a
    // failure.
    std::stringstream shortStream(bytes.substr(0, 100));
    CArchive shortIn(shortStream, CArchive::Mode::Load);
    EXPECT_FALSE(copy.Serialize(shortIn));
    EXPECT_STREQ(CVarroTREEPROMClass::kClassName, "CVarroTREEPROMClass");
}

TEST(Factory, TypesToClasses) {
    MemoryRig rig;
    // The range goes past both ends of the known types, and each cast is compared in both
    // directions, so a type that gains or loses its class fails here.
    for (int type = -2; type <= 130; ++type) {
        auto memory = Make(rig, type);
        const bool standard = type == 2 || type == 5 || type == 6 || type == 17 || type == 18 ||
                              type == 19 || (type >= 21 && type <= 25);
        const bool tessel = (type >= 3 && type <= 4) || (type >= 7 && type <= 9) || type == 20;
        EXPECT_EQ(dynamic_cast<CVarroTREEPROMClass*>(memory.get()) != nullptr, type == 1) << type;
        EXPECT_EQ(dynamic_cast<CTesselEEPROMClass*>(memory.get()) != nullptr, tessel) << type;
        EXPECT_EQ(dynamic_cast<CKestavEEPROMClass*>(memory.get()) != nullptr, type == 118) << type;
        // A cast to a base class also succeeds for the classes derived from it, so the Tessel and
        // Kestav objects have to be excluded by name.
        const bool plainStandard = memory && dynamic_cast<CStandardEEPROMClass*>(memory.get()) &&
                                   !dynamic_cast<CTesselEEPROMClass*>(memory.get()) &&
                                   !dynamic_cast<CKestavEEPROMClass*>(memory.get());
        EXPECT_EQ(plainStandard, standard) << type;
        // Types without a class may give null. The casts above accept that and yield null
        // themselves, but a call through the pointer would not.
        if (memory) {
            EXPECT_EQ(memory->GetWordCount(), 128);
        }
    }
}

}  // namespace
}  // namespace orvel

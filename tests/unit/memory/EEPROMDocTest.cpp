/*
 * Runs the EEPROM document against an in-process unit and a scripted host, and checks what
 * creation uploads, what the commands put on the wire and what happens when reads fail. The rig
 * joins both fakes over one link, so traffic sent to the unit and state handed to the host can be
 * compared in the same test. The document uploads while it is being constructed, so faults, unit
 * words and host flags have to be set before it is created. Tests of a single command empty the
 * log after creation, which leaves just that command's traffic to compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "EEPROMDoc.h"
#include "FakeHost.h"
#include "MemoryTestSupport.h"

namespace orvel {
namespace {

using Log = std::vector<std::string>;
using testing::FakeHost;
using testing::FixtureImage;
using testing::MemoryRig;

// The base class is built first, so its unit already exists when the host takes a reference to it
// as the link. The type is stored as one byte, the form in which the unit reports it.
struct DocRig : MemoryRig {
    explicit DocRig(int ecuType, const std::string& unitCode, bool reversed = false)
        : MemoryRig(reversed), host(unit) {
        unit.ecuType = static_cast<uint8_t>(ecuType);
        unit.Words() = FixtureImage(ecuType, unitCode, 3);
    }
    std::unique_ptr<CEEPROMDoc> Create() { return std::make_unique<CEEPROMDoc>(host, services); }
    FakeHost host;
};

TEST(EEPROMDocCreation, OnlineUploadTakesTheUnitsCodeAndSetsTheVariant) {
    DocRig rig(2, "KLQ");  // Model 10: variant 1
    // The variant bit starts clear. Finding it set after creation therefore proves that the
    // document wrote it, not that the fixture already had it.
    rig.unit.Words()[55] &= static_cast<uint16_t>(~0x80);
    auto doc = rig.Create();
    ASSERT_NE(doc->m_pEEPROM, nullptr);
    EXPECT_EQ(doc->GetEcuType(), 2);
    EXPECT_EQ(rig.host.code, "KLQ");
    EXPECT_EQ(rig.unit.Word(55) & 0x80, 0x80);
    // The first command of creation waits 1000, while the host's own type query would wait 500 and
    // raise unitQueries. Together with the zero count below, this shows that the document asked
    // the unit itself.
    EXPECT_EQ(rig.unit.timeouts.front(), 1000u);  // the type query of creation
    EXPECT_TRUE(rig.messages.Texts().empty());
    EXPECT_EQ(rig.host.unitQueries, 0);
}

TEST(EEPROMDocCreation, NewerTypesGetTheirForcedCode) {
    DocRig wrong(24, "KBQ");
    auto doc = wrong.Create();
    EXPECT_EQ(wrong.host.code, "MBQ");
    // Two characters share a word, the first in the high byte. Word 8 goes from 0x4B42 (KB) to
    // 0x4D42 (MB), and word 9 becomes 0x5100, with its low byte cleared.
    EXPECT_EQ(wrong.unit.Word(8), ('M' << 8) | 'B');
    EXPECT_EQ(wrong.unit.Word(9), 'Q' << 8);
    const Log commands = wrong.unit.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "A2"), commands.end());

    // A unit that already carries the forced code must be left alone. Page 2 holds words 8 to 11,
    // so the absence of W2 shows that the code was not rewritten, and word 9 keeps its low byte.
    DocRig right(24, "MBQ");
    const uint16_t word9 = right.unit.Word(9);
    auto other = right.Create();
    EXPECT_EQ(right.unit.Word(9), word9);
    const Log rightCommands = right.unit.Commands();
    EXPECT_EQ(std::find(rightCommands.begin(), rightCommands.end(), "W2"), rightCommands.end());
}

TEST(EEPROMDocCreation, TypesWithoutMemoryGiveTheMessageAndNoImage) {
    for (const uint8_t type : {uint8_t(10), uint8_t(0x80), uint8_t(0xFE)}) {
        // The image is laid out for type 2 and just the reported type is changed afterwards. As
        // signed bytes, 0x80 and 0xFE are -128 and -2, so negative types are covered as well as an
        // unused positive one.
        DocRig rig(2, "KHQ");
        rig.unit.ecuType = type;
        auto doc = rig.Create();
        EXPECT_EQ(doc->m_pEEPROM, nullptr);
        EXPECT_EQ(rig.messages.Texts(),
                  (std::vector<std::string>{"Didn't find ECU type. PLEASE RESTART ORVEL"}));
    }
    // A unit that does not answer has no type either.
    DocRig silent(2, "KHQ");
    silent.unit.failWhen = [](const std::string& e) { return e == "T"; };
    auto doc = silent.Create();
    EXPECT_EQ(doc->m_pEEPROM, nullptr);
}

TEST(EEPROMDocCreation, UnknownSystemIsReportedAndTheProgramGoesOn) {
    DocRig rig(2, "ZZQ");
    // An unknown code is not fatal: the image is still created and the host still receives the
    // code, with the message as the one sign of trouble.
    auto doc = rig.Create();
    ASSERT_NE(doc->m_pEEPROM, nullptr);
    EXPECT_EQ(rig.host.code, "ZZQ");
    EXPECT_EQ(rig.messages.Texts(),
              (std::vector<std::string>{
                  "Did not recognize alarm system. Verify serial number (ZZQ) is correct."}));
}

TEST(EEPROMDocCreation, ModuleImagesAndTheWindowClamp) {
    DocRig rig(2, "KHQ");
    rig.host.starter = true;
    rig.host.voice = true;
    rig.host.windows = true;
    rig.host.windowChannels = 20;
    auto doc = rig.Create();
    ASSERT_NE(doc->m_pStarterEEPROM, nullptr);
    EXPECT_EQ(doc->m_pStarterEEPROM->GetWordCount(), 12);
    EXPECT_EQ(doc->m_pStarterEEPROM->GetNode(), NODE_STARTER);
    ASSERT_NE(doc->m_pVoiceEEPROM, nullptr);
    EXPECT_EQ(doc->m_pVoiceEEPROM->GetWordCount(), 8);
    EXPECT_EQ(doc->m_pVoiceEEPROM->GetNode(), NODE_VOICE);
    // The document writes the clamped count back through the reference the host returns. With 20
    // channels requested, slots 0 to 14 get an image and slot 15 stays null.
    EXPECT_EQ(rig.host.windowChannels, 15);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(doc->m_apWindowEEPROM[i] != nullptr, i < 15) << i;
        if (doc->m_apWindowEEPROM[i]) {
            EXPECT_EQ(doc->m_apWindowEEPROM[i]->GetNode(), NODE_WINDOWS);
        }
    }
}

TEST(EEPROMDocCreation, OfflineTakesTheTypeFromTheTableAndLeavesTheImageZero) {
    OfflineUnitLink offline;
    FakeHost host(offline);
    host.offline = true;
    host.code = "NKQ";
    MemoryServices services;
    services.link = &offline;
    ScriptedMessages messages;
    services.messages = &messages;
    VirtualClock clock;
    services.clock = &clock;
    // Declared last, so it is destroyed before the link, messages and clock that it reaches
    // through plain pointers.
    CEEPROMDoc doc(host, services);
    ASSERT_NE(doc.m_pEEPROM, nullptr);
    // With no unit to ask, the type comes from the host, which finds NKQ in the system table. The
    // class of the image shows which type was chosen.
    EXPECT_NE(dynamic_cast<CKestavEEPROMClass*>(doc.m_pEEPROM.get()), nullptr);
    EXPECT_EQ(host.code, "NKQ");
    // Clearing the variant bit rewrote the checksum block; everything else is zero.
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(doc.m_pEEPROM->Word(i), i == 53 ? 0x00FF : 0) << i;
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST(EEPROMDocCommands, ProgramAlarmWritesWords48To63AndCommits) {
    DocRig rig(5, "SHQ");
    auto doc = rig.Create();
    rig.unit.TakeLog();
    // The pointer leads into the document's own image, so the change below stays local until
    // ProgramAlarm sends it.
    uint16_t* image = doc->m_pEEPROM->GetWordPtr(0, false);
    image[50] = 0x4242;
    EXPECT_TRUE(doc->ProgramAlarm());
    // Words 48 to 63 are pages 12 to 15. The unit's pointer moves down one page after each write,
    // so a single address-set to the highest page serves all four writes, and the commit comes
    // last.
    EXPECT_EQ(rig.unit.TakeCommands(), (Log{"A15", "W15", "W14", "W13", "W12", "C"}));
    EXPECT_EQ(rig.unit.Word(50), 0x4242);

    // Losing the reply to one page in the middle is enough to make the whole command report
    // failure.
    rig.unit.failWhen = [](const std::string& e) { return e == "W13"; };
    EXPECT_FALSE(doc->ProgramAlarm());
}

TEST(EEPROMDocCommands, SerialNumberPacksTwoCharactersPerWord) {
    DocRig rig(2, "KHQ");
    auto doc = rig.Create();
    rig.unit.TakeLog();
    // Twelve characters fill six words, 8 to 13, which lie on pages 2 and 3. Page 3 goes first
    // because the pointer moves downwards.
    EXPECT_TRUE(doc->WriteSerialNumber("KHQ12345A6BC"));
    EXPECT_EQ(rig.unit.Word(8), ('K' << 8) | 'H');
    EXPECT_EQ(rig.unit.Word(13), ('B' << 8) | 'C');
    EXPECT_EQ(rig.unit.TakeCommands(), (Log{"A3", "W3", "W2"}));
    // A number of the wrong length is refused before anything is sent. The log was emptied by
    // TakeCommands above, so even a wait would show up here.
    EXPECT_FALSE(doc->WriteSerialNumber("KHQ1"));
    EXPECT_TRUE(rig.unit.Log().empty());
}

// Every way an online upload can leave the image incomplete. Nothing derived from such an image
// may reach the unit, and the document says what was not read; a retry that reads everything
// goes on as creation would have.
TEST(EEPROMDocUploadFailure, AnIncompleteImageIsNeverWrittenBack) {
    // Builds a fault that loses the replies to the listed page reads. The set is captured by value
    // because the predicate stays in the unit long after this call has returned. It matches by log
    // entry, so a repeated read of the same page fails too.
    const auto lose = [](std::set<std::string> reads) {
        return [reads](testing::FakeUnit& unit) {
            unit.failWhen = [reads](const std::string& e) { return reads.count(e) > 0; };
        };
    };
    const auto allReads = [](testing::FakeUnit& unit) {
        unit.failWhen = [](const std::string& e) { return e[0] == 'R'; };
    };
    // Here the reads themselves succeed but deliver erased words. Words 12 and 13 keep 0x4136 and
    // 0x4243, the text A6BC, which is why the expected message ends in those two values.
    const auto erasedSerial = [](testing::FakeUnit& unit) {
        for (int i = 8; i <= 11; ++i)
            unit.Words()[static_cast<size_t>(i)] = 0xFFFF;
    };
    struct Case {
        int type;
        const char* code;
        std::function<void(testing::FakeUnit&)> fault;
        std::string failure;
    };
    // The lost pages are the ones creation would change: page 2 holds the code in words 8 and 9,
    // page 13 holds word 55. Lost pages are listed from the highest down, and when all are lost a
    // count replaces the list.
    const Case cases[] = {
        // Type 24 forces its code, type 2 (Model 10) sets the variant bit of word 55.
        {24, "KBQ", lose({"R2"}), "the control unit's image is incomplete: page 2 was not read"},
        {2, "KLQ", lose({"R13"}), "the control unit's image is incomplete: page 13 was not read"},
        {24, "KBQ", lose({"R5", "R2", "R0"}),
         "the control unit's image is incomplete: pages 5, 2 and 0 were not read"},
        {24, "KBQ", allReads,
         "the control unit's image is incomplete: 32 of its 32 pages were not read"},
        {24, "KBQ", erasedSerial,
         "the serial number reads FFFF FFFF FFFF FFFF 4136 4243, which is not text: its pages "
         "were not read right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        DocRig rig(c.type, c.code);
        rig.unit.Words()[55] &= static_cast<uint16_t>(~0x80);
        // Two copies are needed because a fault may alter the words. The one taken here restores
        // the unit for the retry, and the one taken after the fault is what the unit must still
        // hold after the refused writes.
        const std::vector<uint16_t> pristine = rig.unit.Words();
        c.fault(rig.unit);
        const std::vector<uint16_t> before = rig.unit.Words();
        auto doc = rig.Create();
        // The image object exists even after a failed upload, so a non-null pointer does not mean
        // its words can be used. ImageUsable tells that.
        ASSERT_NE(doc->m_pEEPROM, nullptr);
        EXPECT_FALSE(doc->UploadComplete());
        EXPECT_FALSE(doc->ImageUsable());
        EXPECT_EQ(doc->UploadFailure(), c.failure);

        // Every write that starts from the image is refused before anything is sent.
        rig.unit.TakeLog();
        EXPECT_FALSE(doc->ProgramAlarm());
        EXPECT_FALSE(doc->WriteSerialNumber("KBQ12345A6BC"));
        std::stringstream stored;
        CArchive store(stored, CArchive::Mode::Store);
        // Storing is refused before even a header is written, so the stream stays empty.
        EXPECT_EQ(doc->SerializeEEPROM(store, true), ArchiveResult::NotUploaded);
        EXPECT_TRUE(stored.str().empty());
        std::stringstream file;
        // The archive has the proper header and the rig's code, and loading it is still refused
        // because the document's own image was not read in full.
        WriteArchiveSection(file, CEEPROMDoc::kArchiveHeader, c.code, before.data(), 128);
        CArchive load(file, CArchive::Mode::Load);
        EXPECT_EQ(doc->SerializeEEPROM(load, true), ArchiveResult::NotUploaded);
        EXPECT_TRUE(rig.unit.Log().empty());

        EXPECT_EQ(rig.unit.Words(), before);
        EXPECT_EQ(rig.host.code, "");  // the unit's code was not taken from unread words
        EXPECT_TRUE(rig.messages.Texts().empty());

        // The fault is gone: a retry reads everything and finishes what creation left out.
        rig.unit.failWhen = nullptr;
        rig.unit.Words() = pristine;
        EXPECT_TRUE(doc->RetryUpload());
        EXPECT_TRUE(doc->UploadFailure().empty());
        EXPECT_TRUE(doc->ImageUsable());
        // The retry must also do the steps creation skipped: type 24 ends with its forced code,
        // type 2 keeps KLQ and gets its variant bit.
        EXPECT_EQ(rig.host.code, c.type == 24 ? "MBQ" : "KLQ");
        if (c.type == 2) {
            EXPECT_EQ(rig.unit.Word(55) & 0x80, 0x80);  // Model 10's variant bit
        } else {
            EXPECT_EQ(rig.unit.Word(8), ('M' << 8) | 'B');
        }
        EXPECT_TRUE(doc->ProgramAlarm());
    }
}

}  // namespace
}  // namespace orvel

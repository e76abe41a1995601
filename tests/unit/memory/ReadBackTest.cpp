// Read-back after writes: which pages are read back and when, what a page that differs or does
// not read back does to the write's result and its check, and what the unit is known to hold.

#include <gtest/gtest.h>

#include <functional>

#include "EEPROMClass.h"
#include "MemoryTestSupport.h"

namespace orvel {
namespace {

using Log = std::vector<std::string>;
using testing::MemoryRig;

struct VerifyRig : MemoryRig {
    explicit VerifyRig(int ecuType) : MemoryRig(ecuType == 1) {
        services.verifyWrites = true;
        unit.ecuType = static_cast<uint8_t>(ecuType);
        unit.Words() = testing::FixtureImage(ecuType, "KHQ", 3);
        memory = CreateEEPROMClass(ecuType, services);
        EXPECT_TRUE(memory->Upload());
        unit.TakeLog();
    }
    std::unique_ptr<CBaseEEPROMClass> memory;
};

// Every kind of write reads back exactly the pages it wrote, after its last write, one
// address-set per run of pages.
TEST(ReadBack, EachWriteReadsBackItsPagesOnceItIsOver) {
    struct Case {
        const char* name;
        int ecuType;
        std::function<bool(CBaseEEPROMClass&)> write;
        Log commands;
    };
    const uint16_t block[16] = {};
    const Case cases[] = {
        {"WriteRange 48..63", 2, [&](CBaseEEPROMClass& m) { return m.WriteRange(48, block, 16); },
         {"A15", "W15", "W14", "W13", "W12", "A15", "R15", "R14", "R13", "R12"}},
        {"SetWord outside the checksum block", 2, [](CBaseEEPROMClass& m) { return m.SetWord(40, 7); },
         {"A10", "W10", "A10", "R10"}},
        // Two checksum-block rewrites and the date: pages 14 and 13 are read once.
        {"SetValetCode", 2, [](CBaseEEPROMClass& m) { return m.SetValetCode(0x1234); },
         {"A14", "W14", "W13", "A14", "W14", "W13", "A1", "W1", "W0", "A14", "R14", "R13", "A1", "R1",
          "R0"}},
        {"siren tones of type 9 (pages 14, then 15)", 9,
         [](CBaseEEPROMClass& m) { return m.SetSirenTones({1, 2, 3, 4, 5, 6}); },
         {"A14", "W14", "A15", "W15", "A15", "R15", "R14"}},
        {"checksum block B of type 1", 1, [](CBaseEEPROMClass& m) { return m.SetWord(58, 9); },
         {"A15", "W15", "W14", "A15", "R15", "R14"}},
        {"serial page", 24, [](CBaseEEPROMClass& m) { return m.WriteSerialPage(); },
         {"A2", "W2", "A2", "R2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerifyRig rig(c.ecuType);
        EXPECT_TRUE(c.write(*rig.memory));
        EXPECT_EQ(rig.unit.Commands(), c.commands);
        EXPECT_TRUE(rig.memory->PeekWriteCheck().Passed());
        EXPECT_EQ(rig.memory->UnitImage(), rig.unit.Words());
    }
}

TEST(ReadBack, ModulePagesAreReadBackWithTheModulesPolls) {
    MemoryRig rig;
    rig.services.verifyWrites = true;
    CModuleEEPROMClass voice(rig.services, 8);
    voice.SetNode(NODE_VOICE);
    const uint16_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(voice.WriteRange(0, words, 8));
    EXPECT_EQ(rig.unit.Log(), (Log{"wait200", "A1@145", "wait200", "W1@145", "S", "W0@145",
                                   "wait200", "A1@145", "wait200", "R1@145", "S", "R0@145"}));
}

// A page the unit does not keep, and a page whose read-back gets no answer: the write fails,
// and the check says which words were written and what came back.
TEST(ReadBack, APageThatDiffersOrDoesNotAnswerFailsTheWrite) {
    VerifyRig rig(2);
    rig.unit.ignoredPages = {13};
    const std::vector<uint16_t> before = rig.unit.Words();
    uint16_t block[16];
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<uint16_t>(0x5A00 + i);
    rig.unit.failWhen = [](const std::string& e) { return e == "R12"; };
    EXPECT_FALSE(rig.memory->WriteRange(48, block, 16));

    const WriteCheck check = rig.memory->PeekWriteCheck();
    ASSERT_EQ(check.pages.size(), 2u);
    EXPECT_EQ(check.pages[0].page, 12);
    EXPECT_FALSE(check.pages[0].read);
    EXPECT_EQ(check.pages[1].page, 13);
    EXPECT_TRUE(check.pages[1].read);
    EXPECT_EQ(check.pages[1].written, (std::array<uint16_t, 4>{0x5A04, 0x5A05, 0x5A06, 0x5A07}));
    EXPECT_EQ(check.pages[1].words,
              (std::array<uint16_t, 4>{before[52], before[53], before[54], before[55]}));
    // The image keeps what the user wanted; what the unit holds is what was read, and page 12
    // is no longer known.
    EXPECT_EQ(rig.memory->Word(52), 0x5A04);
    EXPECT_EQ(rig.memory->UnitImage()[52], before[52]);
    EXPECT_FALSE(rig.memory->UnitImageKnown());

    // Written again with the unit keeping it: the check clears page by page.
    rig.unit.ignoredPages.clear();
    rig.unit.failWhen = nullptr;
    EXPECT_TRUE(rig.memory->WriteRange(52, &block[4], 4));
    ASSERT_EQ(rig.memory->PeekWriteCheck().pages.size(), 1u);
    EXPECT_EQ(rig.memory->PeekWriteCheck().pages[0].page, 12);
    EXPECT_EQ(rig.memory->TakeWriteCheck().pages.size(), 1u);
    EXPECT_TRUE(rig.memory->PeekWriteCheck().Passed());
}

// A held memory reads back only when the last hold is released, after everything the action
// sent (the commit included), and each page once.
TEST(ReadBack, AHoldPutsTheReadBackOffToTheEndOfTheAction) {
    VerifyRig rig(24);
    rig.unit.ignoredPages = {0};
    rig.memory->Hold();
    const uint16_t block[12] = {};
    EXPECT_TRUE(rig.memory->WriteRange(53, block, 12));
    EXPECT_TRUE(rig.memory->StampProgrammingDate());
    EXPECT_TRUE(rig.memory->WriteRange(53, block, 12));
    EXPECT_TRUE(rig.memory->Commit());
    EXPECT_EQ(rig.unit.TakeCommands(),
              (Log{"A16", "W16", "W15", "W14", "W13", "A1", "W1", "W0", "A16", "W16", "W15",
                   "W14", "W13", "C"}));
    EXPECT_FALSE(rig.memory->Release());
    EXPECT_EQ(rig.unit.TakeCommands(),
              (Log{"A16", "R16", "R15", "R14", "R13", "A1", "R1", "R0"}));
    ASSERT_EQ(rig.memory->PeekWriteCheck().pages.size(), 1u);
    EXPECT_EQ(rig.memory->PeekWriteCheck().pages[0].page, 0);
}

TEST(ReadBack, NothingIsReadBackOfflineOrWhenTurnedOff) {
    for (const bool offline : {true, false}) {
        VerifyRig rig(2);
        OfflineUnitLink none;
        if (offline) {
            rig.services.link = &none;
        } else {
            rig.services.verifyWrites = false;
        }
        rig.unit.ignoredPages = {10};
        auto memory = CreateEEPROMClass(2, rig.services);
        EXPECT_TRUE(memory->SetWord(40, 7)) << offline;
        EXPECT_EQ(rig.unit.Commands(), offline ? Log{} : (Log{"A10", "W10"}));
        EXPECT_TRUE(memory->PeekWriteCheck().Passed());
    }
}

class RecordingObserver final : public UnitMemoryObserver {
public:
    void ImageRead(CBaseEEPROMClass& memory) override {
        events.push_back("read " + std::to_string(memory.UnitImageKnown()));
    }
    void BeforeWrite(CBaseEEPROMClass& memory) override {
        events.push_back("write " + std::to_string(memory.UnitImage()[40]));
    }
    Log events;
};

// The observer hears of complete uploads and of every page write, and what the unit holds
// changes only once a write is read back: a backup made before a later page of the same write
// still shows the unit as it was.
TEST(ReadBack, TheObserverSeesTheUnitAsItWasUntilTheWriteIsReadBack) {
    VerifyRig rig(2);
    RecordingObserver observer;
    rig.memory->SetObserver(&observer);
    rig.unit.Words()[40] = 5;
    EXPECT_TRUE(rig.memory->Upload());
    uint16_t words[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(rig.memory->WriteRange(36, words, 8));
    EXPECT_TRUE(rig.memory->SetWord(40, 11));
    EXPECT_EQ(observer.events, (Log{"read 1", "write 5", "write 5", "write 9"}));

    rig.unit.failWhen = [](const std::string& e) { return e == "R3"; };
    EXPECT_FALSE(rig.memory->Upload());
    EXPECT_EQ(observer.events.size(), 4u);  // an incomplete upload is not reported
}

}  // namespace
}  // namespace orvel

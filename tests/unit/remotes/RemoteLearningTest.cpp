// The remote-learning dialog's logic over scripted status replies: the unit in the test holds
// the image and answers every status query with the next reply of a script (the remote bits
// placed where the type's layout puts them).

#include <gtest/gtest.h>

#include <deque>

#include "RemoteLearning.h"
#include "UnitFixture.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// One status reply: the bank byte (RemoteConfig1) and the press byte (RemoteConfig2..4).
struct Status {
    // A default Status is a valid reply with no bit set, so `{}` in a script stands for one poll
    // during which nothing happened.
    uint8_t bank = 0;
    uint8_t press = 0;
    bool valid = true;
};

// The image and page protocol of TestUnit, plus the remote-learning commands.
class LearningUnit final : public UnitLink {
public:
    LearningUnit(TestUnit& pages, const CLayoutRecord& layout) : m_pages(pages), m_layout(layout) {}

    // Stands between the remote-learning code and the TestUnit. Status queries are answered from
    // the script, page reads and the learn command can be made to fail, and whatever is not
    // handled here goes on to m_pages. The memory object uses this link too, so failPageReads also
    // stops its image reads.
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeout) override {
        const uint8_t op = request.Data(0), item = request.Data(1);
        if (op == OP_QUERY && item == 0x10) {
            ++statusQueries;
            // Each query uses up one scripted reply. Once the script is empty the unit reports
            // idle, so a test may tick more often than it has scripted replies.
            Status status = script.empty() ? Status{} : script.front();
            if (!script.empty())
                script.pop_front();
            uint8_t data[9] = {OP_REPLY, 0x10};
            // The data bytes start at frame byte 3, hence the subtraction: a layout with the
            // remote bits in frame bytes 8 and 9 puts them in data[5] and data[6]. The nine bytes
            // reach up to frame byte 11.
            data[m_layout.RemoteConfig1.frameByte - 3] = status.bank;
            data[m_layout.RemoteConfig2.frameByte - 3] = status.press;
            // An invalid reply carries the same data and still returns LINK_OK. Only its second
            // node differs, so the code under test has to look at the packet itself to reject it.
            reply = status.valid
                        ? CLinkPacket(NODE_PROGRAM, NODE_CONTROL_UNIT, data, sizeof data, 0)
                        : CLinkPacket(NODE_PROGRAM, NODE_SPARE, data, sizeof data, 0);
            return LINK_OK;
        }
        if (op == OP_QUERY && item == 0x12 && failPageReads)
            return LINK_TIMEOUT;
        if (op == OP_SET && item == 0x10) {
            // Counted before the result is chosen, so a refused learn command counts as well.
            ++learnCommands;
            return failLearning ? LINK_TIMEOUT : LINK_OK;
        }
        return m_pages.SendCommand(request, reply, timeout);
    }
    bool WaitTicks(uint32_t count) override { return m_pages.WaitTicks(count); }

    std::deque<Status> script;
    int statusQueries = 0;
    int learnCommands = 0;
    bool failLearning = false;
    bool failPageReads = false;

private:
    TestUnit& m_pages;
    const CLayoutRecord& m_layout;
};

// One call of RunAssignmentDialog with its arguments. The defaulted comparison lets a test check
// the whole list of calls at once, which also proves that no extra dialog was opened.
struct DialogRun {
    RemoteDialog dialog;
    int bank;
    bool afterLearning;
    // The host's timer state at the moment the dialog opened. The tests expect false, because a
    // poll during the dialog could start another one.
    bool timerWasRunning;
    bool operator==(const DialogRun&) const = default;
};

class FakeHost final : public RemoteLearningHost {
public:
    void StartTimer() override { timerRunning = true; }
    void StopTimer() override { timerRunning = false; }
    // Keeps the instruction as it was at each refresh, so texts that are replaced again within a
    // single tick can still be checked. The pointer is null until the fixture has built the
    // learning object, and such an early call records an empty text.
    void ShowFields() override { shown.push_back(learning ? learning->Instruction() : ""); }
    void SetWaitCursor(bool on) override { waitCursor = on; }
    // Returns at once, as if the user had closed the dialog immediately, so the code that follows
    // a dialog runs within the same tick.
    void RunAssignmentDialog(RemoteDialog dialog, int bank, bool after) override {
        runs.push_back({dialog, bank, after, timerRunning});
    }

    CRemoteLearning* learning = nullptr;
    bool timerRunning = false;
    bool waitCursor = false;
    std::vector<std::string> shown;
    std::vector<DialogRun> runs;
};

// A unit of a type with its image, the learning logic and its host.
struct LearningFixture {
    // Builds two memory objects of the same type: the one inside UnitFixture, which supplies the
    // layout, and `eeprom`, which the learning logic works on and whose traffic passes through
    // LearningUnit.
    explicit LearningFixture(int type, const std::string& alpha = "", bool offline = false)
        : memory(type), unit(memory.unit, memory.eeprom->Layout()) {
        std::vector<uint16_t> image(128, 0);
        // Words 80 to 111 hold four remote records of eight words each. 0xFFFF marks them as
        // erased, so every test starts with a count of 0.
        for (int w = 80; w < 112; ++w)
            image[static_cast<size_t>(w)] = 0xFFFF;
        memory.SetImage(image);
        // The memory object talks to the learning unit, which passes pages on.
        MemoryServices services;
        services.link = &unit;
        services.clock = &memory.clock;
        services.messages = &memory.messages;
        services.localTime = &memory.localTime;
        eeprom = CreateEEPROMClass(type, services);
        // Fills the program's image directly, so a test can open the dialog without reading the
        // unit first.
        std::copy(image.begin(), image.end(), eeprom->GetWordPtr(0, false));
        RemoteLearningSetup setup;
        setup.eeprom = eeprom.get();
        // The cast gives both branches of the conditional one type, as pointers to two different
        // derived classes do not convert to each other.
        setup.link = offline ? static_cast<UnitLink*>(&offlineLink) : &unit;
        setup.clock = &memory.clock;
        setup.messages = &memory.messages;
        setup.systemType = type;
        setup.alphaCode = alpha;
        setup.offline = offline;
        learning = std::make_unique<CRemoteLearning>(setup, host);
        host.learning = learning.get();
    }
    // A remote the unit stored in slot (0..3).
    void StoreRemote(int slot, uint16_t id, uint16_t kind) {
        // Record `slot` starts at word 80 + 8 * slot, so slot 2 uses words 96 for the id and 97
        // for the kind. Only the unit's words change. The program's image learns of the remote
        // through Upload() or through the read that follows learning.
        memory.unit.words[static_cast<size_t>(80 + 8 * slot)] = id;
        memory.unit.words[static_cast<size_t>(81 + 8 * slot)] = kind;
    }
    // Calls the timer handler directly, whether or not the host's timer is running, so no test has
    // to wait for real time.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            learning->OnTimer();
    }

    // The order of these members matters. `unit` is built from `memory`, and `learning` comes last
    // so that it is destroyed before the host, the links and the memory object it was given.
    UnitFixture memory;
    LearningUnit unit;
    OfflineUnitLink offlineLink;
    std::unique_ptr<CBaseEEPROMClass> eeprom;
    FakeHost host;
    std::unique_ptr<CRemoteLearning> learning;
};

// Flags in the press byte, combined with the remote's kind in the low bits: kPress | 2 is 0x82.
// kDealer has both the kPress and the kLearned bit set, so testing one bit alone cannot tell these
// states apart.
constexpr uint8_t kPress = 0x80, kFirstPress = 0x20, kLearned = 0x40, kDealer = 0xC0;

}  // namespace

TEST(RemoteLearning, OpeningShowsTheSlotsOfTheSystem) {
    struct Case {
        int type;
        const char* alpha;
        std::array<bool, 3> visible;
        std::array<int, 3> pictures;
    };
    const Case cases[] = {
        {2, "MAQ", {true, true, true}, {388, 142, 396}},
        {1, "KHQ", {true, true, true}, {388, 142, 396}},
        {17, "", {true, true, true}, {388, 142, 170}},
        {25, "", {true, true, true}, {388, 142, 170}},
        {7, "", {false, true, false}, {388, 174, 0}},
        {8, "NPQ", {false, true, false}, {388, 174, 0}},
        {8, "NMQ", {true, false, false}, {388, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LearningFixture f(c.type, c.alpha);
        f.learning->Open();
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(f.learning->SlotAt(slot).visible, c.visible[slot]) << slot;
            if (c.visible[slot]) {
                // Pictures count only for visible slots, so the 388 and 0 in the rows of type 7
                // are never compared.
                EXPECT_EQ(f.learning->SlotAt(slot).picture, c.pictures[slot]) << slot;
            }
        }
        EXPECT_EQ(f.learning->Instruction(), CRemoteLearning::kOnlineInstruction);
        EXPECT_FALSE(f.learning->DemoButtonsShown());
        EXPECT_TRUE(f.host.timerRunning);
        EXPECT_EQ(f.learning->ActivePoll(), CRemoteLearning::Poll::ExistingRemote);
    }
}

// The first word of a record decides whether it counts. Both 0xFFFF and 0 mean empty, which leaves
// 0x1234 and 0x0001 and gives 2.
TEST(RemoteLearning, CountIgnoresErasedRecords) {
    LearningFixture f(2);
    uint16_t* image = f.eeprom->GetWordPtr(0, false);
    image[80] = 0x1234;
    image[88] = 0xFFFF;
    image[96] = 0x0001;
    image[104] = 0;
    f.learning->Open();
    EXPECT_EQ(f.learning->Count(), 2);
}

TEST(RemoteLearning, APressedRemoteOpensTheDialogOfItsKindForItsBank) {
    // The dialog depends on the system as well as on the kind. Kind 2 opens ThreeButton on type 2
    // but Pacera on type 7, and there the dealer flag turns it into PaceraDealer. On type 8 with
    // "NMQ" the same flag changes nothing.
    struct Case {
        int type;
        const char* alpha;
        bool dealerFlag;
        int kind;
        int bank;
        RemoteDialog expected;
    };
    const Case cases[] = {
        {2, "", false, 0, 3, RemoteDialog::FiveButton},
        {2, "", false, 2, 1, RemoteDialog::ThreeButton},
        {2, "", false, 4, 0, RemoteDialog::FourButton},
        {6, "", false, 2, 2, RemoteDialog::ThreeButton},
        {7, "", false, 2, 1, RemoteDialog::Pacera},
        {7, "", true, 2, 1, RemoteDialog::PaceraDealer},
        {8, "NPQ", false, 4, 0, RemoteDialog::FourButton},
        {8, "NMQ", true, 2, 0, RemoteDialog::ThreeButton},
        {2, "", false, 5, 0, RemoteDialog::None},  // no dialog for this kind
        {2, "", false, 0, 9, RemoteDialog::None},  // no such remote slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " kind " + std::to_string(c.kind));
        LearningFixture f(c.type, c.alpha);
        if (c.dealerFlag)
            f.eeprom->GetWordPtr(55, false)[0] |= 0x0800;
        f.learning->Open();
        // The first poll is idle and the second carries the press. For kind 4 on bank 0 the press
        // byte is 0x84.
        f.unit.script = {{}, {static_cast<uint8_t>(c.bank), static_cast<uint8_t>(kPress | c.kind)}};
        f.Tick(2);
        if (c.expected == RemoteDialog::None) {
            EXPECT_TRUE(f.host.runs.empty());
        } else {
            EXPECT_EQ(f.host.runs, (std::vector<DialogRun>{{c.expected, c.bank, false, false}}));
        }
        // Waiting for the next press again.
        EXPECT_TRUE(f.host.timerRunning);
        EXPECT_EQ(f.learning->ActivePoll(), CRemoteLearning::Poll::ExistingRemote);
        EXPECT_EQ(f.unit.learnCommands, 0);
    }
}

TEST(RemoteLearning, RepliesThatAreNotTheUnitsStatusOpenNothing) {
    LearningFixture f(2);
    f.learning->Open();
    f.unit.script = {{1, kPress | 2, false}};
    f.Tick();
    EXPECT_TRUE(f.host.runs.empty());
    // The unit still shows that it learned a dealer remote: not a press.
    f.unit.script = {{0, kDealer | 2}};
    // The byte is 0xC2, which includes the kPress bit, so a check of that bit alone would open a
    // dialog here.
    f.Tick();
    EXPECT_TRUE(f.host.runs.empty());
    EXPECT_EQ(f.learning->ActivePoll(), CRemoteLearning::Poll::ExistingRemote);
    // The learning poll ignores them too.
    f.learning->OnNew(0);
    f.unit.script = {{0, kFirstPress, false}};
    f.Tick();
    EXPECT_TRUE(f.learning->InFirstPhase());
}

TEST(RemoteLearning, LearningANewRemoteStepByStep) {
    LearningFixture f(6);  // the remote bits in frame bytes 8 and 9
    f.StoreRemote(0, 0x1111, 2);
    // StoreRemote changed only the unit, so the image has to be read before Open() can count the
    // remote.
    f.eeprom->Upload();
    f.learning->Open();
    EXPECT_EQ(f.learning->Count(), 1);

    f.learning->OnNew(2);  // slot 3: a 5-button remote
    EXPECT_EQ(f.unit.learnCommands, 1);
    EXPECT_EQ(f.learning->NewKind(), 0);
    EXPECT_EQ(f.learning->Instruction(), CRemoteLearning::kOnlineFirstPress);
    EXPECT_FALSE(f.learning->SlotAt(0).demoButtonEnabled);
    EXPECT_TRUE(f.learning->SlotAt(2).demoButtonEnabled);
    EXPECT_EQ(f.learning->ActivePoll(), CRemoteLearning::Poll::Learning);

    // A learned remote's press while learning is not the new remote.
    f.unit.script = {{}, {0, kPress | 2}, {0, kFirstPress}};
    // These two ticks use up the idle reply and the press of a learned remote. The first press of
    // the new remote is left for the next tick.
    f.Tick(2);
    EXPECT_TRUE(f.learning->InFirstPhase());
    f.Tick();
    EXPECT_FALSE(f.learning->InFirstPhase());
    EXPECT_EQ(f.learning->Instruction(), CRemoteLearning::kOnlineSecondPress);

    // The unit still reports the first press. Seeing the same state twice must not be taken for
    // the second press.
    f.unit.script = {{0, kFirstPress}};
    f.Tick();
    EXPECT_TRUE(f.host.runs.empty());
    // The unit stores the remote in slot 2 and reports it.
    f.StoreRemote(1, 0x2222, 0);
    f.unit.script = {{1, kLearned | 0}};
    // Remembers where this tick's refreshes begin, because the wait text is replaced by the normal
    // instruction before Tick() returns.
    const size_t shownBefore = f.host.shown.size();
    f.Tick();
    EXPECT_EQ(f.host.shown[shownBefore], CRemoteLearning::kPleaseWait);
    EXPECT_EQ(f.host.runs, (std::vector<DialogRun>{{RemoteDialog::FiveButton, 1, true, false}}));
    EXPECT_FALSE(f.host.waitCursor);
    // Back to waiting, with the image read again.
    EXPECT_EQ(f.learning->Count(), 2);
    EXPECT_EQ(f.learning->Instruction(), CRemoteLearning::kOnlineInstruction);
    EXPECT_EQ(f.learning->ActivePoll(), CRemoteLearning::Poll::ExistingRemote);
    EXPECT_TRUE(f.learning->SlotAt(0).demoButtonEnabled);
    // Word 88 is the start of the second record (80 + 8 * 1). Its id was written only in the unit,
    // so finding it here proves that the image was read again.
    EXPECT_EQ(f.eeprom->Word(88), 0x2222);
}

TEST(RemoteLearning, BothPressesBetweenTwoPollsStillFinishLearning) {
    LearningFixture f(2);
    f.learning->Open();
    f.learning->OnNew(1);
    f.StoreRemote(0, 0x0101, 4);
    // No reply with kFirstPress comes before this one, so learning has to finish straight from the
    // first phase.
    f.unit.script = {{0, kLearned | 4}};
    f.Tick();
    EXPECT_EQ(f.host.runs, (std::vector<DialogRun>{{RemoteDialog::FourButton, 0, true, false}}));
    EXPECT_EQ(f.learning->Count(), 1);
}

TEST(RemoteLearning, WithTheFourthSlotFullTheUnitReplacesARemote) {
    LearningFixture f(2);
    for (int slot = 0; slot < 4; ++slot)
        f.StoreRemote(slot, static_cast<uint16_t>(0x100 + slot), 2);
    f.eeprom->Upload();
    f.learning->Open();
    EXPECT_EQ(f.learning->Count(), 4);
    f.learning->OnNew(0);
    f.unit.script = {{0, kFirstPress}};
    f.Tick();
    f.StoreRemote(0, 0x0999, 2);
    f.unit.script = {{0, kLearned | 2}};
    f.Tick();
    // Bank 0 comes from the status reply. It cannot be worked out from the count, which is 4 both
    // before and after the replacement.
    EXPECT_EQ(f.host.runs, (std::vector<DialogRun>{{RemoteDialog::ThreeButton, 0, true, false}}));
    EXPECT_EQ(f.learning->Count(), 4);
    EXPECT_EQ(f.eeprom->Word(80), 0x0999);
}

TEST(RemoteLearning, PaceraRemotesAndTheDealerFlag) {
    LearningFixture f(7);
    f.memory.unit.words[55] = 0x0800;
    // The flag is set in the unit and in the program's image alike, so both agree before "New"
    // clears it.
    f.eeprom->GetWordPtr(55, false)[0] = 0x0800;
    f.learning->Open();
    // "New" of the Pacera slot clears the dealer flag in the unit and commits.
    f.learning->OnNew(1);
    EXPECT_EQ(f.memory.unit.words[55] & 0x0800, 0);
    EXPECT_EQ(f.memory.unit.commits, 1);
    EXPECT_EQ(f.learning->NewKind(), 4);
    // A dealer remote is learned with its first press.
    f.StoreRemote(0, 0x0D0D, 2);
    // 0xC2 arrives while the first press is still awaited and ends learning at once, without a
    // second phase. The dialog gets bank 2 from this reply, although the record was stored in slot
    // 0.
    f.unit.script = {{2, kDealer | 2}};
    f.Tick();
    ASSERT_EQ(f.host.runs.size(), 1u);
    EXPECT_EQ(f.host.runs[0].dialog, RemoteDialog::PaceraDealer);
    EXPECT_EQ(f.host.runs[0].bank, 2);
    EXPECT_EQ(f.learning->ActivePoll(), CRemoteLearning::Poll::ExistingRemote);
    EXPECT_EQ(f.learning->Count(), 1);

    // A plain remote on the Pacera slot opens the Pacera dialog.
    f.host.runs.clear();
    f.learning->OnNew(1);
    f.unit.script = {{0, kFirstPress}, {3, kLearned | 2}};
    f.Tick(2);
    EXPECT_EQ(f.host.runs, (std::vector<DialogRun>{{RemoteDialog::Pacera, 3, true, false}}));
}

TEST(RemoteLearning, AUnitThatDoesNotStartLearningIsReported) {
    LearningFixture f(2);
    f.learning->Open();
    // Set only after Open(), and it affects the learn command alone. The refusal is reported
    // within OnNew() itself, before any tick.
    f.unit.failLearning = true;
    f.learning->OnNew(0);
    EXPECT_EQ(f.memory.messages.Texts(),
              std::vector<std::string>{CRemoteLearning::kLearningRefused});
    EXPECT_EQ(f.learning->ActivePoll(), CRemoteLearning::Poll::ExistingRemote);
    EXPECT_EQ(f.learning->Instruction(), CRemoteLearning::kOnlineInstruction);
}

TEST(RemoteLearning, ALearnedRemoteWhoseImageCannotBeReadOpensNoDialog) {
    LearningFixture f(2);
    f.learning->Open();
    f.learning->OnNew(0);
    f.StoreRemote(0, 0x0505, 2);
    // From here on the unit holds a record the program cannot read. Status polls still work, so
    // learning runs to its end and only the read after it fails.
    f.unit.failPageReads = true;
    f.unit.script = {{0, kFirstPress}, {0, kLearned | 2}};
    f.Tick(2);
    // Programming the factory assignment over an image the unit did not confirm could undo
    // another remote's buttons: no dialog, and the user is told what to do.
    EXPECT_TRUE(f.host.runs.empty());
    EXPECT_EQ(f.memory.messages.Texts(), std::vector<std::string>{CRemoteLearning::kNotReread});
    EXPECT_EQ(f.learning->ActivePoll(), CRemoteLearning::Poll::ExistingRemote);
    EXPECT_EQ(f.memory.unit.pagesWritten, 0);
}

TEST(RemoteLearning, EraseAllRemotes) {
    LearningFixture f(2);
    for (int slot = 0; slot < 3; ++slot)
        f.StoreRemote(slot, static_cast<uint16_t>(0x300 + slot), 2);
    f.eeprom->Upload();
    f.learning->Open();
    ASSERT_EQ(f.learning->Count(), 3);

    // The answer has to be queued before the call, since the question is asked and answered inside
    // OnEraseAll().
    f.memory.messages.Answer(MbAnswer::No);
    f.learning->OnEraseAll();
    EXPECT_EQ(f.learning->Count(), 3);
    EXPECT_EQ(f.memory.unit.words[80], 0x300);

    // The unit does not take the writes: the count and the image stay.
    f.memory.unit.failWrites = true;
    // Drops the question from the round answered with No, so the list below holds only the texts
    // of this attempt.
    f.memory.messages.TakeShown();
    f.memory.messages.Answer(MbAnswer::Yes);
    f.learning->OnEraseAll();
    EXPECT_EQ(f.memory.messages.Texts(),
              (std::vector<std::string>{CRemoteLearning::kEraseQuestion,
                                        CRemoteLearning::kNotProgrammed}));
    EXPECT_EQ(f.learning->Count(), 3);
    EXPECT_EQ(f.eeprom->Word(88), 0x301);

    f.memory.unit.failWrites = false;
    f.memory.messages.Answer(MbAnswer::Yes);
    f.learning->OnEraseAll();
    EXPECT_EQ(f.learning->Count(), 0);
    // Erasing writes 0 to all 32 words, not the 0xFFFF the fixture starts with. Count() treats
    // both as empty.
    for (int w = 80; w < 112; ++w)
        EXPECT_EQ(f.memory.unit.words[static_cast<size_t>(w)], 0) << w;
    EXPECT_EQ(f.memory.unit.commits, 0);
}

TEST(RemoteLearning, OfflineDemonstration) {
    LearningFixture f(2, "", true);
    // A copy of all 128 words, compared at the end to show that the demonstration left the image
    // alone.
    const std::vector<uint16_t> before(f.eeprom->GetWordPtr(0, false),
                                       f.eeprom->GetWordPtr(0, false) + 128);
    f.learning->Open();
    EXPECT_EQ(f.learning->Count(), 0);
    EXPECT_TRUE(f.learning->DemoButtonsShown());
    EXPECT_EQ(f.learning->Instruction(), CRemoteLearning::kOfflineInstruction);

    // "Btn-1" of slot 3 stands for a 5-button remote's press.
    f.Tick();
    EXPECT_TRUE(f.host.runs.empty());
    f.learning->OnDemoButton(2);
    f.Tick();
    EXPECT_EQ(f.host.runs, (std::vector<DialogRun>{{RemoteDialog::FiveButton, 0, false, false}}));
    // -1 means that no demo press is waiting. The tick used up the press, so the next tick does
    // not open the dialog again.
    EXPECT_EQ(f.learning->DemoKind(), -1);

    // Teaching a 4-button remote: New, then Btn-1 twice.
    f.host.runs.clear();
    f.host.shown.clear();
    f.learning->OnNew(1);
    f.Tick(3);
    EXPECT_TRUE(f.learning->InFirstPhase());
    f.learning->OnDemoButton(1);
    // The first tick takes the press and the second finds none, which shows that one click is not
    // counted as both presses.
    f.Tick(2);
    f.learning->OnDemoButton(1);
    f.Tick();
    EXPECT_EQ(f.host.runs, (std::vector<DialogRun>{{RemoteDialog::FourButton, 0, true, false}}));
    const std::vector<std::string> expected = {
        CRemoteLearning::kOfflineFirstPress, CRemoteLearning::kOfflineSecondPress,
        CRemoteLearning::kPleaseWait, CRemoteLearning::kOfflineInstruction};
    // The complete list of refreshes since OnNew(1): ticks without a press add none.
    EXPECT_EQ(f.host.shown, expected);

    // Erasing shows 0 and changes nothing.
    f.memory.messages.Answer(MbAnswer::Yes);
    f.learning->OnEraseAll();
    EXPECT_EQ(f.learning->Count(), 0);
    EXPECT_EQ(
        std::vector<uint16_t>(f.eeprom->GetWordPtr(0, false), f.eeprom->GetWordPtr(0, false) + 128),
        before);
    EXPECT_TRUE(f.memory.unit.requests.empty());
}

// On type 7 the demo button of slot index 1 yields kind 2, whereas the same button on type 2 leads
// to the FourButton dialog. "New" on that slot still reports kind 4, so the two kinds must not be
// derived from each other.
TEST(RemoteLearning, PaceraSystemsDemonstrateSlotTwoAsKindTwo) {
    LearningFixture f(7, "", true);
    f.learning->Open();
    f.learning->OnDemoButton(1);
    EXPECT_EQ(f.learning->DemoKind(), 2);
    f.Tick();
    EXPECT_EQ(f.host.runs, (std::vector<DialogRun>{{RemoteDialog::Pacera, 0, false, false}}));
}

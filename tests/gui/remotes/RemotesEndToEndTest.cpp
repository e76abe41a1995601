// Remote transmitters end to end: orvel-sim on a pseudo-terminal, lorvand on a private socket
// and the program in this process. The installer opens "Remotes..." on the user screen, teaches
// the unit a remote of each kind, presses a learned remote's button, changes a row of its
// assignment dialog and programs it, and erases every remote; the simulator's memory shows the
// result of each step.

#include <QComboBox>
#include <QPushButton>

#include "AssignmentWords.h"
#include "BusRig.h"
#include "ChildFrame.h"
#include "GuiTesting.h"
#include "MainFrame.h"
#include "ProgramOnBus.h"
#include "ProgrammingFormView.h"
#include "ProgrammingViews.h"
#include "RemoteScreens.h"
#include "RemoteTesting.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

constexpr int kWaitMs = 20000;

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The bank-b nibble of each channel in the dump's assignment words.
std::vector<int> BankCodes(const std::vector<uint16_t>& words, int bank) {
    std::vector<int> codes;
    for (int c = 0; c < kChannelCount; ++c)
        codes.push_back((words[static_cast<size_t>(127 - c)] >> (4 * bank)) & 0xF);
    return codes;
}

// The simulated remote shows a press for a second; a dialog closed sooner would see the same
// press again when the poll resumes, as it would with a button held down.
void LetThePressEnd() {
    QTest::qWait(1200);
}

// The program started against the bus, with the user screen open.
class Program {
public:
    Program(BusRig& bus, ScriptedMessages& messages)
        : m_program(
              bus,
              [](ScreenRegistry& registry) {
                  RegisterProgrammingScreens(registry);
                  RegisterRemoteScreens(registry);
              },
              messages) {
        if (m_program.Started())
            m_view = qobject_cast<CProgrammingFormView*>(m_program.PressInMainWindow(Qt::Key_F2));
    }
    CProgrammingFormView* UserScreen() const { return m_view; }
    COrvelGuiApp& App() { return m_program.App(); }

private:
    ProgramOnBus m_program;
    CProgrammingFormView* m_view = nullptr;
};

// Teaches the unit a remote through the dialog: "New" of a slot, two presses of the new remote
// on the simulator, then the assignment dialog the program opens (handled by inner).
void Learn(CRemoteProgramming* dialog, BusRig& bus, DialogHandler& inner, int slot, int simKind) {
    const int handled = inner.Handled();
    ClickControl(dialog, CRemoteProgramming::kNewButtons[static_cast<size_t>(slot)]);
    QCOMPARE(InstructionShown(dialog), QString("Press any button on new remote."));
    const std::string press = "remote new " + std::to_string(simKind);
    QCOMPARE(bus.Control(press), std::string("ok\n"));
    QTRY_COMPARE_WITH_TIMEOUT(InstructionShown(dialog), QString("Press button on remote again."),
                              kWaitMs);
    QCOMPARE(bus.Control(press), std::string("ok\n"));
    QTRY_COMPARE_WITH_TIMEOUT(inner.Handled(), handled + 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(InstructionShown(dialog),
                              QString::fromLatin1(CRemoteLearning::kOnlineInstruction), kWaitMs);
}

}  // namespace

class RemotesEndToEndTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void learnPressProgramAndEraseThroughTheDriver() {
        BusRig bus("MBQ");  // type 24: channel list J
        QVERIFY2(bus.Ready(), bus.Diagnostics().c_str());
        Program program(bus, messages);
        QVERIFY2(program.UserScreen() != nullptr, bus.Diagnostics().c_str());
        auto* remotes = program.UserScreen()->Form()->findChild<QPushButton*>("c1129");
        QVERIFY(remotes->isEnabled());

        DialogHandler outer, inner;
        // The assignment dialog after each learning: the kind the slot teaches, the bank the
        // unit stored the remote in, the factory assignment already programmed.
        std::vector<std::pair<std::string, int>> opened;
        auto afterLearning = [&](CProgramRanoxRemote* dialog) {
            opened.emplace_back(dialog->metaObject()->className(), dialog->Core().Bank());
            QVERIFY(!dialog->Core().Modified());
            ClickControl(dialog, 1);
        };
        std::vector<uint16_t> beforeEdit, afterEdit;
        bool edited = false;
        outer.Expect<CRemoteProgramming>([&](CRemoteProgramming* dialog) {
            QCOMPARE(CountShown(dialog), QString("0"));
            const struct {
                int slot;
                int simKind;
            } kinds[] = {{0, 2}, {1, 4}, {2, 0}};
            for (const auto& kind : kinds) {
                inner.Expect<CProgramRanoxRemote>(afterLearning);
                Learn(dialog, bus, inner, kind.slot, kind.simKind);
                QCOMPARE(CountShown(dialog).toStdString(), FirstLine(bus.Control("remote count")));
            }
            QCOMPARE(CountShown(dialog), QString("3"));

            // The remote in slot 2 (the 4-button one, bank 1): "trunk" becomes Remote Start.
            beforeEdit = bus.Dump();
            inner.Expect<CProgramOEMRemote>([&](CProgramOEMRemote* assignment) {
                LetThePressEnd();
                QCOMPARE(assignment->Core().Bank(), 1);
                messages.Answer(MbAnswer::Yes);  // overwrite Aux Output A
                ChooseInList(assignment->DropDown(1), 4);
                QCOMPARE(assignment->DropDown(4)->currentIndex(),
                         assignment->Core().NotUsedIndex());
                messages.Answer(MbAnswer::Yes);  // save changes
                ClickControl(assignment, 1);
                edited = !assignment->isVisible();
            });
            QCOMPARE(bus.Control("remote press 2"), std::string("ok\n"));
            QTRY_VERIFY_WITH_TIMEOUT(edited, kWaitMs);
            afterEdit = bus.Dump();
            // The unit now starts the engine with "trunk" on that remote, and the dialog that
            // press opens shows the new row.
            bool reopened = false;
            inner.Expect<CProgramOEMRemote>([&](CProgramOEMRemote* assignment) {
                LetThePressEnd();
                QCOMPARE(assignment->DropDown(1)->currentIndex(), 4);
                ClickControl(assignment, 1);
                reopened = !assignment->isVisible();
            });
            QCOMPARE(bus.Control("remote press 2 8"), std::string("channel 4\nok\n"));
            QTRY_VERIFY_WITH_TIMEOUT(reopened, kWaitMs);

            messages.Answer(MbAnswer::Yes);
            ClickControl(dialog, CRemoteProgramming::kEraseButton);
            QCOMPARE(CountShown(dialog), QString("0"));
            QCOMPARE(FirstLine(bus.Control("remote count")), std::string("0"));
            ClickControl(dialog, 1);
        });
        QTest::mouseClick(remotes, Qt::LeftButton);
        QVERIFY(outer.Done());
        QVERIFY(inner.Done());
        QCOMPARE(opened,
                 (std::vector<std::pair<std::string, int>>{{"orvel::CProgramLyratRemote", 0},
                                                           {"orvel::CProgramOEMRemote", 1},
                                                           {"orvel::CProgramRanoxRemote", 2}}));

        // Bank 1 after the edit, channel by channel: the 4-button factory rows of list J with
        // "trunk" (8) on Remote Start and "*" freed; unclaimed channels on the arm code 4.
        QCOMPARE(afterEdit.size(), size_t(128));
        const std::vector<int> bank1 = {4, 1, 6, 4, 8, 12, 9, 4, 4, 3, 5, 4, 4};
        QCOMPARE(BankCodes(afterEdit, 1), bank1);
        for (int bank : {0, 2, 3})
            QCOMPARE(BankCodes(afterEdit, bank), BankCodes(beforeEdit, bank));
        // Nothing else of the unit changed, and the program's image agrees with the unit.
        for (int w = 0; w < 115; ++w)
            QCOMPARE(afterEdit[static_cast<size_t>(w)], beforeEdit[static_cast<size_t>(w)]);
        QCOMPARE(messages.Texts(),
                 (std::vector<std::string>{"Are you sure you want to overwrite Aux Output A?",
                                           "Do you want to save changes?",
                                           "Are you sure you want to clear all remotes?"}));
    }

    // A Pacera system (type 7): one slot; a dealer remote is learned with its first press and
    // marks the unit (bit 11 of word 55); "New" clears the mark before the next remote.
    void paceraAndDealerRemotesThroughTheDriver() {
        BusRig bus("R7K");
        QVERIFY2(bus.Ready(), bus.Diagnostics().c_str());
        Program program(bus, messages);
        QVERIFY2(program.UserScreen() != nullptr, bus.Diagnostics().c_str());
        auto* remotes = program.UserScreen()->Form()->findChild<QPushButton*>("c1129");

        DialogHandler outer, inner;
        std::vector<uint16_t> afterDealer, afterPacera;
        outer.Expect<CRemoteProgramming>([&](CRemoteProgramming* dialog) {
            QVERIFY(!dialog->findChild<QPushButton*>("c1136")->isVisible());
            QVERIFY(dialog->findChild<QPushButton*>("c1137")->isVisible());
            bool dealerShown = false;
            inner.Expect<CProgramPaceraDealerRemote>([&](CProgramPaceraDealerRemote* dealer) {
                dealerShown = dealer->FlagWritten();
                LetThePressEnd();
                ClickControl(dealer, 1);
            });
            ClickControl(dialog, CRemoteProgramming::kNewButtons[1]);
            QCOMPARE(bus.Control("remote new 2 dealer"), std::string("ok\n"));
            QTRY_VERIFY_WITH_TIMEOUT(dealerShown, kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(CountShown(dialog), QString("1"), kWaitMs);
            afterDealer = bus.Dump();

            inner.Expect<CProgramPaceraRemote>([&](CProgramPaceraRemote* pacera) {
                QCOMPARE(pacera->Core().Bank(), 1);
                QCOMPARE(pacera->Core().Selections(),
                         (std::vector<int>{0, 1, 6, 2, 3, 5, 7, 8, 4, 9}));
                ClickControl(pacera, 1);
            });
            Learn(dialog, bus, inner, 1, 2);
            QCOMPARE(CountShown(dialog), QString("2"));
            afterPacera = bus.Dump();
            ClickControl(dialog, 1);
        });
        QTest::mouseClick(remotes, Qt::LeftButton);
        QVERIFY(outer.Done());
        QVERIFY(inner.Done());
        QCOMPARE(afterDealer.size(), size_t(128));
        QCOMPARE(afterPacera.size(), size_t(128));
        QCOMPARE(afterDealer[55] & 0x0800, 0x0800);
        QCOMPARE(afterPacera[55] & 0x0800, 0);
        // The Pacera factory assignment on bank 1: arm on "Lock" (2), "Unlock & Disarm"
        // (channel 7) on "Unlock" (4), remote start (channel 4) on "Lock & Unlock" (6).
        QCOMPARE(BankCodes(afterPacera, 1)[0], 2);
        QCOMPARE(BankCodes(afterPacera, 1)[7], 4);
        QCOMPARE(BankCodes(afterPacera, 1)[4], 6);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }
};

ORVEL_GUI_TEST_MAIN(RemotesEndToEndTest)
#include "RemotesEndToEndTest.moc"

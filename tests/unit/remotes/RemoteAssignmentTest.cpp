// A button-assignment dialog's logic on a unit in the test: opening a bank, the rules of a
// row change, factory and user defaults, programming and "Done".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChannelFunctionList.h"
#include "RemoteAssignment.h"
#include "UnitFixture.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

// Drives CRemoteAssignment against a simulated control unit, scripted message boxes and a
// temporary data folder. AssignmentFixture owns all of these, and its Make builds a dialog for one
// kind of remote and one bank. A test then opens the dialog, changes rows, and checks the
// selections, the messages shown and what reached the unit. Answers to questions have to be
// scripted before the call that asks them, and the after-learning flag has to be set before Open.
class TempDir {
public:
    TempDir() {
        // A writable array, since mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/remotes-test-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    // Deletes the folder with everything the test saved in it, so no defaults file carries over to
    // the next test.
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Owns everything a dialog points to, so it has to outlive each dialog that Make returns. Declare
// the fixture first in a test.
struct AssignmentFixture {
    // The type must have a channel-function list, because the optional is dereferenced without a
    // check. Type 9 has none, and its test uses a plain UnitFixture instead.
    explicit AssignmentFixture(int type, const std::string& alpha = "")
        : unit(type), set(*BuildChannelFunctionList(type, alpha)) {
        std::vector<uint16_t> image(128, 0);
        // Word 127 belongs to channel 0 and holds one 4-bit code per bank, lowest bits for bank 0.
        // 0x2222 therefore means code 2 on all four banks.
        image[127] = 0x2222;  // arm on code 2, every other channel on code 0
        unit.SetImage(image);
    }
    // Can be called repeatedly on one fixture: the dialogs then share the image, the unit and the
    // folders. The caller still has to call Open.
    CRemoteAssignment Make(RemoteDialog dialog, int bank, bool offline = false) {
        RemoteAssignmentSetup setup;
        setup.dialog = dialog;
        setup.list = &set.functions;
        setup.defaults = &set.defaults;
        setup.eeprom = unit.eeprom.get();
        setup.systemType = unit.eeprom->GetEcuType();
        setup.offline = offline;
        setup.messages = &unit.messages;
        // Only the paths are set here; neither subfolder is created, so a test starts without any
        // defaults file.
        setup.folders = DataFolders(folder.Path() + "/shipped", folder.Path() + "/user");
        CRemoteAssignment assignment(setup);
        assignment.SetBank(bank);
        return assignment;
    }
    // Turns a function name into its list index, which is what rows hold. An unknown name fails
    // the test but does not stop it, and -1 is returned.
    int Index(const std::string& name) const {
        for (size_t i = 0; i < set.functions.size(); ++i) {
            if (set.functions[i].name == name)
                return static_cast<int>(i);
        }
        ADD_FAILURE() << name;
        return -1;
    }

    UnitFixture unit;
    ChannelFunctionSet set;
    TempDir folder;
};

}  // namespace

TEST(RemoteAssignment, OpeningShowsTheBanksAssignments) {
    AssignmentFixture f(2);
    // Bank 1: arm on code 4 (lock/unlock), remote start (channel 4) on code 8 (trunk), aux A
    // (channel 3) on code 13, which no 4-button row has.
    uint16_t* image = f.unit.eeprom->GetWordPtr(0, false);
    // Bank 1 is bits 4 to 7, so 0x0040 is code 4. These edits change the image only; the unit
    // still has 0x2222 in word 127, so an arm code of 4 below can only come from the image.
    image[127] = 0x0040;
    image[127 - 4] = 0x0080;
    image[127 - 3] = 0x00D0;
    // Code 15 belongs to no row of this dialog, which keeps these channels from showing up in the
    // rows below.
    for (int c : {1, 2, 5, 6, 7, 8, 9, 10, 11, 12})
        image[127 - c] = 0x00F0;
    CRemoteAssignment assignment = f.Make(RemoteDialog::FourButton, 1);
    EXPECT_TRUE(assignment.Open());
    EXPECT_EQ(assignment.ArmCode(), 4);
    EXPECT_EQ(assignment.Selection(0), 0);                        // lock/unlock
    EXPECT_EQ(assignment.Selection(1), f.Index("Remote Start"));  // trunk
    for (int row = 2; row < 10; ++row)
        EXPECT_EQ(assignment.Selection(row), assignment.NotUsedIndex()) << row;
    EXPECT_FALSE(assignment.Modified());
    EXPECT_EQ(f.unit.unit.pagesWritten, 0);
}

TEST(RemoteAssignment, ChangingARowFollowsTheDialogsRules) {
    AssignmentFixture f(2);
    CRemoteAssignment assignment = f.Make(RemoteDialog::FourButton, 0);
    assignment.Open();
    assignment.FactoryReset();  // 0 3 2 1 4 5 8 11 7 9
    // After the reset, index 4 (Remote Start) is on row 4 and index 3 (Aux Output A) on row 1, the
    // two rows used from here on.
    const int remoteStart = f.Index("Remote Start");
    const int star = 4, trunk = 1;
    ASSERT_EQ(assignment.Selection(star), remoteStart);

    // The arm row keeps its function.
    assignment.ChooseFunction(0, remoteStart);
    EXPECT_EQ(assignment.Selection(0), 0);

    // "No" to the overwrite question leaves the row.
    f.unit.messages.TakeShown();
    f.unit.messages.Answer(MbAnswer::No);
    assignment.ChooseFunction(trunk, remoteStart);
    EXPECT_EQ(assignment.Selection(trunk), f.Index("Aux Output A"));
    std::vector<ScriptedMessages::Shown> shown = f.unit.messages.TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    // The question names the function the row is about to lose, not the one chosen.
    EXPECT_EQ(shown[0].text, "Are you sure you want to overwrite Aux Output A?");
    EXPECT_EQ(shown[0].buttons, MbButtons::YesNo);
    EXPECT_EQ(shown[0].icon, MbIcon::Question);

    // "Yes": the trunk row takes Remote Start, and the "*" row that showed it is freed.
    f.unit.messages.Answer(MbAnswer::Yes);
    assignment.ChooseFunction(trunk, remoteStart);
    EXPECT_EQ(assignment.Selection(trunk), remoteStart);
    // A function sits on one row at a time, so taking it for the trunk row empties the row it came
    // from.
    EXPECT_EQ(assignment.Selection(star), assignment.NotUsedIndex());

    // A "Not Used" row takes a function without a question.
    f.unit.messages.TakeShown();
    assignment.ChooseFunction(star, f.Index("Remote Valet"));
    EXPECT_EQ(assignment.Selection(star), f.Index("Remote Valet"));
    EXPECT_TRUE(f.unit.messages.TakeShown().empty());

    // Choosing the arm function elsewhere moves the arm code with it.
    f.unit.messages.Answer(MbAnswer::Yes);
    assignment.ChooseFunction(trunk, 0);
    EXPECT_EQ(assignment.Selection(trunk), 0);
    EXPECT_EQ(assignment.Selection(0), assignment.NotUsedIndex());
    // The arm code is the code of whichever row holds the arm function: 8 for the trunk row. This
    // is the one way row 0 loses it here, as choosing another function on row 0 itself had no
    // effect.
    EXPECT_EQ(assignment.ArmCode(), 8);
    EXPECT_TRUE(assignment.Modified());
}

TEST(RemoteAssignment, PaceraSystemsKeepTheSecondFunctionInPlace) {
    AssignmentFixture f(7);
    CRemoteAssignment assignment = f.Make(RemoteDialog::Pacera, 0);
    assignment.Open();
    assignment.FactoryReset();
    EXPECT_EQ(assignment.Selections(), (std::vector<int>{0, 1, 6, 2, 3, 5, 7, 8, 4, 9}));
    EXPECT_EQ(assignment.ArmCode(), 2);
    // With "Yes" scripted, a row that stays put proves the rule itself and not a declined
    // question.
    f.unit.messages.Answer(MbAnswer::Yes);
    assignment.ChooseFunction(1, 6);
    EXPECT_EQ(assignment.Selection(1), 1);
    // On other types the second function moves like any other.
    AssignmentFixture other(2);
    CRemoteAssignment four = other.Make(RemoteDialog::FourButton, 0);
    four.Open();
    four.FactoryReset();
    other.unit.messages.Answer(MbAnswer::Yes);
    four.ChooseFunction(3, 6);  // headlights: Aux Output B -> AutoStart
    EXPECT_EQ(four.Selection(3), 6);
}

TEST(RemoteAssignment, ProgrammingWritesTheThirteenWordsAndCommits) {
    AssignmentFixture f(2);
    uint16_t* image = f.unit.eeprom->GetWordPtr(0, false);
    // The four hex digits are banks 3, 2, 1 and 0, so bank 1 starts at code 0 and the others at 5.
    // The unit holds different words at this point, so the 5s it ends up with must come from the
    // image.
    for (int c = 0; c < 13; ++c)
        image[127 - c] = 0x5505;  // banks 0, 2, 3 to keep
    CRemoteAssignment assignment = f.Make(RemoteDialog::ThreeButton, 1);
    assignment.Open();
    assignment.FactoryReset();  // 0 3 2 4 5 7 on list B: codes 2 8 6 4 10 12
    ASSERT_TRUE(assignment.Program());
    const std::vector<int> expected = {     // channel: code on bank 1
                                       2,   // 0 arm: lock/unlock
                                       2,   // 1 unclaimed
                                       6,   // 2 silent arm: lock/unlock & *
                                       8,   // 3 aux A: trunk
                                       4,   // 4 remote start: *
                                       10,  // 5 glidera: lock/unlock & trunk
                                       2,   // 6
                                       12,  // 7 aux C: trunk & *
                                       2,  2, 2, 2, 2};
    for (int c = 0; c < 13; ++c) {
        SCOPED_TRACE(c);
        // Or-ing is enough because bank 1 is 0 in 0x5505. Channel 3 with code 8 gives 0x5505 |
        // 0x80 = 0x5585.
        EXPECT_EQ(f.unit.unit.words[static_cast<size_t>(127 - c)],
                  static_cast<uint16_t>(0x5505 | (expected[static_cast<size_t>(c)] << 4)));
    }
    // Words 115 to 127 lie on the four-word pages 28 to 31; one commit covers them all.
    EXPECT_EQ(f.unit.unit.commits, 1);
    EXPECT_EQ(f.unit.Image(), f.unit.unit.words);
}

TEST(RemoteAssignment, AFailedWriteIsNotProgrammed) {
    // Two ways to fail: the unit refuses a page, or it takes the pages and refuses the commit.
    // Both must end the same way for the user.
    for (bool failCommit : {false, true}) {
        AssignmentFixture f(2);
        CRemoteAssignment assignment = f.Make(RemoteDialog::FiveButton, 0);
        assignment.Open();
        f.unit.messages.Answer(MbAnswer::Yes);
        assignment.ChooseFunction(1, 5);
        f.unit.unit.failWrites = !failCommit;
        f.unit.unit.failCommit = failCommit;
        // Drops anything shown so far, so that Texts below lists only the messages from Done.
        f.unit.messages.TakeShown();
        f.unit.messages.Answer(MbAnswer::Yes);  // save changes
        // False means the dialog has to stay open, with the user's changes still in it.
        EXPECT_FALSE(assignment.Done());
        EXPECT_EQ(f.unit.messages.Texts(),
                  (std::vector<std::string>{CRemoteAssignment::kSaveChanges,
                                            CRemoteAssignment::kNotProgrammed}));
        // Still modified, otherwise the second Done would close without asking or programming.
        EXPECT_TRUE(assignment.Modified());
        // With the cable back, Done programs and closes.
        f.unit.unit.failWrites = f.unit.unit.failCommit = false;
        f.unit.messages.Answer(MbAnswer::Yes);
        EXPECT_TRUE(assignment.Done());
        // Row 1 has code 1 in this dialog, and index 5 is channel 5 on type 2, so bank 0 of word
        // 122 must hold 1.
        EXPECT_EQ(f.unit.unit.words[127 - 5] & 0xF, 1);  // Glidera on "no push; button 2"
    }
}

TEST(RemoteAssignment, DoneAsksOnlyAfterChanges) {
    AssignmentFixture f(2);
    CRemoteAssignment untouched = f.Make(RemoteDialog::FourButton, 0);
    untouched.Open();
    // No answer is scripted, because an unchanged dialog must close without a question.
    EXPECT_TRUE(untouched.Done());
    EXPECT_TRUE(f.unit.messages.TakeShown().empty());

    CRemoteAssignment changed = f.Make(RemoteDialog::FourButton, 0);
    changed.Open();
    changed.FactoryReset();
    f.unit.messages.Answer(MbAnswer::No);
    // "No" discards the changes and still lets the dialog close, unlike a failed write.
    EXPECT_TRUE(changed.Done());
    const std::vector<ScriptedMessages::Shown> shown = f.unit.messages.TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Save Changes");
    EXPECT_EQ(f.unit.unit.pagesWritten, 0);
}

TEST(RemoteAssignment, AfterLearningTheFactoryAssignmentIsProgrammedAtOnce) {
    AssignmentFixture f(5);
    CRemoteAssignment assignment = f.Make(RemoteDialog::FiveButton, 3);
    // Has to come before Open, which is where the factory assignment is programmed.
    assignment.SetOpenedAfterLearning(true);
    EXPECT_TRUE(assignment.Open());
    EXPECT_EQ(assignment.Selections(), f.set.defaults.fiveButton);
    // The commit comes from Open alone; the test calls neither Program nor Done.
    EXPECT_EQ(f.unit.unit.commits, 1);
    // Arm code 0 on bank 3: channel 0 answers to "no push; button 1".
    EXPECT_EQ(f.unit.unit.words[127] >> 12, 0);
    // What the rows show is already in the unit, so closing has nothing left to save.
    EXPECT_FALSE(assignment.Modified());
}

TEST(RemoteAssignment, OfflineDemonstrationShowsFactoryDefaultsAndWritesNothing) {
    AssignmentFixture f(2);
    const std::vector<uint16_t> before = f.unit.Image();
    CRemoteAssignment assignment = f.Make(RemoteDialog::FourButton, 0, true);
    EXPECT_TRUE(assignment.Open());
    // The rows come from the factory table and not from the image, which has arm on code 2 and the
    // other channels on code 0.
    EXPECT_EQ(assignment.Selections(), f.set.defaults.fourButton);
    f.unit.messages.Answer(MbAnswer::Yes);
    assignment.ChooseFunction(1, 4);
    f.unit.messages.Answer(MbAnswer::Yes);
    EXPECT_TRUE(assignment.Done());
    EXPECT_EQ(f.unit.Image(), before);
    // Stricter than counting written pages: not even a page address or a query may be sent.
    EXPECT_TRUE(f.unit.unit.requests.empty());
}

TEST(RemoteAssignment, SystemsWithoutAListHaveNothingToAssign) {
    UnitFixture unit(9);
    RemoteAssignmentSetup setup;
    setup.dialog = RemoteDialog::ThreeButton;
    // Empty tables that the dialog points to, declared before it so that they outlive it.
    std::vector<CChannelFunction> none;
    CRemoteDefaultTables noDefaults;
    setup.list = &none;
    setup.defaults = &noDefaults;
    setup.eeprom = unit.eeprom.get();
    setup.systemType = 9;
    setup.messages = &unit.messages;
    CRemoteAssignment assignment(setup);
    assignment.SetBank(0);
    // The flag would normally make Open program the unit, so this also checks that an empty list
    // holds that back.
    assignment.SetOpenedAfterLearning(true);
    EXPECT_TRUE(assignment.Open());
    EXPECT_FALSE(assignment.CanAssign());
    assignment.ChooseFunction(0, 0);
    assignment.FactoryReset();
    // Having nothing to program counts as success, so such a system never gets an error message.
    EXPECT_TRUE(assignment.Program());
    EXPECT_TRUE(unit.unit.requests.empty());
}

TEST(RemoteAssignment, BanksBeyondTheFourRemotesAreNeverWritten) {
    AssignmentFixture f(2);
    // A word has room for four 4-bit codes, banks 0 to 3, so bank 5 has no place in it. The
    // after-learning flag is set to tempt Open into writing.
    CRemoteAssignment assignment = f.Make(RemoteDialog::FourButton, 5);
    assignment.SetOpenedAfterLearning(true);
    EXPECT_TRUE(assignment.Open());
    EXPECT_FALSE(assignment.CanAssign());
    EXPECT_TRUE(f.unit.unit.requests.empty());
}

TEST(RemoteAssignment, UserDefaultsRoundTrip) {
    AssignmentFixture f(2);
    CRemoteAssignment assignment = f.Make(RemoteDialog::FourButton, 0);
    assignment.Open();
    assignment.FactoryReset();
    f.unit.messages.Answer(MbAnswer::Yes);
    assignment.ChooseFunction(1, f.Index("Remote Valet"));
    ASSERT_TRUE(assignment.SaveUserDefaults());
    const std::string path = f.folder.Path() + "/user/Remote Defaults/4-BtnDefaults.def";
    // Ten rows at four bytes each; the six rows of the 3-button dialog give 24 bytes below.
    EXPECT_EQ(std::filesystem::file_size(path), 40u);

    // Saved from bank 0 and loaded on bank 2: the file describes the rows of a remote kind, not
    // one bank.
    CRemoteAssignment other = f.Make(RemoteDialog::FourButton, 2);
    other.Open();
    other.LoadUserDefaults();
    EXPECT_EQ(other.Selections(), assignment.Selections());
    // Loading only fills the rows; the unit gets them when the dialog is programmed.
    EXPECT_TRUE(other.Modified());

    // A 3-button dialog writes exactly 24 bytes.
    CRemoteAssignment three = f.Make(RemoteDialog::ThreeButton, 0);
    three.Open();
    ASSERT_TRUE(three.SaveUserDefaults());
    EXPECT_EQ(
        std::filesystem::file_size(f.folder.Path() + "/user/Remote Defaults/3-BtnDefaults.def"),
        24u);
}

TEST(RemoteAssignment, UserResetWithoutAFileSaysWhyAndChangesNoRow) {
    AssignmentFixture f(2);
    CRemoteAssignment assignment = f.Make(RemoteDialog::FourButton, 0);
    assignment.Open();
    const std::vector<int> before = assignment.Selections();
    f.unit.messages.TakeShown();
    assignment.LoadUserDefaults();
    EXPECT_EQ(f.unit.messages.Texts(), std::vector<std::string>{"The file could not be located."});
    // A missing file leaves the rows as they were, yet the dialog still counts as modified
    // afterwards.
    EXPECT_EQ(assignment.Selections(), before);
    EXPECT_TRUE(assignment.Modified());
}

TEST(RemoteAssignment, UserResetTakesTheArmCodeFromTheFile) {
    AssignmentFixture f(2);
    // Shipped with the program: 3-button rows with arm on "trunk" (code 8), remote start on
    // "lock/unlock" (code 2).
    std::filesystem::create_directories(f.folder.Path() + "/shipped/Remote Defaults");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded. No user file exists, so the shipped one is used.
    std::ofstream(f.folder.Path() + "/shipped/Remote Defaults/3-BtnDefaults.def", std::ios::binary)
        << EncodeUserDefaults({4, 0, -1, 11, 11, 11});
    CRemoteAssignment assignment = f.Make(RemoteDialog::ThreeButton, 0);
    assignment.Open();
    assignment.LoadUserDefaults();
    // The stored -1 comes back as 11, the "Not Used" index of this twelve-record list.
    ASSERT_EQ(assignment.Selections(), (std::vector<int>{4, 0, 11, 11, 11, 11}));
    // Taken from row 1, where the file puts the arm function, and not from the top row with code
    // 2.
    EXPECT_EQ(assignment.ArmCode(), 8);
    ASSERT_TRUE(assignment.Program());
    // Code 2 runs remote start and nothing before it; unclaimed channels follow the arm code.
    const AssignmentEntries entries = EntriesFromImage(f.unit.unit.words.data());
    // Channel 0 had code 2 on this bank before. Had it kept that code, it would be found here
    // instead of channel 4.
    EXPECT_EQ(ChannelForCode(entries, 0, 2), 4);
    // Unclaimed channels such as 1 also carry code 8 now; channel 0 is the result because the
    // lowest channel wins.
    EXPECT_EQ(ChannelForCode(entries, 0, 8), 0);
}

// Every screen on every ECU type it serves: an image programmed back without a change reaches
// the unit unchanged, and a change to one control changes only the bits of its own field.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "InstallerScreens.h"
#include "KestavSettings.h"
#include "UnitFixture.h"
#include "UserScreens.h"

namespace orvel {
namespace {

using testing::UnitFixture;

using ScreenFactory =
    std::function<std::unique_ptr<CProgrammingScreenCore>(const ProgrammingContext&)>;

// Returns a callable that builds a new T from the context each time it is called. The pointer to T
// converts to the base screen pointer, so screens of different classes fit in one ScreenFactory
// type.
template <class T>
ScreenFactory Make() {
    return [](const ProgrammingContext& c) { return std::make_unique<T>(c); };
}

struct ScreenCase {
    std::string name;
    ScreenFactory make;
    int ecuType;
};

// Test listings show the case by its name rather than as raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds one case for each pairing of a screen with an ECU type, and every test in the suite runs
// once for each of them. The type number is appended to the screen name, so OstraInstaller on type
// 2 becomes "OstraInstaller2". GoogleTest needs these names to be unique and made of letters,
// digits and underscores, so a type must not be repeated within one list.
std::vector<ScreenCase> AllScreens() {
    std::vector<ScreenCase> cases;
    auto add = [&](const char* name, ScreenFactory make, std::initializer_list<int> types) {
        for (int type : types)
            cases.push_back({std::string(name) + std::to_string(type), make, type});
    };
    add("Installer", Make<CInstallerProgCore>(), {1});
    add("OstraInstaller", Make<COstraInstallerProgCore>(), {2, 5, 6});
    add("PellinInstaller", Make<CPellinInstallerProgCore>(), {17, 18, 19, 21, 22, 23, 24, 25});
    add("TesselInstaller", Make<CTesselInstallerProgCore>(), {3, 4, 7, 8, 9, 20});
    add("OstraUser", Make<COstraUserProgCore>(), {2, 5, 17, 18, 19, 21, 22, 23, 24, 25});
    add("Brennet", Make<CBrennetProgCore>(), {6});
    add("TesselUser", Make<CTesselUserProgCore>(), {3, 4, 7, 8, 9, 20});
    add("VarroUser", Make<CVarroUserProgCore>(), {1});
    add("Kestav", Make<CKestavSettingsCore>(), {118});
    return cases;
}

// Holds one simulated unit per test. The screens opened in a test all work on that same unit and
// EEPROM image, so what one screen programs is what the next one loads.
class ScreenRoundTripTest : public ::testing::TestWithParam<ScreenCase> {
protected:
    ScreenRoundTripTest() : fixture(GetParam().ecuType) {}

    // Builds a new screen for the case and enters it before handing it over. The context holds
    // plain pointers into the fixture, so the screen must not outlive the test object.
    std::unique_ptr<CProgrammingScreenCore> Open(int unitVersion = 4) {
        ProgrammingContext context;
        context.eeprom = fixture.eeprom.get();
        context.link = &fixture.unit;
        context.ecuType = GetParam().ecuType;
        context.unitVersion = unitVersion;
        auto screen = GetParam().make(context);
        screen->Enter();
        return screen;
    }

    // A random image that the screen has programmed once, so that every field holds a value
    // the screen shows as it is (the factory images are of that kind).
    void UseSettledImage(unsigned seed) {
        // Random bits can hold values a screen would store differently, and those would look like
        // unwanted changes later. Programming once removes them, and clearing the requests keeps
        // this first pass out of the counts a test makes afterwards.
        fixture.SetImage(testing::RandomImage(seed));
        ASSERT_TRUE(Open()->ProgramUnit());
        fixture.unit.requests.clear();
    }

    UnitFixture fixture;
};

TEST_P(ScreenRoundTripTest, ProgrammingWithoutAChangeWritesTheSameWords) {
    for (unsigned seed : {1u, 2u, 3u}) {
        UseSettledImage(seed);
        // A copy is needed here, because programming writes to the unit's own words.
        const std::vector<uint16_t> before = fixture.unit.words;
        const int pagesBefore = fixture.unit.pagesWritten;
        auto screen = Open();
        ASSERT_TRUE(screen->ProgramUnit());
        EXPECT_EQ(fixture.unit.words, before) << "seed " << seed;
        EXPECT_EQ(fixture.Image(), before) << "seed " << seed;
        // Equal words alone would also result if nothing had been sent, so the page count has to
        // grow as well.
        EXPECT_GT(fixture.unit.pagesWritten, pagesBefore);
        EXPECT_EQ(fixture.unit.Count(NODE_CONTROL_UNIT, OP_SET, 0x11), 1);
    }
}

// The bits a row may change: its own field, a second flag, and the flags of the check pairs
// that follow it.
std::vector<std::pair<int, uint16_t>> AllowedBits(const std::vector<BindingRow>& rows,
                                                  const BindingRow& row,
                                                  const CLayoutRecord& layout) {
    std::vector<std::pair<int, uint16_t>> allowed;
    auto add = [&](const FieldRef& ref) {
        const FieldSpec s = ref.Resolve(layout);
        // Joins the field's mask with its a, b and c bits, since a field may be described by
        // either. For example, mask 0 with a = 0x10, b = 0x20 and c = 0 allows 0x30.
        allowed.push_back({s.word, static_cast<uint16_t>(s.mask | s.a | s.b | s.c)});
    };
    add(row.field);
    if (row.field2.IsSet())
        add(row.field2);
    // Changing a choice can also alter the flags of the check pairs that name it as their
    // control3, so their bits are allowed too.
    for (const BindingRow& other : rows) {
        if (other.kind == Kind::CheckPair && other.control3 == row.control)
            add(other.field);
    }
    return allowed;
}

// Gives the values to try for a row. They differ from one another, apart from a narrow integer
// range, so at least one should differ from what the settled image holds. An integer from 5 to 60
// is tried at 5, 60 and 32, as the halving drops the remainder. Radio rows leave the first switch,
// and their code then decides how many choices there are.
std::vector<int> ValuesOf(const BindingRow& row) {
    switch (row.kind) {
        case Kind::Integer:
            return {row.low, row.high, (row.low + row.high) / 2};
        case Kind::Slider:
            return {0, 75, 150};
        case Kind::Shown:
            return {};
        case Kind::Check:
        case Kind::OptionPair:
        case Kind::CheckPair:
            return {0, 1};
        case Kind::Radio:
            break;
    }
    switch (row.code) {
        case Code::Q:
            return {0, 1, 2, 3};
        case Code::F:
        case Code::N:
            return {0, 1};
        default:
            return {0, 1, 2};
    }
}

// Sets a control's value the way the view does: store it, then tell the screen.
void Change(CProgrammingScreenCore& screen, const BindingRow& row, int control, int value) {
    screen.Model().SetValue(control, value);
    // OnEdited and Choice receive no value, only the control number, so the model must already
    // hold the new value when they are called.
    switch (row.kind) {
        case Kind::Integer:
            screen.OnEdited(control);
            break;
        case Kind::Slider:
            screen.OnSlider(control, value);
            break;
        default:
            screen.Choice(control, 0);
            break;
    }
}

// Tries each applicable row with each of its values on a fresh copy of the settled image. It
// programs the unit, checks every word for bits outside the allowed set, then opens another screen
// to see that the value loads again.
TEST_P(ScreenRoundTripTest, EachControlChangesOnlyItsOwnField) {
    UseSettledImage(7);
    const std::vector<uint16_t> settled = fixture.unit.words;
    auto probe = Open();
    const std::vector<BindingRow>& rows = probe->Rows();
    const CLayoutRecord& layout = fixture.eeprom->Layout();
    for (const BindingRow& row : rows) {
        // Shown rows have no values to try, so they would fail the check at the end of the loop
        // that something changed.
        if (!RowApplies(row, probe->Binding()) || row.kind == Kind::Shown)
            continue;
        auto allowed = AllowedBits(rows, row, layout);
        if (row.kind == Kind::CheckPair) {
            // A check pair is tried with the choice that shows each of its checks.
            for (const BindingRow& other : rows) {
                if (other.control == row.control3 && RowApplies(other, probe->Binding())) {
                    // The trial below sets the choice itself before the check, so the choice's own
                    // bits may change as well.
                    const FieldSpec s = other.field.Resolve(layout);
                    allowed.push_back({s.word, static_cast<uint16_t>(s.mask | s.a | s.b)});
                }
            }
        }
        bool changedAnything = false;
        for (int value : ValuesOf(row)) {
            for (int control : {row.control, row.control2}) {
                // The second control of a check pair is a value of its own; of a slider it is
                // the slider's text.
                if (control == 0 || (control == row.control2 && row.kind != Kind::CheckPair))
                    continue;
                // Without this reset, the changes of earlier trials would add up and show as stray
                // bits.
                fixture.SetImage(settled);
                auto screen = Open();
                if (row.kind == Kind::CheckPair) {
                    // Choice 0 goes with the first check of the pair and choice 1 with the second.
                    screen->Model().SetValue(row.control3, control == row.control ? 0 : 1);
                    screen->Choice(row.control3, 0);
                }
                Change(*screen, row, control, value);
                ASSERT_TRUE(screen->ProgramUnit());
                for (int word = 0; word < 128; ++word) {
                    // XOR leaves the bits that differ, and the loop then clears the allowed ones.
                    // If 0x0012 became 0x0032, diff is 0x0020, and an allowed mask of 0x0030
                    // brings it to 0. Several entries may name the same word, so the loop goes
                    // through all of them.
                    uint16_t diff = fixture.unit.words[word] ^ settled[word];
                    for (const auto& [w, mask] : allowed) {
                        if (w == word)
                            diff = static_cast<uint16_t>(diff & ~mask);
                    }
                    EXPECT_EQ(diff, 0)
                        << "control " << control << " value " << value << " word " << word;
                    // Compares the whole words again, because diff has lost the allowed bits by
                    // now.
                    if (fixture.unit.words[word] != settled[word])
                        changedAnything = true;
                }
                // What was programmed loads again as it was set.
                auto reloaded = Open();
                // The comparison is with the screen's model and not with the value tried, so a
                // screen may adjust a value as long as the adjusted one is kept.
                EXPECT_EQ(reloaded->Model().Value(control), screen->Model().Value(control))
                    << "control " << control << " value " << value;
            }
        }
        // A row that is never written would pass all the checks above, and this one catches it.
        EXPECT_TRUE(changedAnything) << "control " << row.control << " never reached the unit";
    }
}

// Checks on two unit versions that a control the user can see has a row that applies, so that it
// is not shown without a field behind it.
TEST_P(ScreenRoundTripTest, VisibleBoundControlsAreLoadedAndProgrammed) {
    UseSettledImage(11);
    for (int version : {0, 4}) {
        auto screen = Open(version);
        for (const BindingRow& row : screen->Rows()) {
            if (screen->Model().IsHidden(row.control))
                continue;
            bool anyApplies = false;
            // One control may have several rows for different conditions, and it is enough that
            // one of them applies.
            for (const BindingRow& other : screen->Rows()) {
                if (other.control == row.control && RowApplies(other, screen->Binding()))
                    anyApplies = true;
            }
            EXPECT_TRUE(anyApplies)
                << "control " << row.control << " shown on version " << version << " but not bound";
        }
    }
}

// Turns on one failure at a time, so each must be reported by itself. The last call shows that
// programming succeeds again once both are off.
TEST_P(ScreenRoundTripTest, AFailedWriteOrCommitIsReported) {
    UseSettledImage(5);
    fixture.unit.failWrites = true;
    EXPECT_FALSE(Open()->ProgramUnit());
    fixture.unit.failWrites = false;
    fixture.unit.failCommit = true;
    EXPECT_FALSE(Open()->ProgramUnit());
    fixture.unit.failCommit = false;
    EXPECT_TRUE(Open()->ProgramUnit());
}

// The case name becomes the last part of the test name, as in
// AllScreens/ScreenRoundTripTest.EachControlChangesOnlyItsOwnField/OstraUser5, which can be used
// to filter for one screen and type.
INSTANTIATE_TEST_SUITE_P(AllScreens, ScreenRoundTripTest, ::testing::ValuesIn(AllScreens()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvel

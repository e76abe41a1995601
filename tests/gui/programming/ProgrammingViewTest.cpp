// The programming screens as the installer sees them: every control the screens name is on
// their forms, clicks reach the unit, failures are told, the valet-code prompt and the starter
// settings dialog program what was entered. The screenshots slot writes the starter settings
// dialog's picture (the screens' pictures are made in the program, by the guide's test).

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <functional>
#include <set>

#include "FactoryImage.h"
#include "GuiTesting.h"
#include "ProgrammingViews.h"
#include "StarterSettingsDialog.h"
#include "SystemTable.h"
#include "UnitFixture.h"
#include "UserScreens.h"

using namespace orvel;
using orvel::testing::ClickControl;
using orvel::testing::ModalDriver;
using orvel::testing::PictureFolder;
using orvel::testing::RadioOf;
using orvel::testing::SaveDialogPicture;
using orvel::testing::TypeCodes;
using orvel::testing::UnitFixture;

namespace {

using ViewFactory =
    std::function<CProgrammingFormView*(const ScreenContext&, const ProgrammingContext&)>;

// Wraps the constructor of one view class in a common signature, so that screens of different
// classes can stand in one table. The pointer returned is owned by the caller.
template <class View>
ViewFactory Make() {
    return [](const ScreenContext& s, const ProgrammingContext& p) { return new View(s, p); };
}

// One row of the table below: the name that a failure message prints, the way to build the screen,
// and the unit types it is opened on.
struct ScreenKind {
    const char* name;
    ViewFactory make;
    std::vector<int> types;
};

// Built on first use and kept for the whole run. Each of the types 1 to 9 and 17 to 25 stands in
// one installer row and in one user row, so a new unit type needs an entry in both.
const std::vector<ScreenKind>& Screens() {
    static const std::vector<ScreenKind> screens = {
        {"installer-varro", Make<CInstallerProgView>(), {1}},
        {"installer-ostra", Make<COstraInstallerProgView>(), {2, 5, 6}},
        {"installer-pellin", Make<CPellinInstallerProgView>(), {17, 18, 19, 21, 22, 23, 24, 25}},
        {"installer-tessel", Make<CTesselInstallerProgView>(), {3, 4, 7, 8, 9, 20}},
        {"user-ostra", Make<COstraUserProgView>(), {2, 5, 17, 18, 19, 21, 22, 23, 24, 25}},
        {"user-brennet", Make<CBrennetProgView>(), {6}},
        {"user-tessel", Make<CTesselUserProgView>(), {3, 4, 7, 8, 9, 20}},
        {"user-varro", Make<CVarroUserProgView>(), {1}},
    };
    return screens;
}

// The Brennet form is the smaller one: the Ostra rows and rules without a control there.
const std::set<int> kNotOnBrennetForm = {1003, 1004, 1007, 1008, 1009, 1015, 1020, 1026, 1298,
                                         4003, 4004, 4005, 4007, 4008, 1001, 1249, 1948};

// Looks for a widget of that id first. A radio group has no widget of its own, only buttons
// carrying the group's id in the "radioGroup" property, so those are searched next. A widget
// without the property reads as 0 there, so the id passed must not be 0.
bool HasControl(QWidget* form, int id) {
    if (FindOptionalControl<QWidget>(form, id))
        return true;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (widget->property("radioGroup").toInt() == id)
            return true;
    }
    return false;
}

}  // namespace

class ProgrammingViewTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;
    // Owns the image and the unit that a ProgrammingContext points into with raw pointers. The
    // next call of Unit() replaces it, so a view opened on the earlier unit has to be gone by
    // then.
    std::unique_ptr<UnitFixture> fixture;
    ScreenContext screen;

    // A unit of the type with the factory image of one of its systems (zeros for type 6 and
    // other types without a system of their own use the first system of the type).
    ProgrammingContext Unit(int ecuType, const std::vector<uint16_t>& image = {}) {
        fixture = std::make_unique<UnitFixture>(ecuType);
        // An empty image stands for "not given", and the factory image of the type is used. A test
        // that needs certain words passes a changed copy instead.
        fixture->SetImage(image.empty() ? FactoryImageOfType(ecuType) : image);
        ProgrammingContext context;
        context.eeprom = fixture->eeprom.get();
        context.link = &fixture->unit;
        context.ecuType = ecuType;
        context.unitVersion = 4;
        return context;
    }
    // Takes the first table entry of the type and hands its index to the image builder along with
    // it. A type without an entry gets 128 zero words, so tests can index words such as 57 or 62
    // on that image as well.
    static std::vector<uint16_t> FactoryImageOfType(int ecuType) {
        const auto& entries = SystemTable().Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].ecuType == ecuType)
                return sim::BuildFactoryImage(entries[i], i);
        }
        return std::vector<uint16_t>(128, 0);
    }
    // Builds the view on the context and calls OnInitialUpdate by hand, since no frame does it
    // here. The result is null if the window is not exposed within the wait. Checks with
    // isVisible() also depend on this, because a child of a hidden window never counts as visible.
    template <class View>
    std::unique_ptr<View> Open(const ProgrammingContext& context) {
        auto view = std::make_unique<View>(screen, context);
        view->OnInitialUpdate();
        // Shown, so that clicks land on laid-out controls.
        view->resize(1100, 700);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

private slots:
    // Runs before each test slot. Emptying the recorded messages matters because the slots compare
    // the complete list of texts, and one left over from the slot before would fail the next. The
    // context starts afresh with nothing set but the messages.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
        screen = ScreenContext{};
        screen.messages = &messages;
    }
    // The recorder is a member of the test object, so the global pointer to it is taken back after
    // each slot.
    void cleanup() { SetMessages(nullptr); }

    // Collects the ids a screen refers to from two places, its binding rows and the looks of its
    // model, and requires a widget or a radio group for each. The set keeps an id named in both
    // places from being checked twice. The views are never shown, as only the existence of the
    // controls matters.
    void formsHoldEveryControlTheScreensName() {
        for (const ScreenKind& kind : Screens()) {
            for (int type : kind.types) {
                // The view lives for one pass of the loop, so it is destroyed before the next
                // Unit() call replaces the unit it works on.
                std::unique_ptr<CProgrammingFormView> view(kind.make(screen, Unit(type)));
                view->OnInitialUpdate();
                QWidget* form = view->Form();
                QVERIFY(form != nullptr);
                std::set<int> named;
                // A row may name a second control; 0 means that it has none and must not be looked
                // up.
                for (const BindingRow& row : view->Core().Rows()) {
                    named.insert(row.control);
                    if (row.control2 != 0)
                        named.insert(row.control2);
                }
                for (const auto& [id, look] : view->Core().Model().Looks())
                    named.insert(id);
                for (int id : named) {
                    if (type == 6 && kNotOnBrennetForm.count(id))
                        continue;
                    QVERIFY2(HasControl(form, id),
                             qPrintable(QString("%1 type %2: control %3 missing")
                                            .arg(kind.name)
                                            .arg(type)
                                            .arg(id)));
                }
                // These buttons are asked for on every screen, whatever its rows name. 1573 is the
                // one the other tests press to program the unit.
                for (int id : {1573, 1418, 1572})
                    QVERIFY(FindOptionalControl<QWidget>(form, id));
                // Opening a screen on a readable unit must not bring up a message box.
                QCOMPARE(messages.Texts(), std::vector<std::string>{});
            }
        }
    }

    // Picks the button that is not chosen yet, so the click is a real change: with 0x0010 set in
    // word 55 that is button 1, which clears the bit, otherwise button 0, which sets it. The edit
    // alone marks the screen unsaved; the unit gets it only with 1573.
    void clickedRadioIsProgrammed() {
        auto view = Open<COstraInstallerProgView>(Unit(2));
        QVERIFY(view->m_bSaved);
        const uint16_t before = fixture->unit.words[55];
        // InstOption3 (word 55, 0x0010) is an inverted flag: button 1 clears it.
        QRadioButton* target = RadioOf(view->Form(), 1059, (before & 0x0010) ? 1 : 0);
        QVERIFY(target != nullptr);
        QTest::mouseClick(target, Qt::LeftButton);
        QVERIFY(target->isChecked());
        QVERIFY(!view->m_bSaved);
        ClickControl(view->Form(), 1573);
        QVERIFY(view->m_bSaved);
        // The whole word is compared, so the other fifteen bits have to come through unchanged
        // too.
        QCOMPARE(fixture->unit.words[55], uint16_t(before ^ 0x0010));
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void failedProgrammingIsToldAndLeavesTheScreenUnsaved() {
        auto view = Open<CInstallerProgView>(Unit(1));
        QTest::mouseClick(RadioOf(view->Form(), 1065, 1), Qt::LeftButton);
        // Set only after the edit, so that it is the programming that fails. The screen must then
        // stay unsaved, and the one message must be exactly this text, with nothing added.
        fixture->unit.failCommit = true;
        ClickControl(view->Form(), 1573);
        QVERIFY(!view->m_bSaved);
        QCOMPARE(messages.Texts(), std::vector<std::string>{COrvelUserView::kNotProgrammed});
    }

    // Covers the two ways to change one value, typing and the spin buttons, which have different
    // limits: 45 is accepted when typed although the spin's range ends at 30.
    void entriesAndSpinsStayInRange() {
        auto view = Open<COstraInstallerProgView>(Unit(5));
        auto* entry = FindControl<QLineEdit>(view->Form(), 1970);
        // The crank time is open only with the engine type chosen.
        QTest::mouseClick(RadioOf(view->Form(), 1082, 0), Qt::LeftButton);
        QVERIFY(!entry->isEnabled());
        QTest::mouseClick(RadioOf(view->Form(), 1082, 1), Qt::LeftButton);
        QVERIFY(entry->isEnabled());
        entry->setText("45");
        // setText() does not emit editingFinished, which a user's Enter or loss of focus would, so
        // the signal is raised by hand. Without it the model would not take the typed value.
        QMetaObject::invokeMethod(entry, "editingFinished");
        QCOMPARE(view->Core().Model().Value(1970), 45);
        QVERIFY(!view->m_bSaved);
        entry->setText("61");
        // 61 is refused when the entry is finished, and the field goes back to 45, the last value
        // accepted.
        QMetaObject::invokeMethod(entry, "editingFinished");
        QCOMPARE(entry->text(), QString("45"));
        // The spin only moves within its range 5..30: from 45 down, never up.
        auto* up = view->Form()->findChild<QAbstractButton*>("c1334_up");
        auto* down = view->Form()->findChild<QAbstractButton*>("c1334_down");
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(entry->text(), QString("45"));
        // One step down from above the range gives 44; the value is not pulled to 30 at once.
        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(entry->text(), QString("44"));
        ClickControl(view->Form(), 1573);
        // The value is kept in the high byte of word 57, so the low byte is shifted out before
        // comparing.
        QCOMPARE(fixture->unit.words[57] >> 8, 44);
    }

    // Group 1073 decides which check box is on show: choice 0 shows 4009 and hides 4012, choice 1
    // does the reverse, and choice 2 hides 4012 again.
    void pellinChecksFollowTheirChoice() {
        auto view = Open<CPellinInstallerProgView>(Unit(17));
        QTest::mouseClick(RadioOf(view->Form(), 1073, 0), Qt::LeftButton);
        QVERIFY(FindControl<QCheckBox>(view->Form(), 4009)->isVisible());
        QVERIFY(!FindControl<QCheckBox>(view->Form(), 4012)->isVisible());
        QTest::mouseClick(RadioOf(view->Form(), 1073, 1), Qt::LeftButton);
        QVERIFY(!FindControl<QCheckBox>(view->Form(), 4009)->isVisible());
        QVERIFY(FindControl<QCheckBox>(view->Form(), 4012)->isVisible());
        QTest::mouseClick(RadioOf(view->Form(), 1073, 2), Qt::LeftButton);
        QVERIFY(!FindControl<QCheckBox>(view->Form(), 4012)->isVisible());
        // The screen's own hidden rows take their labels with them.
        QVERIFY(!FindControl<QWidget>(view->Form(), 1970)->isVisible());
        // Labels are separate widgets tied to their control by the "labelFor" property. Hiding the
        // control alone would leave its caption standing on the form.
        for (QLabel* label : view->Form()->findChildren<QLabel*>()) {
            if (label->property("labelFor").toInt() == 1970)
                QVERIFY(!label->isVisible());
        }
    }

    void valetCodePromptReachesTheUnit() {
        auto view = Open<COstraUserProgView>(Unit(2));
        ModalDriver driver;
        // The prompt is modal and runs inside the click below, so the typing has to be queued
        // before it.
        driver.Then(TypeCodes("12", "12"));
        ClickControl(view->Form(), 1249);
        QVERIFY(driver.Done());
        // A short code is padded on the left to four characters. In the unit, "12" becomes 0x12 in
        // the high byte of word 58, and the low byte of word 59 reads 0x00.
        QCOMPARE(view->m_sValetCode, QString("  12"));
        QVERIFY(!view->m_bSaved);
        ClickControl(view->Form(), 1573);
        QVERIFY(view->m_bSaved);
        QCOMPARE(fixture->unit.words[58] >> 8, 0x12);
        QCOMPARE(fixture->unit.words[59] & 0xFF, 0x00);
    }

    // With nothing but the messages set in the context, these four buttons are disabled. 1249
    // stays enabled, because the valet-code prompt comes from the view itself.
    void ownerDialogsWithoutTheirScreenAreDisabled() {
        auto view = Open<CVarroUserProgView>(Unit(1));
        for (int id : {1001, 1129, 1006, 1028})
            QVERIFY(!FindControl<QWidget>(view->Form(), id)->isEnabled());
        QVERIFY(FindControl<QWidget>(view->Form(), 1249)->isEnabled());
    }

    // The dialog writes to the unit as soon as it is confirmed, without 1573 being pressed. An
    // edit is made on the screen first, to show that the dialog neither programs it nor marks it
    // as saved.
    void starterSettingsProgramAtOnce() {
        std::vector<uint16_t> image = FactoryImageOfType(5);
        image[1] = 1000;     // calibrated
        image[62] = 0x2989;  // temperature count 41 (0 degrees), voltage count 137
        // Both bits start clear, so the 0x0004 found after the dialog must have been written by
        // it.
        image[53] &= ~0x0006;
        auto view = Open<COstraUserProgView>(Unit(5, image));
        QTest::mouseClick(RadioOf(view->Form(), 1030, 1 - view->Core().Model().Value(1030)),
                          Qt::LeftButton);
        QVERIFY(!view->m_bSaved);
        QString shownVoltage;
        ModalDriver driver;
        // Runs while the dialog is open. The voltage text is read before the sliders move, so it
        // shows what the unit held, and it is compared only after the dialog has closed.
        driver.Then([&](QWidget* modal) {
            shownVoltage = modal->findChild<QLabel*>("voltageText")->text();
            modal->findChild<QSlider*>("voltageSlider")->setValue(20);
            modal->findChild<QSlider*>("temperatureSlider")->setValue(12);
            QTest::mouseClick(modal->findChild<QRadioButton*>("temperatureDisabled"),
                              Qt::LeftButton);
            ClickControl(modal, 1);
        });
        ClickControl(view->Form(), 1250);
        QVERIFY(driver.Done());
        QCOMPARE(shownVoltage, QString("9.9"));
        // The voltage slider adds to the old count, 137 + 20 = 157 (0x9D), and the temperature
        // count becomes 26 (0x1A), so the word goes from 0x2989 to 0x1A9D.
        QCOMPARE(fixture->unit.words[62], uint16_t((26 << 8) | (137 + 20)));
        QCOMPARE(fixture->unit.words[53] & 0x0006, 0x0004);
        // The pending edit on the screen stays pending.
        QVERIFY(!view->m_bSaved);
        QCOMPARE(fixture->unit.words[51], image[51]);

        // Cancel programs nothing.
        const std::vector<uint16_t> before = fixture->unit.words;
        ModalDriver again;  // the screen shows the same dialog again
        again.Then([](QWidget* modal) {
            modal->findChild<QSlider*>("voltageSlider")->setValue(40);
            ClickControl(modal, 2);
        });
        ClickControl(view->Form(), 1250);
        QVERIFY(again.Done());
        // All words are compared, since a cancelled dialog may not touch any of them.
        QCOMPARE(fixture->unit.words, before);
        // The screen's own copy has to survive the cancel as well: it stays at the 157 programmed
        // before, whatever the slider was moved to.
        QCOMPARE(static_cast<COstraUserProgCore&>(view->Core()).StarterSettings().voltageCount,
                 157);
    }

    // "Comfort closing" and "Keyless entry only" are one bit on these units and flip each
    // other; both say so, naming the other.
    void controlsOfOneBitSayTheyAreTheSame() {
        auto view = Open<CPellinInstallerProgView>(Unit(24));
        QVERIFY(view != nullptr);
        const QString comfort = "On this unit this setting is the same as \"Keyless entry only\", "
                                "the other way round: changing one changes the other.";
        const QString keyless = "On this unit this setting is the same as \"Comfort closing\", "
                                "the other way round: changing one changes the other.";
        for (int index : {0, 1}) {
            QCOMPARE(RadioOf(view->Form(), 1093, index)->toolTip(), comfort);
            QCOMPARE(RadioOf(view->Form(), 4047, index)->toolTip(), keyless);
        }
        // A control of a bit of its own says nothing of the kind.
        QCOMPARE(RadioOf(view->Form(), 1069, 0)->toolTip(), QString());
        // The flip itself is kept.
        QTest::mouseClick(RadioOf(view->Form(), 1093, 1 - view->Core().Model().Value(1093)),
                          Qt::LeftButton);
        // Whichever way the click went, the two groups end up opposite: 1093 going from 0 to 1
        // takes 4047 from 1 to 0. The next check makes sure the button on the form follows the
        // model.
        QCOMPARE(view->Core().Model().Value(4047), 1 - view->Core().Model().Value(1093));
        QCOMPARE(RadioOf(view->Form(), 4047, view->Core().Model().Value(4047))->isChecked(), true);
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_programming_test screenshots
    void screenshots() {
        if (PictureFolder().isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        // The remote starter settings dialog of a type-5 unit.
        std::vector<uint16_t> image = FactoryImageOfType(5);
        image[1] = 1000;
        auto view = Open<COstraUserProgView>(Unit(5, image));
        bool saved = false;
        ModalDriver driver;
        // The result is carried out of the handler and checked after the dialog has closed. A
        // QVERIFY in here would return from the handler only, before the click that closes the
        // dialog. That click is Cancel, so nothing is programmed.
        driver.Then([&saved](QWidget* modal) {
            saved = SaveDialogPicture(modal, "programming-starter-settings.png");
            ClickControl(modal, 2);
        });
        ClickControl(view->Form(), 1250);
        QVERIFY(driver.Done());
        QVERIFY(saved);
    }
};

ORVEL_GUI_TEST_MAIN(ProgrammingViewTest)
#include "ProgrammingViewTest.moc"

/*
 * Ties the voice module form to CVoxtelLogic. OnInitialUpdate finds and connects the controls,
 * opens the logic and shows its state; after that, user input goes to the logic, and Show redraws
 * the form after a level step or a programming attempt. Two flags guard this: m_bBound keeps Show
 * off an incomplete form, and m_bShowing keeps values set by Show from returning to the logic as
 * input.
 */
#include "VoxtelView.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include "EEPROMDoc.h"
#include "SerialDataDoc.h"

namespace orvel {

namespace {

constexpr int kTestButton = 1892;
// The test radio buttons have consecutive ids from here on, in the order of the test selection:
// selection 2 is control 1900.
constexpr int kFirstTestRadio = 1898;
constexpr int kInternalSlider = 1906;
constexpr int kExternalSlider = 1907;
constexpr int kSoundSlider = 1449;
constexpr int kLevelSpin = 1913;
constexpr int kMessageCaption = 1908;
constexpr int kSoundCaption = 1380;

// Gives null without an EEPROM document, and also when the document holds no voice image.
CBaseEEPROMClass* VoiceImageOf(const ScreenContext& context) {
    return context.eepromDoc ? context.eepromDoc->m_pVoiceEEPROM.get() : nullptr;
}

}  // namespace

CVoxtelView::CVoxtelView(const ScreenContext& context) : COrvelUserView(context, kFormId) {
    // The view owns the link it makes here and the logic gets a plain pointer to it. m_pOwnLink is
    // declared before m_pLogic, so the link is destroyed after the logic.
    if (context.linkDoc != nullptr)
        m_pOwnLink = std::make_unique<SerialDataDocLink>(*context.linkDoc);
    else
        m_pOwnLink = std::make_unique<OfflineUnitLink>();
    m_pLogic = std::make_unique<CVoxtelLogic>(VoiceImageOf(context), m_pOwnLink.get());
}

// m_pOwnLink stays empty here: the link belongs to the caller.
CVoxtelView::CVoxtelView(const ScreenContext& context, CBaseEEPROMClass* voice, UnitLink* link)
    : COrvelUserView(context, kFormId), m_pLogic(std::make_unique<CVoxtelLogic>(voice, link)) {}

void CVoxtelView::OnInitialUpdate() {
    COrvelUserView::OnInitialUpdate();
    m_bSaved = true;
    // Bind has to come before Show, which does nothing until the controls are bound.
    Bind();
    m_pLogic->Open();
    Show();
}

bool CVoxtelView::ProgramUnit() {
    const bool programmed = m_pLogic->Program();
    // The form is redrawn whether or not programming succeeded, so it shows the logic's state
    // after the attempt.
    Show();
    return programmed;
}

// Collects all controls first and connects them only if none is missing. It is meant to run once
// per view: a second run would add the messages again and connect each signal twice.
void CVoxtelView::Bind() {
    QWidget* form = Form();
    if (form == nullptr)
        return;
    for (int i = 0; i < kVoiceWordCount; ++i)
        m_apWords[i] = form->findChild<QLabel*>(QString("word%1").arg(i));
    m_pLevel = form->findChild<QLabel*>("levelText");
    m_pMessages = form->findChild<QListWidget*>("messageList");
    m_pInternal = Control<QSlider>(kInternalSlider);
    m_pExternal = Control<QSlider>(kExternalSlider);
    m_pSound = Control<QSlider>(kSoundSlider);
    m_pMessageCaption = Control<QWidget>(kMessageCaption);
    m_pSoundCaption = Control<QWidget>(kSoundCaption);
    auto* test = Control<QPushButton>(kTestButton);
    auto* spin = Control<QWidget>(kLevelSpin);
    // The arrows are found by names built from the spin control's id, here "c1913_up" and
    // "c1913_down".
    auto* up = spin ? spin->findChild<QToolButton*>(QString("c%1_up").arg(kLevelSpin)) : nullptr;
    auto* down =
        spin ? spin->findChild<QToolButton*>(QString("c%1_down").arg(kLevelSpin)) : nullptr;
    bool complete = m_pLevel && m_pMessages && m_pInternal && m_pExternal && m_pSound &&
                    m_pMessageCaption && m_pSoundCaption && test && up && down;
    for (int i = 0; i < kVoiceWordCount; ++i)
        complete = complete && m_apWords[i];
    for (int i = 0; i < CVoxtelLogic::kChoiceButtons; ++i) {
        m_apChoice[i] = form->findChild<QAbstractButton*>(QString("choice%1").arg(i));
        complete = complete && m_apChoice[i];
    }
    for (int i = 0; i < CVoxtelLogic::kTestButtons; ++i) {
        m_apTest[i] = Control<QAbstractButton>(kFirstTestRadio + i);
        complete = complete && m_apTest[i];
    }
    if (!complete)
        return;

    for (const char* message : CVoxtelLogic::kMessages)
        m_pMessages->addItem(QString::fromLatin1(message));
    m_pSound->setRange(0, CVoxtelLogic::kSoundHigh);
    // Takes the first and last table entries as the limits, so kVolumeSteps must stay sorted by
    // position. As no signal is connected yet, a slider moved by its new range does not change the
    // logic.
    for (QSlider* volume : {m_pInternal, m_pExternal})
        volume->setRange(kVolumeSteps.front().position, kVolumeSteps.back().position);

    connect(up, &QToolButton::clicked, this, [this] {
        m_pLogic->StepLevel(1);
        Show();
    });
    connect(down, &QToolButton::clicked, this, [this] {
        m_pLogic->StepLevel(-1);
        Show();
    });
    // The volume handlers only pass the position on. They do not call Show, so the word labels
    // keep their text until the next redraw.
    connect(m_pInternal, &QSlider::valueChanged, this, [this](int position) {
        if (!m_bShowing)
            m_pLogic->SetInternalPosition(position);
    });
    connect(m_pExternal, &QSlider::valueChanged, this, [this](int position) {
        if (!m_bShowing)
            m_pLogic->SetExternalPosition(position);
    });
    connect(m_pSound, &QSlider::valueChanged, this, [this](int position) {
        if (!m_bShowing)
            m_pLogic->m_nSoundValue = position;
    });
    // The row is -1 when the list has no current item, and that value is stored too.
    connect(m_pMessages, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_bShowing)
            m_pLogic->m_nMessage = row;
    });
    for (int i = 0; i < CVoxtelLogic::kChoiceButtons; ++i) {
        connect(m_apChoice[i], &QAbstractButton::clicked, this,
                [this, i] { m_pLogic->SetChoice(i); });
    }
    for (int i = 0; i < CVoxtelLogic::kTestButtons; ++i) {
        connect(m_apTest[i], &QAbstractButton::clicked, this, [this, i] {
            // The selection is stored first because ShowTestGroups reads it from the logic.
            m_pLogic->m_nTestSelection = i;
            ShowTestGroups();
        });
    }
    connect(test, &QPushButton::clicked, this, [this] { m_pLogic->Test(); });
    m_bBound = true;
}

// Enables the message list or the sound slider, each together with its caption, as the selected
// test needs. A selection without groups leaves them as they were.
void CVoxtelView::ShowTestGroups() {
    const std::optional<VoiceTestGroups> groups = GroupsForTest(m_pLogic->m_nTestSelection);
    if (!groups)
        return;
    m_pMessages->setEnabled(groups->message);
    m_pMessageCaption->setEnabled(groups->message);
    m_pSound->setEnabled(groups->sound);
    m_pSoundCaption->setEnabled(groups->sound);
}

void CVoxtelView::Show() {
    if (!m_bBound)
        return;
    // The sliders and the message list emit change signals when set below. The flag stops their
    // handlers from writing back to the logic during the redraw.
    m_bShowing = true;
    const CVoxtelLogic& logic = *m_pLogic;
    for (int i = 0; i < kVoiceWordCount; ++i)
        m_apWords[i]->setText(QString::fromStdString(logic.m_words[static_cast<size_t>(i)]));
    m_pLevel->setText(QString::fromStdString(logic.LevelText()));
    // A code the table does not hold leaves its slider where it is.
    if (const std::optional<int> position = logic.InternalPosition())
        m_pInternal->setValue(*position);
    if (const std::optional<int> position = logic.ExternalPosition())
        m_pExternal->setValue(*position);
    m_pSound->setValue(logic.m_nSoundValue);
    m_pMessages->setCurrentRow(logic.m_nMessage);
    // Radio groups show their choice, or no button at all.
    auto check = [](QAbstractButton* const* buttons, int count, int chosen) {
        // An exclusive group does not let its checked button be cleared, so exclusivity is lifted
        // during the update and then restored. Only the first button's group is looked at, so the
        // buttons passed in must share one.
        QButtonGroup* group = buttons[0]->group();
        const bool exclusive = group && group->exclusive();
        if (group)
            group->setExclusive(false);
        // A choice of 2 checks the third button and clears the rest; a choice outside the range,
        // such as -1, clears them all.
        for (int i = 0; i < count; ++i)
            buttons[i]->setChecked(i == chosen);
        if (group)
            group->setExclusive(exclusive);
    };
    check(m_apChoice, CVoxtelLogic::kChoiceButtons, logic.ShownChoice());
    check(m_apTest, CVoxtelLogic::kTestButtons, logic.m_nTestSelection);
    ShowTestGroups();
    m_bShowing = false;
}

}  // namespace orvel

/*
 * Connects the window screen's controls to a CGlideraCore and redraws them from its state. User
 * events and the timer call the core, and ShowFields then copies the core's values back to the
 * widgets, so the core remains the one source of what is shown. Because that copying could itself
 * raise change signals, the sliders and option buttons are updated with their signals blocked.
 * Controls are looked up once in OnInitialUpdate and may be null, which is why they are tested
 * before use.
 */
#include "GlideraView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "EEPROMDoc.h"
#include "OrvelApp.h"
#include "ScreenRegistry.h"
#include "SerialDataDoc.h"
#include "WaitCursor.h"

namespace orvel {

namespace {

Clock& ClockOf(const ScreenContext& context) {
    return context.linkDoc ? context.linkDoc->GetClock() : SystemClockInstance();
}

// Always yields a sender, since the core holds a reference and has no notion of a missing link.
std::unique_ptr<CommandSender> SenderOf(const ScreenContext& context) {
    if (context.linkDoc)
        return std::make_unique<LinkDocSender>(*context.linkDoc);
    return std::make_unique<NoLinkSender>();
}

void SetSliderQuietly(QSlider* slider, int value) {
    if (slider == nullptr || slider->value() == value)
        return;
    // Without the blocker, setValue would emit valueChanged, whose handler calls the core and
    // ShowFields again in the middle of a refresh.
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

void SetTextQuietly(QLabel* label, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (label != nullptr && label->text() != value)
        label->setText(value);
}

}  // namespace

CGlideraView::CGlideraView(const ScreenContext& context, QWidget* parent)
    : COrvelUserView(context, kFormId, parent), m_sender(SenderOf(context)) {
    WindowImages* images = context.eepromDoc ? &context.eepromDoc->m_apWindowEEPROM : nullptr;
    const int channels = context.app ? context.app->m_nWindowChannels : 0;
    // The core keeps references to the sender and the clock, so both must outlive it. Without an
    // EEPROM document it gets null images, and without an application a channel count of 0, which
    // gives an empty selector.
    m_core = std::make_unique<CGlideraCore>(*m_sender, ClockOf(context), images, channels);
    m_timer.setInterval(static_cast<int>(CGlideraCore::kTickMs));
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

CGlideraView::~CGlideraView() {
    // Stops the ticks before the members go, as the timer's handler uses m_core.
    m_timer.stop();
}

void CGlideraView::OnInitialUpdate() {
    COrvelUserView::OnInitialUpdate();
    m_bSaved = true;
    m_pSelector = Control<QComboBox>(kChannelSelector);
    m_pFirst = Control<QSlider>(kFirstSlider);
    m_pSecond = Control<QSlider>(kSecondSlider);
    m_pFirstText = Control<QLabel>(kFirstText);
    m_pSecondText = Control<QLabel>(kSecondText);
    m_pOptionOff = Control<QRadioButton>(kOptionGroup);
    m_pOptionOn = Control<QRadioButton>(kOptionOn);
    m_pStatus = Control<QLabel>(kStatusText);
    m_pReported = Control<QLabel>(kReportedChannel);
    m_pProgram = Control<QAbstractButton>(kSwitchProgramButton);

    for (QSlider* slider : {m_pFirst, m_pSecond}) {
        if (slider == nullptr)
            continue;
        // Matches the 0..255 clamp in the core's setters. It is set before the signals are
        // connected, so a value adjusted by the new range does not reach the core as an edit.
        slider->setRange(0, 255);
        slider->setTickInterval(5);
        slider->setTickPosition(QSlider::TicksBelow);
    }
    if (m_pFirst) {
        connect(m_pFirst, &QSlider::valueChanged, this, [this](int value) {
            m_core->SetFirstSetting(value);
            ShowFields();
        });
    }
    if (m_pSecond) {
        connect(m_pSecond, &QSlider::valueChanged, this, [this](int value) {
            m_core->SetSecondSetting(value);
            ShowFields();
        });
    }
    if (m_pOptionOff) {
        connect(m_pOptionOff, &QRadioButton::toggled, this, [this](bool on) {
            // toggled also fires for the button being switched off; only the one switched on may
            // set the option.
            if (on)
                m_core->SetOption(0);
        });
    }
    if (m_pOptionOn) {
        connect(m_pOptionOn, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                m_core->SetOption(1);
        });
    }
    if (m_pSelector) {
        // activated is emitted for a user's choice only, so setCurrentIndex in ShowFields does not
        // trigger a load.
        connect(m_pSelector, &QComboBox::activated, this,
                [this](int index) { LoadSelected(index); });
    }
    if (m_pProgram) {
        connect(m_pProgram, &QAbstractButton::clicked, this, [this] {
            m_core->PressProgram();
            ShowFields();
        });
    }
    if (auto* done = Control<QAbstractButton>(kDoneButton)) {
        connect(done, &QAbstractButton::clicked, this, [this] {
            m_core->PressDone();
            ShowFields();
        });
    }
    for (size_t k = 0; k < CGlideraCore::kTestCommands.size(); ++k) {
        // The test buttons' control ids must be consecutive from kFirstTestButton, in the order of
        // kTestCommands. A missing button is skipped.
        if (auto* test = Control<QAbstractButton>(kFirstTestButton + static_cast<int>(k))) {
            connect(test, &QAbstractButton::clicked, this, [this, k] { m_core->PressTest(k); });
        }
    }

    {
        WaitCursor wait;
        m_core->Open();
    }
    ShowFields();
    // Started last, so the first tick finds the core opened and the fields filled.
    m_timer.start();
}

void CGlideraView::LoadSelected(int position) {
    WaitCursor wait;
    m_core->SelectEntry(position);
    ShowFields();
}

bool CGlideraView::ProgramUnit() {
    WaitCursor wait;
    return m_core->Program();
}

void CGlideraView::Tick() {
    m_core->Tick();
    ShowFields();
}

void CGlideraView::ShowFields() {
    const CGlideraCore& core = *m_core;
    if (m_pSelector) {
        // Channels found during switch programming are appended; none is ever removed.
        const std::vector<int>& listed = core.ListedChannels();
        // Starts at the number of items already shown: with 4 in the box and 5 listed, only the
        // fifth is added. This relies on both keeping the same order.
        for (size_t i = static_cast<size_t>(m_pSelector->count()); i < listed.size(); ++i)
            m_pSelector->addItem(QString::number(listed[i]));
        // Qt selects the first item by itself when an empty box gets one, so the index is put back
        // to the core's selection, which may be -1.
        if (m_pSelector->currentIndex() != core.SelectedEntry())
            m_pSelector->setCurrentIndex(core.SelectedEntry());
    }
    SetSliderQuietly(m_pFirst, core.FirstSetting());
    SetSliderQuietly(m_pSecond, core.SecondSetting());
    SetTextQuietly(m_pFirstText, core.FirstText());
    SetTextQuietly(m_pSecondText, core.SecondText());
    QRadioButton* option = core.Option() != 0 ? m_pOptionOn : m_pOptionOff;
    if (option != nullptr && !option->isChecked()) {
        // Only the button being checked is silenced. If the other one is cleared as a result, its
        // handler ignores the toggle because on is false.
        const QSignalBlocker quiet(option);
        option->setChecked(true);
    }
    SetTextQuietly(m_pStatus, core.StatusText());
    SetTextQuietly(m_pReported, core.ReportedChannelText());
    if (m_pProgram && m_pProgram->isEnabled() != core.ProgramButtonEnabled())
        m_pProgram->setEnabled(core.ProgramButtonEnabled());
}

void RegisterGlideraScreen(ScreenRegistry& registry) {
    // Registers a factory, so a view and its core come into being only when the registry calls it;
    // the parent it receives is not passed on.
    registry.Register(FixedScreen::Windows, [](const ScreenContext& context, QWidget*) {
        return new CGlideraView(context);
    });
}

}  // namespace orvel

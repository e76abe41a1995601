/*
 * Connects the widgets of a form to a CIgnaraStarterLogic object that holds the values and decides
 * what they mean. Bind finds the controls by name and wires them up; from then on a user action
 * goes through Edit, which calls one logic method, notes whether a setting changed and calls Show
 * to copy the logic's state back to the widgets. The m_bShowing flag keeps that copying from being
 * taken for user input. OnInitialUpdate has to run Enter before the first Show, and the destructor
 * calls Leave only after an Enter. Calibration takes a route of its own, because it first needs a
 * typed voltage.
 */
#include "IgnaraStarterView.h"

#include <QDoubleValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include "Controls.h"
#include "EEPROMDoc.h"
#include "OrvelApp.h"
#include "SerialDataDoc.h"
#include "StarterIoDialog.h"

namespace orvel {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CIgnaraStarterView::CIgnaraStarterView(const ScreenContext& context, QWidget* parent)
    : COrvelUserView(context, kFormId, parent) {
    // The logic gets a sender in either case, so it needs no test for a missing link. m_sender is
    // declared before m_logic and is therefore destroyed after it.
    CSerialDataDoc* link = LinkDoc();
    if (link != nullptr) {
        m_sender = std::make_unique<LinkDocSender>(*link);
    } else {
        m_sender = std::make_unique<NoLinkSender>();
    }
    CEEPROMDoc* doc = EEPROMDoc();
    // The link's own state decides when there is a link; otherwise the application's flag does,
    // and with neither the screen counts as online.
    const bool offline = link ? link->IsOffline() : (App() ? App()->m_bOffline : false);
    m_logic = std::make_unique<CIgnaraStarterLogic>(
        doc ? doc->m_pStarterEEPROM.get() : nullptr, doc ? doc->m_pEEPROM.get() : nullptr,
        *m_sender, link ? link->GetClock() : SystemClockInstance(), Boxes(), offline);
    setWindowTitle(CIgnaraStarterLogic::kTitle);
    Bind();
}

CIgnaraStarterView::~CIgnaraStarterView() {
    // A screen that was built but never initialised has not run Enter, so it must not run Leave.
    if (m_bEntered)
        m_logic->Leave();
}

// Works in three stages: look up every control, give up if one is missing, then set ranges and
// connect signals. Adding a control means adding its find call before the completeness test.
void CIgnaraStarterView::Bind() {
    QWidget* form = Form();
    if (form == nullptr)
        return;
    bool complete = true;
    // T is deduced from the pointer passed in, so the type of the member selects the widget class
    // to look for. The lookup runs before complete is updated, so the later names are still
    // searched after a miss.
    auto find = [form, &complete]<class T>(T*& control, const char* name) {
        control = FindNamedControl<T>(form, name);
        complete = complete && control != nullptr;
    };
    find(m_pTemperatureSlider, "temperatureSlider");
    find(m_pVoltageSlider, "voltageSlider");
    find(m_pTimingSlider, "timingSlider");
    find(m_pTemperatureText, "temperatureText");
    find(m_pVoltageText, "voltageText");
    find(m_pTimingText, "timingText");
    find(m_pSpeedText, "speedText");
    find(m_pLearnResult, "learnResult");
    find(m_pLearnButton, "learnButton");
    find(m_pCelsius, "unitsCelsius");
    find(m_pFahrenheit, "unitsFahrenheit");
    find(m_pTemperatureEnabled, "temperatureEnabled");
    find(m_pTemperatureDisabled, "temperatureDisabled");
    find(m_pVoltageEnabled, "voltageEnabled");
    find(m_pVoltageDisabled, "voltageDisabled");
    find(m_pTachometer, "detectionTachometer");
    find(m_pEngineTypeMode, "detectionEngineType");
    find(m_pGasoline, "engineTypeGasoline");
    find(m_pDiesel, "engineTypeDiesel");
    find(m_pVersion4Off, "version4Off");
    find(m_pVersion4On, "version4On");
    find(m_pFurtherOff, "furtherOff");
    find(m_pFurtherOn, "furtherOn");
    find(m_pVersion4Label, "version4Label");
    find(m_pPulseFactor, "pulseFactor");
    find(m_pPulseFactorSpin, "pulseFactorSpin");
    find(m_pPulseFactorLabel, "pulseFactorLabel");
    find(m_pEngineTypeValue, "engineTypeValue");
    find(m_pEngineTypeSpin, "engineTypeSpin");
    find(m_pHours, "intervalHours");
    find(m_pMinutes, "intervalMinutes");
    find(m_pShutdown, "shutdownMinutes");
    find(m_pBatteryEntry, "batteryEntry");
    find(m_pBatteryPrompt, "batteryPrompt");
    QPushButton* calibrate = nullptr;
    QPushButton* io = nullptr;
    find(calibrate, "calibrateButton");
    find(io, "ioButton");
    // The arrows of the spins that step one value.
    struct Arrow {
        const char* name;
        // A pointer to the logic method lets one connect loop serve all these arrows, with the
        // sign of the step in the next field.
        void (CIgnaraStarterLogic::*step)(int);
        int by;
        QToolButton* button;
    };
    Arrow arrows[] = {
        {"pulseFactorSpinUp", &CIgnaraStarterLogic::StepPulseFactor, 1, nullptr},
        {"pulseFactorSpinDown", &CIgnaraStarterLogic::StepPulseFactor, -1, nullptr},
        {"engineTypeSpinUp", &CIgnaraStarterLogic::StepEngineTypeValue, 1, nullptr},
        {"engineTypeSpinDown", &CIgnaraStarterLogic::StepEngineTypeValue, -1, nullptr},
        {"shutdownSpinUp", &CIgnaraStarterLogic::StepShutdown, 1, nullptr},
        {"shutdownSpinDown", &CIgnaraStarterLogic::StepShutdown, -1, nullptr},
    };
    // The loop needs a reference, since find stores the button in the array entry that the connect
    // loop reads later.
    for (Arrow& arrow : arrows)
        find(arrow.button, arrow.name);
    QToolButton* intervalUp = nullptr;
    QToolButton* intervalDown = nullptr;
    find(intervalUp, "intervalSpinUp");
    find(intervalDown, "intervalSpinDown");
    // Nothing is connected yet at this point, so no handler can meet a null control. The Enter key
    // still arrives without a connection, which is why RunCalibration tests the slider pointer as
    // well.
    if (!complete) {
        m_pTemperatureSlider = nullptr;  // Show() does nothing on an incomplete form
        return;
    }

    // The ranges are set before valueChanged is connected, because setRange may move the value and
    // that would otherwise reach the logic as an edit.
    m_pTemperatureSlider->setRange(0, CIgnaraStarterLogic::kTemperatureSteps);
    m_pVoltageSlider->setRange(0, CIgnaraStarterLogic::kVoltageSteps);
    m_pTimingSlider->setRange(CIgnaraStarterLogic::kTimingLow, CIgnaraStarterLogic::kTimingHigh);
    // The validator belongs to the entry, which deletes it. It admits up to two decimals, such as
    // 12.65, but also 0, so RunCalibration has to check for a positive value itself.
    m_pBatteryEntry->setValidator(new QDoubleValidator(0.0, 30.0, 2, m_pBatteryEntry));

    // valueChanged also fires when Show calls setValue, and Edit drops those calls through
    // m_bShowing. The get() is needed because unique_ptr has no ->* operator.
    auto onSlide = [this](QSlider* slider, void (CIgnaraStarterLogic::*set)(int)) {
        connect(slider, &QSlider::valueChanged, this,
                [this, set](int position) { Edit([&] { (m_logic.get()->*set)(position); }); });
    };
    onSlide(m_pTemperatureSlider, &CIgnaraStarterLogic::SetTemperaturePosition);
    onSlide(m_pVoltageSlider, &CIgnaraStarterLogic::SetVoltagePosition);
    onSlide(m_pTimingSlider, &CIgnaraStarterLogic::SetTimingPosition);
    // clicked comes from the user and not from setChecked, so Show can set the radios without
    // calling the logic. The value passed here must agree with the comparisons in Show.
    auto onChoice = [this](QRadioButton* radio, void (CIgnaraStarterLogic::*set)(int), int value) {
        connect(radio, &QRadioButton::clicked, this,
                [this, set, value] { Edit([&] { (m_logic.get()->*set)(value); }); });
    };
    onChoice(m_pCelsius, &CIgnaraStarterLogic::SetUnits, 0);
    onChoice(m_pFahrenheit, &CIgnaraStarterLogic::SetUnits, 1);
    // For the two checks 0 means enabled and 1 disabled, the reverse of the off and on options
    // further down.
    onChoice(m_pTemperatureEnabled, &CIgnaraStarterLogic::SetTemperatureCheck, 0);
    onChoice(m_pTemperatureDisabled, &CIgnaraStarterLogic::SetTemperatureCheck, 1);
    onChoice(m_pVoltageEnabled, &CIgnaraStarterLogic::SetVoltageCheck, 0);
    onChoice(m_pVoltageDisabled, &CIgnaraStarterLogic::SetVoltageCheck, 1);
    onChoice(m_pTachometer, &CIgnaraStarterLogic::SetDetection, 0);
    onChoice(m_pEngineTypeMode, &CIgnaraStarterLogic::SetDetection, 1);
    onChoice(m_pGasoline, &CIgnaraStarterLogic::SetEngineTypeOption, 0);
    onChoice(m_pDiesel, &CIgnaraStarterLogic::SetEngineTypeOption, 1);
    onChoice(m_pVersion4Off, &CIgnaraStarterLogic::SetVersion4Option, 0);
    onChoice(m_pVersion4On, &CIgnaraStarterLogic::SetVersion4Option, 1);
    onChoice(m_pFurtherOff, &CIgnaraStarterLogic::SetFurtherOption, 0);
    onChoice(m_pFurtherOn, &CIgnaraStarterLogic::SetFurtherOption, 1);
    for (const Arrow& arrow : arrows) {
        // The method and step are copied into the lambda, because the arrows array ends with Bind
        // while the connection lives on.
        connect(arrow.button, &QToolButton::clicked, this,
                [this, step = arrow.step, by = arrow.by] {
                    Edit([&] { (m_logic.get()->*step)(by); });
                });
    }
    // The interval's spin works on the hours while they have the focus, else on the minutes.
    auto stepInterval = [this](int step) {
        // The focus is read before it is moved, so one click works on one field throughout. With
        // the focus elsewhere it goes to the minutes, which shows the user what the arrows change.
        const bool hours = m_pHours->hasFocus();
        if (!hours)
            m_pMinutes->setFocus();
        Edit([&] { m_logic->StepInterval(step, hours); });
    };
    // stepInterval is captured by copy; it holds just the this pointer, so it stays valid after
    // Bind returns.
    connect(intervalUp, &QToolButton::clicked, this, [stepInterval] { stepInterval(1); });
    connect(intervalDown, &QToolButton::clicked, this, [stepInterval] { stepInterval(-1); });
    connect(m_pLearnButton, &QPushButton::clicked, this,
            [this] { Edit([&] { m_logic->Learn(); }); });
    connect(calibrate, &QPushButton::clicked, this, [this] { RunCalibration(true); });
    connect(io, &QPushButton::clicked, this, [this] { OpenIoDialog(); });
}

// Enter fills the logic before Show displays it. The screen starts as saved, since the user has
// not edited anything yet, and the title is set again because the constructor could show just the
// fixed one.
void CIgnaraStarterView::OnInitialUpdate() {
    COrvelUserView::OnInitialUpdate();
    m_logic->Enter();
    m_bEntered = true;
    m_bSaved = true;
    setWindowTitle(Text(m_logic->m_strTitle));
    Show();
}

bool CIgnaraStarterView::ProgramUnit() {
    return m_logic->ProgramUnit();
}

// Every change from a widget should pass through here, or the unsaved mark and the display fall
// behind the logic. The template is defined in this source file, so it can be used only here.
template <class Change>
void CIgnaraStarterView::Edit(Change change) {
    // A signal raised by Show itself is ignored; otherwise it would write to the logic and start
    // another Show inside the first.
    if (m_bShowing)
        return;
    change();
    // The mark is only ever cleared here, so an edit without a change does not hide an earlier
    // unsaved one.
    if (m_logic->TakeChanged())
        m_bSaved = false;
    Show();
}

void CIgnaraStarterView::OpenIoDialog() {
    CStarterIoDialog dialog(*m_logic, this);
    dialog.exec();
}

void CIgnaraStarterView::keyPressEvent(QKeyEvent* event) {
    // Both the main Enter key and the one on the keypad count. The event is accepted so that it
    // does not travel on to a parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        RunCalibration(false);
        event->accept();
        return;
    }
    COrvelUserView::keyPressEvent(event);
}

// Show comes before setFocus because the entry has to be visible to take the focus at once. The
// caller has already checked that the controls exist.
void CIgnaraStarterView::ShowEntry() {
    m_logic->m_bEntryShowing = true;
    Show();
    m_pBatteryEntry->setFocus();
}

// The button works in two steps: the first press, with the entry hidden, calls PressCalibrate and
// opens the entry, and a later press uses what was typed. The Enter key passes false and goes
// straight to reading the entry.
void CIgnaraStarterView::RunCalibration(bool fromButton) {
    if (m_pBatteryEntry == nullptr || m_pTemperatureSlider == nullptr)
        return;
    if (fromButton && !m_logic->m_bEntryShowing) {
        m_logic->PressCalibrate();
        ShowEntry();
        return;
    }
    // Empty text fails the conversion and 0 fails the second test, so both lead back to the entry.
    // A text of 12.6 passes and goes on to Calibrate.
    bool ok = false;
    const float typed = m_pBatteryEntry->text().toFloat(&ok);
    if (!ok || typed <= 0.0f) {
        // Nothing to calibrate against yet: ask for the measured voltage.
        ShowEntry();
        return;
    }
    // Calibrate takes no argument and the value travels in this field, so it has to be set before
    // the call.
    m_logic->m_fTypedVoltage = typed;
    Edit([&] { m_logic->Calibrate(); });
}

// Copies the complete state of the logic to the form and reads nothing back, so it can be called
// after any change.
void CIgnaraStarterView::Show() {
    if (m_pTemperatureSlider == nullptr)
        return;
    const CIgnaraStarterLogic& logic = *m_logic;
    // Must be set before the first setValue, whose valueChanged signal would otherwise come back
    // through Edit.
    m_bShowing = true;
    m_pTemperatureSlider->setValue(logic.m_nTemperaturePosition);
    m_pTemperatureSlider->setEnabled(logic.m_bTemperatureSliderEnabled);
    m_pTemperatureText->setText(Text(logic.m_strTemperature));
    m_pVoltageSlider->setValue(logic.m_nVoltagePosition);
    m_pVoltageSlider->setEnabled(logic.m_bVoltageSliderEnabled);
    m_pVoltageText->setText(Text(logic.m_strVoltage));
    m_pTimingSlider->setValue(logic.m_nTimingPosition);
    m_pTimingText->setText(Text(logic.m_strTiming));
    (logic.m_nUnits == 1 ? m_pFahrenheit : m_pCelsius)->setChecked(true);
    (logic.m_nTemperatureCheck == 0 ? m_pTemperatureEnabled : m_pTemperatureDisabled)
        ->setChecked(true);
    (logic.m_nVoltageCheck == 0 ? m_pVoltageEnabled : m_pVoltageDisabled)->setChecked(true);
    (logic.m_nDetection == 0 ? m_pTachometer : m_pEngineTypeMode)->setChecked(true);
    (logic.m_nEngineTypeIndex == 1 ? m_pDiesel : m_pGasoline)->setChecked(true);
    (logic.m_nVersion4Option == 1 ? m_pVersion4On : m_pVersion4Off)->setChecked(true);
    (logic.m_nFurtherOption == 1 ? m_pFurtherOn : m_pFurtherOff)->setChecked(true);

    m_pLearnButton->setText(Text(logic.m_strLearnCaption));
    m_pLearnResult->SetText(Text(logic.m_strLearnResult));
    switch (logic.m_learnColour) {
        case CIgnaraStarterLogic::LearnColour::Red:
            m_pLearnResult->SetTextColor(kFailColour);
            break;
        case CIgnaraStarterLogic::LearnColour::Green:
            m_pLearnResult->SetTextColor(kPassColour);
            break;
        case CIgnaraStarterLogic::LearnColour::Normal:
            break;
    }
    m_pPulseFactor->setText(QString::number(logic.m_nPulseFactor));
    m_pSpeedText->setText(Text(logic.m_strSpeed));
    // These four controls are enabled or disabled as one group. The casts give the braced list a
    // single element type, which the loop needs to compile.
    for (QWidget* control :
         {static_cast<QWidget*>(m_pPulseFactor), m_pPulseFactorSpin,
          static_cast<QWidget*>(m_pPulseFactorLabel), static_cast<QWidget*>(m_pSpeedText)})
        control->setEnabled(logic.m_bSpeedControlsEnabled);
    m_pEngineTypeValue->setText(QString::number(logic.m_nEngineTypeValue));
    m_pEngineTypeValue->setEnabled(logic.m_bEngineTypeValueEnabled);
    m_pEngineTypeSpin->setEnabled(logic.m_bEngineTypeValueEnabled);
    // This option is hidden together with its label when it does not apply, whereas the groups
    // above are only disabled.
    for (QWidget* control :
         {static_cast<QWidget*>(m_pVersion4Label), static_cast<QWidget*>(m_pVersion4Off),
          static_cast<QWidget*>(m_pVersion4On)})
        control->setVisible(logic.m_bVersion4Visible);

    m_pHours->setText(QString::number(logic.m_timing.hours));
    // Minutes are padded to two digits and hours are not, so 1 hour 5 minutes reads 1 and 05.
    m_pMinutes->setText(QString::asprintf("%02d", logic.m_timing.minutes));
    m_pShutdown->setText(QString::number(logic.m_timing.shutdown));
    m_pBatteryEntry->setVisible(logic.m_bEntryShowing);
    m_pBatteryPrompt->setVisible(logic.m_bEntryShowing);
    // Has to be reached on every path after the flag was set; a return added above it would leave
    // Edit ignoring all input.
    m_bShowing = false;
}

}  // namespace orvel

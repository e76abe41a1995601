/*
 * Keeps the controls and CStarterSettingsLogic in step: a slider, radio button or arrow changes
 * the logic, then Show copies the logic's whole state back to the controls. m_bShowing marks that
 * copying, so the signals it causes are not taken for user input. The caller fills Logic() before
 * exec, which opens the logic and then fills the controls. Calibration takes its own path through
 * RunCalibration, started by the button or by Enter.
 */
#include "StarterSettingsDialog.h"

#include <QDoubleValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include "OrvelUserView.h"

namespace orvel {

// Finds a control by its object name and reports a missing one by name in a message box. It uses
// m_boxes, which the constructor therefore binds in its initializer list before the first lookup.
template <class T>
T* CStarterSettingsDialog::Named(const char* name) {
    T* widget = Form() ? Form()->findChild<T*>(name) : nullptr;
    if (widget == nullptr) {
        m_boxes.Show(std::string("Control ") + name + " is missing from Dialog397",
                     MbIcon::Exclamation);
    }
    return widget;
}

CStarterSettingsDialog::CStarterSettingsDialog(CBaseEEPROMClass* eeprom, UnitLink* link,
                                               MessageBoxSeam& boxes, QWidget* parent)
    : CFormDialog(kTemplateId, parent), m_logic(eeprom, link), m_boxes(boxes), m_pMemory(eeprom) {
    if (Form() == nullptr)
        return;
    m_pTemperatureSlider = Named<QSlider>("temperatureSlider");
    m_pVoltageSlider = Named<QSlider>("voltageSlider");
    m_pTemperatureText = Named<QLabel>("temperatureText");
    m_pVoltageText = Named<QLabel>("voltageText");
    m_pCelsius = Named<QRadioButton>("unitsCelsius");
    m_pFahrenheit = Named<QRadioButton>("unitsFahrenheit");
    m_pTemperatureEnabled = Named<QRadioButton>("temperatureEnabled");
    m_pTemperatureDisabled = Named<QRadioButton>("temperatureDisabled");
    m_pVoltageEnabled = Named<QRadioButton>("voltageEnabled");
    m_pVoltageDisabled = Named<QRadioButton>("voltageDisabled");
    m_pHours = Named<QLineEdit>("intervalHours");
    m_pMinutes = Named<QLineEdit>("intervalMinutes");
    m_pShutdown = Named<QLineEdit>("shutdownMinutes");
    m_pBatteryEntry = Named<QLineEdit>("batteryEntry");
    auto* calibrate = Named<QPushButton>("calibrateButton");
    auto* intervalUp = Named<QToolButton>("intervalSpinUp");
    auto* intervalDown = Named<QToolButton>("intervalSpinDown");
    auto* shutdownUp = Named<QToolButton>("shutdownSpinUp");
    auto* shutdownDown = Named<QToolButton>("shutdownSpinDown");
    auto* cancel = Control<QPushButton>(kIdCancel);
    // The handlers below use these pointers without checking them, so nothing is connected unless
    // the whole set was found.
    if (!m_pTemperatureSlider || !m_pVoltageSlider || !m_pTemperatureText || !m_pVoltageText ||
        !m_pCelsius || !m_pFahrenheit || !m_pTemperatureEnabled || !m_pTemperatureDisabled ||
        !m_pVoltageEnabled || !m_pVoltageDisabled || !m_pHours || !m_pMinutes || !m_pShutdown ||
        !m_pBatteryEntry || !calibrate || !intervalUp || !intervalDown || !shutdownUp ||
        !shutdownDown || !cancel)
        return;

    // The ranges are set before the signals are connected, because setRange can move a slider and
    // emit valueChanged, which would overwrite the logic's position. Both ends count, so a slider
    // has one more position than its step constant.
    m_pTemperatureSlider->setRange(0, CStarterSettingsLogic::kTemperatureSteps);
    m_pVoltageSlider->setRange(0, CStarterSettingsLogic::kVoltageSteps);
    // The validator is a child of the entry field and is deleted with it. It lets 0 through, which
    // RunCalibration turns down.
    m_pBatteryEntry->setValidator(new QDoubleValidator(0.0, 30.0, 2, m_pBatteryEntry));

    // Every change of a control goes to the logic, and the dialog shows the result.
    auto onClick = [this](auto change) {
        // The change is captured by value because the returned handler outlives the constructor's
        // local lambdas.
        return [this, change] {
            if (m_bShowing)
                return;
            change();
            Show();
        };
    };
    auto onSlide = [this](auto change) {
        return [this, change](int position) {
            // Show's setValue emits valueChanged. Without this check the handler would write to
            // the logic and call Show again from inside Show.
            if (m_bShowing)
                return;
            change(position);
            Show();
        };
    };
    connect(m_pTemperatureSlider, &QSlider::valueChanged, this,
            onSlide([this](int p) { m_logic.SetTemperaturePosition(p); }));
    connect(m_pVoltageSlider, &QSlider::valueChanged, this,
            onSlide([this](int p) { m_logic.SetVoltagePosition(p); }));
    connect(m_pCelsius, &QRadioButton::clicked, this, onClick([this] { m_logic.SetUnits(0); }));
    connect(m_pFahrenheit, &QRadioButton::clicked, this, onClick([this] { m_logic.SetUnits(1); }));
    // The check values run opposite to a usual flag: 0 is enabled and 1 is disabled, for the
    // temperature and the voltage alike. Show decodes them the same way.
    connect(m_pTemperatureEnabled, &QRadioButton::clicked, this,
            onClick([this] { m_logic.SetTemperatureCheck(0); }));
    connect(m_pTemperatureDisabled, &QRadioButton::clicked, this,
            onClick([this] { m_logic.SetTemperatureCheck(1); }));
    connect(m_pVoltageEnabled, &QRadioButton::clicked, this,
            onClick([this] { m_logic.SetVoltageCheck(0); }));
    connect(m_pVoltageDisabled, &QRadioButton::clicked, this,
            onClick([this] { m_logic.SetVoltageCheck(1); }));
    // One pair of arrows serves two fields. They step the hours only while the hours field has the
    // focus; otherwise the minutes field takes the focus and is stepped. This relies on a click on
    // an arrow not taking the focus, which is a tool button's default.
    auto stepInterval = [this](int step) {
        const bool hours = m_pHours->hasFocus();
        if (!hours)
            m_pMinutes->setFocus();
        m_logic.StepInterval(step, hours);
        Show();
    };
    connect(intervalUp, &QToolButton::clicked, this, [stepInterval] { stepInterval(1); });
    connect(intervalDown, &QToolButton::clicked, this, [stepInterval] { stepInterval(-1); });
    connect(shutdownUp, &QToolButton::clicked, this, onClick([this] { m_logic.StepShutdown(1); }));
    connect(shutdownDown, &QToolButton::clicked, this,
            onClick([this] { m_logic.StepShutdown(-1); }));
    connect(calibrate, &QPushButton::clicked, this, [this] { RunCalibration(true); });
    // Cancel puts the opening values back.
    disconnect(cancel, nullptr, this, nullptr);
    // Earlier connections from this button to the dialog are gone by now, so a click runs reject,
    // and with it the logic's Cancel, once.
    connect(cancel, &QPushButton::clicked, this, &CStarterSettingsDialog::reject);
}

int CStarterSettingsDialog::exec() {
    // Open comes before Show so that the controls display the opened state. The battery entry
    // starts hidden at each run and appears only when calibration asks for it.
    m_logic.Open();
    if (m_pBatteryEntry)
        m_pBatteryEntry->hide();
    Show();
    return CFormDialog::exec();
}

void CStarterSettingsDialog::reject() {
    // The logic is cancelled before the base class ends the dialog, so a caller that reads Logic()
    // after exec finds the cancelled state.
    m_logic.Cancel();
    CFormDialog::reject();
}

void CStarterSettingsDialog::keyPressEvent(QKeyEvent* event) {
    // Enter is handled here and not passed on, since QDialog would use it to press the default
    // button and could close the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        RunCalibration(false);
        event->accept();
        return;
    }
    CFormDialog::keyPressEvent(event);
}

// Works in two steps. The first press of the button only reveals the entry field; a later press,
// or Enter at any time, reads the field and calibrates.
void CStarterSettingsDialog::RunCalibration(bool fromButton) {
    if (m_pBatteryEntry == nullptr)
        return;
    if (fromButton && !m_logic.m_bEntryShowing) {
        m_logic.PressCalibrate();
        m_pBatteryEntry->show();
        m_pBatteryEntry->setFocus();
        return;
    }
    bool ok = false;
    const float typed = m_pBatteryEntry->text().toFloat(&ok);
    // Empty text fails the conversion and "0" gives 0.0, so both lead back to the entry field.
    // "12.6" passes and goes to the logic as 12.6.
    if (!ok || typed <= 0.0f) {
        // Nothing to calibrate against yet: ask for the voltage.
        m_logic.m_bEntryShowing = true;
        m_pBatteryEntry->show();
        m_pBatteryEntry->setFocus();
        return;
    }
    // Calibrate takes no argument, so the typed voltage has to be in the logic before the call.
    m_logic.m_fTypedVoltage = typed;
    // Only a missing reading and a failed write are reported; other results pass without a
    // message.
    switch (m_logic.Calibrate()) {
        case CStarterSettingsLogic::Calibration::NoReading:
            m_boxes.Show(CStarterSettingsLogic::kNoReading, MbIcon::Exclamation);
            break;
        case CStarterSettingsLogic::Calibration::NotWritten:
            COrvelUserView::ShowNotProgrammed(m_boxes, m_pMemory);
            break;
        default:
            break;
    }
    // The logic decides whether the entry is finished: while m_bEntryShowing stays set, the field
    // remains open for another try.
    if (!m_logic.m_bEntryShowing)
        m_pBatteryEntry->hide();
    Show();
}

void CStarterSettingsDialog::Show() {
    if (m_pTemperatureSlider == nullptr)
        return;
    // Set for the whole copy and cleared at its end, because the slider setters below emit the
    // same signals as a user's drag. The radio buttons are connected through clicked, which
    // setChecked does not emit.
    m_bShowing = true;
    m_pTemperatureSlider->setValue(m_logic.m_nTemperaturePosition);
    m_pTemperatureSlider->setEnabled(m_logic.m_bTemperatureSliderEnabled);
    m_pTemperatureText->setText(QString::fromStdString(m_logic.m_strTemperature));
    m_pVoltageSlider->setValue(m_logic.m_nVoltagePosition);
    m_pVoltageSlider->setEnabled(m_logic.m_bVoltageSliderEnabled);
    m_pVoltageText->setText(QString::fromStdString(m_logic.m_strVoltage));
    (m_logic.m_nUnits == 1 ? m_pFahrenheit : m_pCelsius)->setChecked(true);
    (m_logic.m_nTemperatureCheck == 0 ? m_pTemperatureEnabled : m_pTemperatureDisabled)
        ->setChecked(true);
    (m_logic.m_nVoltageCheck == 0 ? m_pVoltageEnabled : m_pVoltageDisabled)->setChecked(true);
    m_pHours->setText(QString::number(m_logic.m_nHours));
    // Minutes are padded to two digits, so 1 hour 5 minutes reads "1" and "05".
    m_pMinutes->setText(QString::asprintf("%02d", m_logic.m_nMinutes));
    m_pShutdown->setText(QString::number(m_logic.m_nShutdown));
    m_bShowing = false;
}

}  // namespace orvel

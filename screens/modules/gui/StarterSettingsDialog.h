#pragma once
// CStarterSettingsDialog: the modal dialog "Remote Starter Settings" (template 397) for control
// units with a built-in remote starter. The user screen fills its settings (Logic()), shows it
// with exec() and reads the settings back after OK; Cancel leaves them as they were.

#include "FormDialog.h"
#include "MessageBox.h"
#include "StarterSettings.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QWidget;

namespace orvel {

class CStarterSettingsDialog : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 397;

    CStarterSettingsDialog(CBaseEEPROMClass* eeprom, UnitLink* link, MessageBoxSeam& boxes,
                           QWidget* parent = nullptr);

    CStarterSettingsLogic& Logic() { return m_logic; }
    // Prepares the settings for showing and runs the dialog; kIdOk or kIdCancel.
    int exec() override;
    void reject() override;

protected:
    // Enter runs the calibration (and goes no further).
    void keyPressEvent(QKeyEvent* event) override;

private:
    template <class T>
    T* Named(const char* name);
    void Show();
    void RunCalibration(bool fromButton);

    CStarterSettingsLogic m_logic;
    MessageBoxSeam& m_boxes;
    CBaseEEPROMClass* m_pMemory = nullptr;  // whose read-back a failure names
    QSlider* m_pTemperatureSlider = nullptr;
    QSlider* m_pVoltageSlider = nullptr;
    QLabel* m_pTemperatureText = nullptr;
    QLabel* m_pVoltageText = nullptr;
    QRadioButton* m_pCelsius = nullptr;
    QRadioButton* m_pFahrenheit = nullptr;
    QRadioButton* m_pTemperatureEnabled = nullptr;
    QRadioButton* m_pTemperatureDisabled = nullptr;
    QRadioButton* m_pVoltageEnabled = nullptr;
    QRadioButton* m_pVoltageDisabled = nullptr;
    QLineEdit* m_pHours = nullptr;
    QLineEdit* m_pMinutes = nullptr;
    QLineEdit* m_pShutdown = nullptr;
    QLineEdit* m_pBatteryEntry = nullptr;
    bool m_bShowing = false;
};

}  // namespace orvel

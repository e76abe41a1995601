#pragma once
// CLightSensorDialog: the modal dialog "Duskeye" (template 153) of the Varro control units:
// light-sensor mode, headlight duration, the threshold in use and the tuning of each threshold.
// The logic lives in CLightSensorLogic; this class binds the template's controls to it. OK and
// Cancel ask before they end the dialog; Enter and Escape take the same way as OK and Cancel.

#include <array>

#include "FormDialog.h"
#include "LightSensor.h"
#include "MessageBox.h"

class QAbstractButton;
class QLabel;
class QSlider;
class QSpinBox;

namespace orvel {

class CLightSensorDialog : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 153;
    static constexpr int kOkButton = 1136;
    static constexpr int kCancelButton = 1137;

    CLightSensorDialog(CBaseEEPROMClass* eeprom, UnitLink* link, bool offline,
                       MessageBoxSeam& boxes, QWidget* parent = nullptr);

    CLightSensorLogic& Logic() { return m_logic; }
    // Reads the light-sensor words, then runs the dialog: kIdOk after a save, else kIdCancel.
    int exec() override;
    // OK: "Do you want to save changes?"; the dialog stays open on No or when the unit did not
    // take the save.
    void accept() override;
    // Cancel: "Do you want to exit without saving?"; the dialog stays open on No.
    void reject() override;

private:
    void Show();
    void ReadControls();

    CLightSensorLogic m_logic;
    MessageBoxSeam& m_boxes;
    CBaseEEPROMClass* m_pMemory = nullptr;  // whose read-back a failure names
    std::array<QAbstractButton*, 3> m_modes{};
    std::array<QAbstractButton*, 3> m_thresholds{};
    std::array<QSlider*, 3> m_sliders{};
    std::array<QLabel*, 3> m_values{};
    QSpinBox* m_pDuration = nullptr;
    bool m_bReady = false;
    bool m_bShowing = false;
};

}  // namespace orvel

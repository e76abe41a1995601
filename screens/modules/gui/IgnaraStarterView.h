#pragma once
// CIgnaraStarterView: the "IgnaraStart 4" screen of the remote start module (form 243). It binds
// the form's choices, sliders and spins to CIgnaraStarterLogic, shows what the logic holds after
// every change, and opens the module's input/output dialog.
//
// Lifetime: created by the main frame's screen switching; entering the screen reads the module,
// destroying it sends the module's all-off and screen-exit commands.

#include <QTimer>
#include <memory>

#include "CommandSender.h"
#include "IgnaraStarter.h"
#include "OrvelUserView.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace orvel {

class CTextLabel;

class CIgnaraStarterView : public COrvelUserView {
    Q_OBJECT
public:
    static constexpr int kFormId = 243;
    static inline const QColor kFailColour{255, 0, 0};
    static inline const QColor kPassColour{0, 150, 0};

    explicit CIgnaraStarterView(const ScreenContext& context, QWidget* parent = nullptr);
    ~CIgnaraStarterView() override;

    void OnInitialUpdate() override;
    bool ProgramUnit() override;

    CIgnaraStarterLogic& Logic() { return *m_logic; }
    // The input/output dialog, modal over the screen.
    void OpenIoDialog();

protected:
    // Enter anywhere on the screen runs the calibration (and goes no further).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Bind();
    // Runs an edit of the logic, marks the screen unsaved when it changed a setting and shows
    // the result.
    template <class Change>
    void Edit(Change change);
    void Show();
    void RunCalibration(bool fromButton);
    void ShowEntry();

    std::unique_ptr<CommandSender> m_sender;
    std::unique_ptr<CIgnaraStarterLogic> m_logic;
    bool m_bEntered = false;
    bool m_bShowing = false;

    QSlider* m_pTemperatureSlider = nullptr;
    QSlider* m_pVoltageSlider = nullptr;
    QSlider* m_pTimingSlider = nullptr;
    QLabel* m_pTemperatureText = nullptr;
    QLabel* m_pVoltageText = nullptr;
    QLabel* m_pTimingText = nullptr;
    QLabel* m_pSpeedText = nullptr;
    CTextLabel* m_pLearnResult = nullptr;
    QPushButton* m_pLearnButton = nullptr;
    QRadioButton* m_pCelsius = nullptr;
    QRadioButton* m_pFahrenheit = nullptr;
    QRadioButton* m_pTemperatureEnabled = nullptr;
    QRadioButton* m_pTemperatureDisabled = nullptr;
    QRadioButton* m_pVoltageEnabled = nullptr;
    QRadioButton* m_pVoltageDisabled = nullptr;
    QRadioButton* m_pTachometer = nullptr;
    QRadioButton* m_pEngineTypeMode = nullptr;
    QRadioButton* m_pGasoline = nullptr;
    QRadioButton* m_pDiesel = nullptr;
    QRadioButton* m_pVersion4Off = nullptr;
    QRadioButton* m_pVersion4On = nullptr;
    QRadioButton* m_pFurtherOff = nullptr;
    QRadioButton* m_pFurtherOn = nullptr;
    QLabel* m_pVersion4Label = nullptr;
    QLineEdit* m_pPulseFactor = nullptr;
    QWidget* m_pPulseFactorSpin = nullptr;
    QLabel* m_pPulseFactorLabel = nullptr;
    QLineEdit* m_pEngineTypeValue = nullptr;
    QWidget* m_pEngineTypeSpin = nullptr;
    QLineEdit* m_pHours = nullptr;
    QLineEdit* m_pMinutes = nullptr;
    QLineEdit* m_pShutdown = nullptr;
    QLineEdit* m_pBatteryEntry = nullptr;
    QLabel* m_pBatteryPrompt = nullptr;
};

}  // namespace orvel

#pragma once
// CGlideraView: the "Glidera 4" screen (form 390). It binds the channel selector, the two
// setting sliders, the option, the switch-programming buttons and the five test buttons to
// CGlideraCore, and ticks it once a second (timer 321). Nothing on the screen clears m_bSaved,
// so closing it never asks to save; Program writes the selected module's settings.

#include <QTimer>
#include <memory>

#include "CommandSender.h"
#include "GlideraCore.h"
#include "OrvelUserView.h"
#include "ScreenRegistry.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace orvel {

class CGlideraView : public COrvelUserView {
    Q_OBJECT
public:
    static constexpr int kFormId = 390;
    static constexpr int kTimerId = 321;
    // Controls of form 390.
    static constexpr int kChannelSelector = 1400;
    static constexpr int kFirstSlider = 1401;
    static constexpr int kSecondSlider = 1402;
    static constexpr int kFirstText = 1403;
    static constexpr int kSecondText = 1404;
    static constexpr int kOptionGroup = 1405;  // radio buttons 1405 (0) and 1406 (1)
    static constexpr int kOptionOn = 1406;
    static constexpr int kStatusText = 1407;
    static constexpr int kReportedChannel = 1408;
    static constexpr int kSwitchProgramButton = 1409;
    static constexpr int kDoneButton = 1410;
    static constexpr int kFirstTestButton = 1411;  // 1411..1415, one per test command

    explicit CGlideraView(const ScreenContext& context, QWidget* parent = nullptr);
    ~CGlideraView() override;

    void OnInitialUpdate() override;
    bool ProgramUnit() override;

    // One tick of timer 321.
    void Tick();
    bool TimerActive() const { return m_timer.isActive(); }
    CGlideraCore& Core() { return *m_core; }

private:
    void ShowFields();
    void LoadSelected(int position);

    std::unique_ptr<CommandSender> m_sender;
    std::unique_ptr<CGlideraCore> m_core;
    QTimer m_timer;
    QComboBox* m_pSelector = nullptr;
    QSlider* m_pFirst = nullptr;
    QSlider* m_pSecond = nullptr;
    QLabel* m_pFirstText = nullptr;
    QLabel* m_pSecondText = nullptr;
    QRadioButton* m_pOptionOff = nullptr;
    QRadioButton* m_pOptionOn = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pReported = nullptr;
    QAbstractButton* m_pProgram = nullptr;
};

// Registers the window-module screen (FixedScreen::Windows).
void RegisterGlideraScreen(ScreenRegistry& registry);

}  // namespace orvel

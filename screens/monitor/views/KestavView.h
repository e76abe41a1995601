#pragma once
// CKestavView: the one screen of the Kestav systems (ECU types 10 and 118), opened for user
// programming, installer programming and inputs and outputs alike (form 376). Its settings
// half is a programming screen (CKestavSettingsCore: load, valet code, program, learn); its
// live half polls the unit four times a second through KestavInputs, drives the four outputs
// and plots the tachometer on the strip chart.

#include <QTimer>
#include <memory>

#include "CommandSender.h"
#include "KestavInputs.h"
#include "KestavSettings.h"
#include "ProgrammingFormView.h"
#include "QtFormSink.h"

namespace orvel {

class CStripChart;

class CKestavView final : public CProgrammingFormView {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 250;
    static constexpr int kChart = 3102;
    static constexpr int kCloseButton = 2068;
    static constexpr int kSirenTonesButton = 1001;
    static constexpr const char* kSirenTonesUnavailable =
        "Siren tone programming is not available in this version of the program.";

    explicit CKestavView(const ScreenContext& context);
    // For tests: the screen runs on the given memory object and link.
    CKestavView(const ScreenContext& context, const ProgrammingContext& programming);
    ~CKestavView() override;

    void OnInitialUpdate() override;
    // One tick of the poll timer.
    void Poll();
    bool TimerActive() const { return m_timer.isActive(); }
    CStripChart* Chart() const { return m_pChart; }
    CKestavSettingsCore& Settings() { return static_cast<CKestavSettingsCore&>(Core()); }

private:
    void Construct();
    void SetUpChart();
    // The controls that need the unit's memory layout, for a unit without one.
    void DisableSettings();

    std::unique_ptr<CommandSender> m_pSender;
    std::unique_ptr<QtFormSink> m_pSink;
    std::unique_ptr<KestavInputs> m_pInputs;
    CStripChart* m_pChart = nullptr;
    QTimer m_timer;
};

}  // namespace orvel

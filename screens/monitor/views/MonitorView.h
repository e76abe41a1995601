#pragma once
// CMonitorView: the monitor mode screen (form 386). While it is open the program leaves the
// bus to the unit (orvel mode off) and shows the unit's own broadcasts and the modules'
// reports on its lamps, and passes the live system state on to the main frame so programming
// is locked while the system is armed or in valet mode. Leaving it turns orvel mode on again
// and reads the unit's memory anew, since the unit may have been changed meanwhile — except
// when the whole program is closing.

#include <QTimer>
#include <memory>

#include "MonitorDecoder.h"
#include "OrvelUserView.h"
#include "QtFormSink.h"

namespace orvel {

class CMonitorView : public COrvelUserView, public SystemFlagsSink {
    Q_OBJECT
public:
    static constexpr int kFormId = 386;
    static constexpr int kTimerMs = 50;
    // Pause between orvel mode on and the re-read, for the unit to stop broadcasting.
    static constexpr uint32_t kLeavePauseMs = 1500;
    static constexpr const char* kReadAgainFailed =
        "The control unit's settings could not be read again after monitor mode.\nCheck the "
        "cable: the settings the program shows may not be the unit's.";

    explicit CMonitorView(const ScreenContext& context, QWidget* parent = nullptr);
    ~CMonitorView() override;

    void OnInitialUpdate() override;
    void OnApplicationClosing() override { m_bClosingWithApp = true; }

    // One tick of the 50 ms timer: at most one captured frame.
    void Tick();
    // Ends monitor mode (also run by the destructor; runs once).
    void Leave();

    const MonitorDecoder& Decoder() const { return *m_decoder; }
    // Frames delivered by the driver since the screen opened.
    uint64_t FramesRead() const { return m_framesRead; }
    bool TimerActive() const { return m_timer.isActive(); }

    // Where the live system state goes: the main frame and the application.
    void SetArmedLock(bool armed) override;
    void SetProgrammingAllowed(bool allowed) override;

private:
    bool Offline() const;

    QTimer m_timer;
    std::unique_ptr<QtFormSink> m_sink;
    std::unique_ptr<MonitorDecoder> m_decoder;
    bool m_bClosingWithApp = false;
    bool m_bStarted = false;
    bool m_bLeft = false;
    uint64_t m_framesRead = 0;
};

}  // namespace orvel

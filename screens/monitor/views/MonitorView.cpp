/*
 * Shows captured bus frames while the program itself keeps off the bus. A timer tick reads at most
 * one frame and passes it to the decoder, which updates the form through the sink and reports
 * system flags back to this view. Leaving restores orvel mode and reads the unit's memory again.
 */
#include "MonitorView.h"

#include "EEPROMDoc.h"
#include "OrvelApp.h"
#include "SerialDataDoc.h"

namespace orvel {

CMonitorView::CMonitorView(const ScreenContext& context, QWidget* parent)
    : COrvelUserView(context, kFormId, parent) {
    // Nothing on this screen is ever changed by the user, so closing it asks nothing.
    m_bSaved = true;
    m_sink = std::make_unique<QtFormSink>(Form());
    m_decoder = std::make_unique<MonitorDecoder>(*m_sink, *this);
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CMonitorView::Tick);
}

CMonitorView::~CMonitorView() {
    Leave();
}

void CMonitorView::OnInitialUpdate() {
    COrvelUserView::OnInitialUpdate();
    if (LinkDoc())
        LinkDoc()->SetOrvelMode(false);
    // Orvel mode is already off here, so the first tick finds the link in monitor mode.
    m_timer.start();
    m_decoder->Start();
    m_bClosingWithApp = false;
    m_bStarted = true;
}

bool CMonitorView::Offline() const {
    if (LinkDoc())
        return LinkDoc()->IsOffline();
    return App() ? App()->m_bOffline : true;
}

void CMonitorView::Tick() {
    CLinkPacket frame = CLinkPacket::ReceiveBuffer();
    uint32_t status = frame.GetStatus();
    if (LinkDoc())
        status = LinkDoc()->GetChannel().ReadCapturedFrame(frame);
    if (status == LINK_OK)
        ++m_framesRead;
    // The decoder is called on every tick, with or without a frame, and learns from the status
    // which case it is.
    m_decoder->Tick(Offline(), status, frame);
}

void CMonitorView::Leave() {
    if (m_bLeft)
        return;
    // Set before any work, so the destructor's call does nothing if Leave has already run.
    m_bLeft = true;
    m_timer.stop();
    // A screen that was never started did not turn orvel mode off, so there is nothing to restore.
    if (!m_bStarted || m_bClosingWithApp || LinkDoc() == nullptr)
        return;
    // Offline there is no unit to read: a re-read would replace the loaded settings with the
    // empty replies of the offline link.
    if (Offline())
        return;
    LinkDoc()->SetOrvelMode(true);
    LinkDoc()->GetClock().SleepMs(kLeavePauseMs);
    CEEPROMDoc* doc = EEPROMDoc();
    if (doc == nullptr || !doc->m_pEEPROM)
        return;
    if (!doc->m_pEEPROM->Upload())
        Boxes().Show(kReadAgainFailed, MbIcon::Exclamation);
}

void CMonitorView::SetArmedLock(bool armed) {
    if (Frame())
        Frame()->SetArmedLock(armed);
}

void CMonitorView::SetProgrammingAllowed(bool allowed) {
    COrvelApp* app = App();
    if (app == nullptr || app->m_bProgrammingAllowed == allowed)
        return;
    // Stored before the frame is notified, so that a command refresh sees the new value. An
    // unchanged flag returns above and causes no refresh.
    app->m_bProgrammingAllowed = allowed;
    if (Frame())
        Frame()->CommandStateChanged();
}

}  // namespace orvel

#pragma once
// The progress seam shown on screen: the modeless dialog 170 with its one progress bar (the
// EEPROM upload, the interrogation; the windows keep painting and take no input meanwhile),
// the wait cursor, and the busy exchange that every programming action of the screens goes
// through: the wait cursor at once, dialog 170 with the action's caption once the exchange has
// lasted kBusyDialogAfterMs on the link's clock, and the windows painting all the while. Input
// that arrives during a busy exchange is dropped, as are requests to close a window: nothing the
// user does can start a second exchange inside the first.

#include <QObject>
#include <QPointer>

#include "Clock.h"
#include "FormDialog.h"
#include "Progress.h"

class QProgressBar;

namespace orvel {

class QtProgress final : public ProgressSeam {
public:
    static constexpr int kTemplate = 170;
    static constexpr int kBar = 1168;
    // An exchange that lasts longer than this shows the dialog.
    static constexpr uint64_t kBusyDialogAfterMs = 500;
    // The windows paint this often while the link waits.
    static constexpr uint64_t kPaintPeriodMs = 40;
    // Room a title bar takes besides its text (the window's icon, a button or two, its edges).
    static constexpr int kCaptionRoom = 110;
    // The width a dialog needs to show this caption whole in its title bar.
    static int CaptionWidth(const QString& caption);

    QtProgress();
    ~QtProgress() override;
    void Open(const std::string& caption, int rangeMax) override;
    void SetPosition(int position) override;
    void Close() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void BeginBusy(const std::string& caption) override;
    void EndBusy() override;
    void KeepAlive() override;

    // The clock that times a busy exchange (the link's); null: the system clock.
    void SetClock(Clock* clock) { m_pClock = clock; }
    // The window the dialog belongs to when no window is active (the main window).
    void SetOwner(QWidget* owner) { m_pOwner = owner; }
    bool Busy() const { return m_nBusyDepth > 0; }

    // The dialog while it is open (for tests and screenshots).
    CFormDialog* Dialog() const { return m_pDialog; }
    QProgressBar* Bar() const;

private:
    // Drops the user's input and close requests, and holds back timers, while an exchange
    // runs.
    class InputBlock : public QObject {
    public:
        bool eventFilter(QObject* watched, QEvent* event) override;
    };

    Clock& BusyClock() const { return m_pClock ? *m_pClock : SystemClockInstance(); }
    void Paint();
    // The input block, for busy exchanges and transfers alike (calls nest).
    void HoldInput();
    void ReleaseInput();

    QPointer<CFormDialog> m_pDialog;
    QPointer<QWidget> m_pParent;  // the window the open dialog belongs to
    QPointer<QWidget> m_pOwner;
    Clock* m_pClock = nullptr;
    int m_nBusyDepth = 0;
    int m_nHolds = 0;
    bool m_bTransfer = false;  // the dialog shows a transfer outside a busy exchange
    std::string m_strBusyCaption;
    uint64_t m_busyStartMs = 0;
    bool m_bBusyDialog = false;
    bool m_bPainting = false;
    bool m_bPaintDue = false;
    uint64_t m_lastPaintMs = 0;
    InputBlock m_inputBlock;
};

}  // namespace orvel

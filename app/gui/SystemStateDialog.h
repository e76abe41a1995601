#pragma once
// CSystemStateDlg: the start-up gate that listens to the bus and shows, in large text, what
// state the system is in. "Continue>>" is possible only while the system is disarmed or in
// valet mode (or while nothing is heard); "Cancel" ends the program; Escape does nothing.
// A listener thread reads the captured frames every 25 ms; a 200 ms timer shows the state.

#include <QTimer>
#include <thread>

#include "Controls.h"
#include "DriverChannel.h"
#include "FormDialog.h"
#include "SystemStateWatch.h"

namespace orvel {

class CSystemStateDlg : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 285;
    static constexpr int kMessage = 1518;
    static constexpr int kPictureFrame = 1667;
    static constexpr int kPicture = 147;

    // read: one read of the captured frames (the driver channel's ReadCapturedFrame).
    // offline / programmingAllowed: the application's flags.
    CSystemStateDlg(CSystemStateWatch::FrameReader read, Clock& clock, const bool& offline,
                    bool& programmingAllowed, QWidget* parent = nullptr);
    ~CSystemStateDlg() override;

    CTextLabel* Message() const { return m_pMessage; }
    const CSystemStateWatch& Watch() const { return m_watch; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTick();
    void StopListener();

    CSystemStateWatch::FrameReader m_read;
    Clock& m_clock;
    const bool& m_bOffline;
    bool& m_bProgrammingAllowed;
    CSystemStateWatch m_watch;
    std::thread m_listener;
    QTimer m_timer;
    CTextLabel* m_pMessage = nullptr;
    QPixmap m_picture;
};

}  // namespace orvel

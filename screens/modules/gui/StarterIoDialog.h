#pragma once
// CStarterIoDialog: the modal dialog "IgnaraStart 4 Input Status & Output Control" (dialog 378)
// over CStarterIoLogic. Its timer ticks four times a second while it is shown; its buttons
// drive the module's outputs; E&XIT closes it without sending anything.

#include <QPixmap>
#include <QTimer>

#include "FormDialog.h"
#include "QtFormSink.h"
#include "StarterIo.h"

namespace orvel {

class CStarterIoDialog : public CFormDialog {
    Q_OBJECT
public:
    CStarterIoDialog(const CIgnaraStarterLogic& screen, QWidget* parent = nullptr);

    CStarterIoLogic& Logic() { return m_logic; }
    bool TimerActive() const { return m_timer.isActive(); }

protected:
    // Opening puts every indicator in its off state and starts the timer; closing stops it.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QtFormSink m_sink;
    CStarterIoLogic m_logic;
    QTimer m_timer;
    QPixmap m_on;
    QPixmap m_off;
};

}  // namespace orvel

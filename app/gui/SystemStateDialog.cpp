/*
 * Runs the start-up gate with two activities that meet in m_watch: a listener thread feeds it bus
 * frames, and a GUI timer asks it what to display. Showing the dialog starts both; hiding it stops
 * the timer and joins the thread. OnTick applies the answer to the message, the button and the
 * caller's programming flag, so widgets are touched on the GUI thread alone. The clock and both
 * flags are held by reference and must outlive the dialog.
 */
#include "SystemStateDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace orvel {

CSystemStateDlg::CSystemStateDlg(CSystemStateWatch::FrameReader read, Clock& clock,
                                 const bool& offline, bool& programmingAllowed, QWidget* parent)
    : CFormDialog(kTemplate, parent),
      m_read(std::move(read)),
      m_clock(clock),
      m_bOffline(offline),
      m_bProgrammingAllowed(programmingAllowed) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_pMessage = Control<CTextLabel>(kMessage);
    if (m_pMessage) {
        m_pMessage->SetFontName("Arial");
        m_pMessage->SetBold(true);
        m_pMessage->SetFontSize(18);
    }
    m_picture = LoadBitmap(kPicture);
    connect(&m_timer, &QTimer::timeout, this, &CSystemStateDlg::OnTick);
}

// Destroying a std::thread that is still joinable ends the program, so the listener is joined here
// even if no hide event came.
CSystemStateDlg::~CSystemStateDlg() {
    StopListener();
}

void CSystemStateDlg::showEvent(QShowEvent* event) {
    CFormDialog::showEvent(event);
    // A second show event must not assign over a running thread, which would also end the program.
    if (!m_listener.joinable()) {
        m_listener = std::thread([this] { m_watch.Listen(m_read, m_clock); });
    }
    m_timer.start(CSystemStateWatch::kTickPeriodMs);
}

void CSystemStateDlg::hideEvent(QHideEvent* event) {
    m_timer.stop();
    StopListener();
    CFormDialog::hideEvent(event);
}

void CSystemStateDlg::StopListener() {
    if (!m_listener.joinable())
        return;
    // Stop comes before join, since the listener loop ends only when its running flag falls and
    // join would wait for it without end.
    m_watch.Stop(m_clock);
    m_listener.join();
}

void CSystemStateDlg::keyPressEvent(QKeyEvent* event) {
    // QDialog would treat Escape as a rejection and close.
    if (event->key() == Qt::Key_Escape) {
        event->accept();  // the gate is left only with its buttons
        return;
    }
    CFormDialog::keyPressEvent(event);
}

void CSystemStateDlg::OnTick() {
    const SystemStateDisplay display = m_watch.Tick(m_bOffline);
    if (m_pMessage && display.textChanged)
        m_pMessage->SetText(QString::fromStdString(display.text));
    if (display.continueEnabled) {
        if (auto* button = Control<QPushButton>(kIdOk)) {
            // Worked out before setEnabled, which overwrites the old state. Focus therefore moves
            // only on the change from grey to enabled, not on each tick.
            const bool reopened = *display.continueEnabled && !button->isEnabled();
            button->setEnabled(*display.continueEnabled);
            // While it was greyed the focus went to "Cancel"; Enter must go on, not end the
            // program, once the system is disarmed again.
            if (reopened) {
                button->setDefault(true);
                button->setFocus();
            }
        }
    }
    if (display.red && m_pMessage) {
        m_pMessage->SetBkColor(*display.red ? CLampLabel::kOnColour
                                            : QApplication::palette().color(QPalette::Button));
    }
    ApplyFlagEffect(display.programmingAllowed, m_bProgrammingAllowed);
}

void CSystemStateDlg::paintEvent(QPaintEvent* event) {
    CFormDialog::paintEvent(event);
    QWidget* frame = FindOptionalControl<QWidget>(Form(), kPictureFrame);
    if (frame == nullptr || m_picture.isNull())
        return;
    QPainter painter(this);
    // The frame's corner is mapped to dialog coordinates and the picture scaled to fit 3 pixels
    // inside: a 100x80 frame gives 94x74.
    const QRect area(frame->mapTo(this, QPoint(0, 0)), frame->size());
    painter.drawPixmap(area.adjusted(3, 3, -3, -3), m_picture);
}

}  // namespace orvel

#include "ProgressDialog.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>

namespace orvel {

QtProgress::QtProgress() = default;

QtProgress::~QtProgress() {
    Close();
    if (m_nBusyDepth > 0)
        QApplication::restoreOverrideCursor();
    if (m_nHolds > 0)
        qApp->removeEventFilter(&m_inputBlock);
}

void QtProgress::HoldInput() {
    if (m_nHolds++ == 0)
        qApp->installEventFilter(&m_inputBlock);
}

void QtProgress::ReleaseInput() {
    if (m_nHolds > 0 && --m_nHolds == 0)
        qApp->removeEventFilter(&m_inputBlock);
}

int QtProgress::CaptionWidth(const QString& caption) {
    // Title bars draw their text in a bold face of about the program's size.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + kCaptionRoom;
}

QProgressBar* QtProgress::Bar() const {
    return m_pDialog ? m_pDialog->Control<QProgressBar>(kBar) : nullptr;
}

void QtProgress::Open(const std::string& caption, int rangeMax) {
    Close();
    // A main window just shown is not active yet; the dialog still belongs to it, so that the
    // window manager keeps it on top rather than under the window that maps after it.
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && m_pOwner && m_pOwner->isVisible())
        parent = m_pOwner;
    m_pParent = parent;
    m_pDialog = new CFormDialog(kTemplate, parent);
    // Nothing to minimise, maximise or close: the dialog goes when the work is done. The title
    // bar keeps its room for the caption.
    m_pDialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_pDialog->setWindowTitle(QString::fromStdString(caption));
    m_pDialog->setModal(false);
    if (QProgressBar* bar = Bar()) {
        bar->setRange(0, rangeMax);
        bar->setValue(0);
    }
    m_pDialog->adjustSize();
    // The caption is the dialog's only text: wide enough that a window manager's title bar
    // shows it whole.
    const int captionWidth = CaptionWidth(m_pDialog->windowTitle());
    if (m_pDialog->width() < captionWidth)
        m_pDialog->resize(captionWidth, m_pDialog->height());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        m_pDialog->move(screen->geometry().center() - m_pDialog->rect().center());
    }
    m_pDialog->show();
    m_pDialog->repaint();
    // A transfer (the upload, the interrogation) blocks the event loop as a busy exchange does:
    // the windows keep painting and take no input until it is over. Inside a busy exchange
    // that exchange already does both.
    if (m_nBusyDepth == 0) {
        m_bTransfer = true;
        HoldInput();
        m_bPaintDue = true;
        Paint();
    }
}

void QtProgress::SetPosition(int position) {
    if (QProgressBar* bar = Bar()) {
        bar->setValue(position);
        // The transfer blocks the event loop; the bar is drawn right away.
        bar->repaint();
    }
    if (m_bTransfer && !m_bPainting)
        Paint();
}

void QtProgress::Close() {
    if (m_pDialog) {
        // While the windows paint, the dialog may have become the active window; the window
        // it belongs to gets the keyboard back.
        const bool wasActive = QApplication::activeWindow() == m_pDialog;
        m_pDialog->hide();
        delete m_pDialog;
        if (m_pParent && m_pParent->isVisible() && (wasActive || !QApplication::activeWindow()))
            m_pParent->activateWindow();
    }
    m_pParent = nullptr;
    m_bBusyDialog = false;
    if (m_bTransfer) {
        m_bTransfer = false;
        // Input the user gave meanwhile is dropped before the windows take input again.
        m_bPaintDue = true;
        Paint();
        ReleaseInput();
    }
}

void QtProgress::BeginWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
void QtProgress::EndWaitCursor() {
    QApplication::restoreOverrideCursor();
}

void QtProgress::BeginBusy(const std::string& caption) {
    if (m_nBusyDepth++ > 0)
        return;
    m_strBusyCaption = caption;
    m_busyStartMs = BusyClock().NowMs();
    m_bBusyDialog = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    HoldInput();
    // The cursor shows before the first exchange blocks.
    m_bPaintDue = true;
    Paint();
}

void QtProgress::EndBusy() {
    if (m_nBusyDepth == 0 || --m_nBusyDepth > 0)
        return;
    if (m_bBusyDialog)
        Close();
    // Input the user gave meanwhile is dropped before the windows take input again.
    m_bPaintDue = true;
    Paint();
    ReleaseInput();
    QApplication::restoreOverrideCursor();
}

void QtProgress::KeepAlive() {
    if ((m_nBusyDepth == 0 && !m_bTransfer) || m_bPainting)
        return;
    if (m_nBusyDepth > 0 && !m_bBusyDialog && !m_pDialog &&
        BusyClock().NowMs() - m_busyStartMs >= kBusyDialogAfterMs) {
        // The exchange has no known length: the bar runs round until it ends.
        Open(m_strBusyCaption, 100);
        m_bBusyDialog = true;
        m_bPaintDue = true;
    }
    Paint();
}

void QtProgress::Paint() {
    // Timed on the link's clock, like the exchange itself.
    const uint64_t now = BusyClock().NowMs();
    if (!m_bPaintDue && now - m_lastPaintMs < kPaintPeriodMs)
        return;
    m_bPaintDue = false;
    m_lastPaintMs = now;
    if (m_bBusyDialog) {
        if (QProgressBar* bar = Bar())
            bar->setValue(static_cast<int>((now - m_busyStartMs) / 20 % 101));
    }
    // Paint and window-system events only: no timer runs (a screen's poll would start an
    // exchange inside this one) and input goes to the block, which also holds back timers.
    m_bPainting = true;
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    m_bPainting = false;
}

bool QtProgress::InputBlock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
        // Not every event dispatcher leaves timers out when asked; a timer event held back
        // here comes again once the exchange is over.
        case QEvent::Timer:
            return true;
        case QEvent::Close: {
            // The user closing a window (through the window manager) waits; pop-ups that Qt
            // closes itself when a window shows must close, or it tries again for ever.
            auto* window = qobject_cast<QWindow*>(watched);
            return event->spontaneous() && window != nullptr && window->type() != Qt::Popup &&
                   window->type() != Qt::ToolTip;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace orvel

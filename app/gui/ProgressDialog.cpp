#include "ProgressDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

namespace orvel {

QtProgress::~QtProgress() {
    Close();
}

QProgressBar* QtProgress::Bar() const {
    return m_pDialog ? m_pDialog->Control<QProgressBar>(kBar) : nullptr;
}

void QtProgress::Open(const std::string& caption, int rangeMax) {
    Close();
    m_pDialog = new CFormDialog(kTemplate, QApplication::activeWindow());
    m_pDialog->setWindowTitle(QString::fromStdString(caption));
    m_pDialog->setModal(false);
    if (QProgressBar* bar = Bar()) {
        bar->setRange(0, rangeMax);
        bar->setValue(0);
    }
    m_pDialog->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        m_pDialog->move(screen->geometry().center() - m_pDialog->rect().center());
    }
    m_pDialog->show();
    m_pDialog->repaint();
}

void QtProgress::SetPosition(int position) {
    if (QProgressBar* bar = Bar()) {
        bar->setValue(position);
        // The transfer blocks the event loop; the bar is drawn right away.
        bar->repaint();
    }
}

void QtProgress::Close() {
    if (m_pDialog) {
        m_pDialog->hide();
        delete m_pDialog;
    }
}

void QtProgress::BeginWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
void QtProgress::EndWaitCursor() {
    QApplication::restoreOverrideCursor();
}

}  // namespace orvel

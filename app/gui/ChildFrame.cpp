#include "ChildFrame.h"

#include <QCloseEvent>
#include <QScrollArea>

#include "OrvelUserView.h"

namespace orvel {

CChildFrame::CChildFrame(QWidget* view, int slot, bool home, MessageBoxSeam& messages)
    : m_pView(view), m_nSlot(slot), m_bHome(home), m_messages(messages) {
    // A form keeps at least the size it needs; a main window smaller than that scrolls instead
    // of cutting controls off. A form laid out by a layout needs what its layout needs (one
    // that scrolls its own body, keeping its buttons in view, needs little); one with fixed
    // positions needs its whole size.
    if (COrvelUserView* form = FormView()) {
        const bool laidOut = form->Form() != nullptr && form->Form()->layout() != nullptr;
        view->setMinimumSize(laidOut ? view->minimumSizeHint() : view->sizeHint());
    }
    auto* scroller = new QScrollArea;
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);  // the keyboard belongs to the screen's controls
    scroller->setWidget(view);
    setWidget(scroller);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setSystemMenu(nullptr);
    if (!home) {
        m_strCaption = view->windowTitle();
        // A screen that names itself once it knows more (a module's version) renames its frame.
        connect(view, &QWidget::windowTitleChanged, this, &CChildFrame::SetCaption);
    }
    if (auto* form = FormView()) {
        connect(form, &COrvelUserView::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
    }
}

void CChildFrame::SetCaption(const QString& caption) {
    if (m_strCaption == caption)
        return;
    m_strCaption = caption;
    emit captionChanged();
}

COrvelUserView* CChildFrame::FormView() const {
    return qobject_cast<COrvelUserView*>(m_pView);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (m_bHome && !m_bHomeMayClose) {
        event->ignore();
        return;
    }
    COrvelUserView* form = FormView();
    if (!m_bHome && form && !form->m_bSaved) {
        const MbAnswer answer =
            m_messages.Show(kSavePrompt, std::string(), MbButtons::YesNo, MbIcon::Question);
        if (answer == MbAnswer::Yes && !form->ProgramAndMarkSaved()) {
            event->ignore();
            return;
        }
    }
    emit frameClosed(this);
    QMdiSubWindow::closeEvent(event);
}

}  // namespace orvel

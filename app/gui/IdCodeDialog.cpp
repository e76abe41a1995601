/*
 * Takes a new ID code typed twice. exec empties the boxes, OK copies them into m_strNew and
 * m_strConfirm through PullFields and closes the dialog whatever they hold, and CheckEntry judges
 * those copies, not the boxes.
 */
#include "IdCodeDialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace orvel {

CIdCodeDlg::CIdCodeDlg(const QString& caption, QWidget* parent)
    : CFormDialog(kTemplate, parent), m_strCaption(caption) {
    m_pNew = Control<QLineEdit>(kNewCode);
    m_pConfirm = Control<QLineEdit>(kConfirmCode);
    auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), this);
    for (QLineEdit* box : {m_pNew, m_pConfirm}) {
        if (box == nullptr)
            continue;
        box->setValidator(digits);
        box->setMaxLength(4);
    }
    if (m_pNew)
        m_pNew->installEventFilter(this);
    if (auto* ok = Control<QAbstractButton>(kIdOk)) {
        // Existing connections from the button to this dialog are dropped before the new one is
        // made; the other order would drop the new one too.
        ok->disconnect(this);
        connect(ok, &QAbstractButton::clicked, this, [this] {
            PullFields();
            done(kIdOk);
        });
    }
}

int CIdCodeDlg::exec() {
    setWindowTitle(m_strCaption);
    if (auto* current = Control<QLabel>(kCurrent))
        current->setText(m_strCurrent);
    // The user always types both codes afresh.
    if (m_pNew)
        m_pNew->clear();
    if (m_pConfirm)
        m_pConfirm->clear();
    if (m_pNew)
        m_pNew->setFocus();
    return CFormDialog::exec();
}

void CIdCodeDlg::PullFields() {
    m_strNew = m_pNew ? m_pNew->text() : QString();
    m_strConfirm = m_pConfirm ? m_pConfirm->text() : QString();
}

bool CIdCodeDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pNew && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter moves on to an emptied confirm box. Returning true stops the key here, as it could
        // otherwise press the dialog's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_strNew = m_pNew->text();
            if (m_pConfirm) {
                m_pConfirm->setFocus();
                m_pConfirm->clear();
            }
            return true;
        }
    }
    return CFormDialog::eventFilter(watched, event);
}

bool CIdCodeDlg::CheckEntry(MessageBoxSeam& messages) const {
    const QString entry = m_strNew;
    const QString confirm = m_strConfirm;
    // An empty entry fails without a message.
    if (entry.isEmpty() || confirm.isEmpty())
        return false;
    // Compared before the leading zero is looked at: 0123 against 123 reports the mismatch, 0123
    // typed twice reports the zero.
    if (entry != confirm) {
        messages.Show("New ID must match Confirm ID.\nID Code was not changed.",
                      MbIcon::Exclamation);
        return false;
    }
    if (entry.startsWith('0')) {
        messages.Show("Code cannot have leading 0.\nID Code was not changed.", MbIcon::Exclamation);
        return false;
    }
    return true;
}

}  // namespace orvel

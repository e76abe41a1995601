/*
 * Fills the serial error dialog from a shared ConnectionDialogState and turns the way it closes
 * into a ConnectionChoice. Prompt builds the dialog, runs it and maps its result. Going offline
 * takes two steps: the offline button fills and enables the system list, then a choice in that
 * list stores the system's key in the state and closes the dialog. The state, table and message
 * references must outlive the dialog.
 */
#include "SerialErrorDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

namespace orvel {

CSerialErrorDlg::CSerialErrorDlg(ConnectionDialogState& state, const CSystemTable& table,
                                 MessageBoxSeam& messages, QWidget* parent)
    : CFormDialog(kTemplate, parent), m_state(state), m_table(table), m_messages(messages) {
    // Has to come before the labels are filled, because they copy the state's texts once, here.
    m_state.PrepareForShowing();
    if (auto* error = Control<QLabel>(kErrorCode)) {
        error->setVisible(m_state.ShowsErrorCode());
        if (m_state.ShowsErrorCode())
            error->setText(QString::fromStdString(m_state.ErrorCodeText()));
    }
    for (int i = 0; i < 4; ++i) {
        if (auto* text = Control<QLabel>(kFirstPortText + i)) {
            text->setText(QString::fromStdString(m_state.portText[static_cast<size_t>(i)]));
        }
    }
    if (auto* trouble = Control<QAbstractButton>(kTroubleshoot)) {
        connect(trouble, &QAbstractButton::clicked, this, [this] {
            m_messages.Show(m_state.troubleText, "Trouble Shooting Info", MbButtons::Ok,
                            MbIcon::Information);
        });
    }
    if (auto* offline = Control<QAbstractButton>(kWorkOffline)) {
        connect(offline, &QAbstractButton::clicked, this, &CSerialErrorDlg::OnWorkOffline);
    }
    m_pSystems = Control<QComboBox>(kSystemList);
    if (m_pSystems) {
        // activated fires for the user's choice and not for setCurrentIndex, so filling the list
        // cannot close the dialog.
        connect(m_pSystems, &QComboBox::activated, this, &CSerialErrorDlg::OnSystemChosen);
    }
}

// Inserts behind entries that compare equal, so "abc" added after "ABC" follows it. The list must
// exist.
void CSerialErrorDlg::AddSorted(const QString& text) {
    int at = 0;
    while (at < m_pSystems->count() &&
           QString::compare(m_pSystems->itemText(at), text, Qt::CaseInsensitive) <= 0) {
        ++at;
    }
    m_pSystems->insertItem(at, text);
}

void CSerialErrorDlg::OnWorkOffline() {
    if (m_pSystems == nullptr)
        return;
    AddSorted(kSelectSystem);
    // Made current before the names arrive: the box keeps its current item when rows are inserted
    // ahead of it, as a name starting with a digit would be.
    m_pSystems->setCurrentIndex(0);
    for (const CSystemEntry& entry : m_table.Entries()) {
        AddSorted(QString::fromStdString(entry.displayName));
    }
    m_pSystems->setEnabled(true);
    if (auto* label = Control<QLabel>(kSelectLabel))
        label->setEnabled(true);
}

void CSerialErrorDlg::OnSystemChosen() {
    const CSystemEntry* entry = m_table.FindByDisplayName(m_pSystems->currentText().toStdString());
    if (entry == nullptr)
        return;  // ">>Select System<<" or nothing: the dialog stays open
    m_state.offlineKey = entry->key;
    done(kWorkOffline);
}

ConnectionChoice CSerialErrorDlg::Prompt(ConnectionDialogState& state, const CSystemTable& table,
                                         MessageBoxSeam& messages, QWidget* parent) {
    CSerialErrorDlg dialog(state, table, messages, parent);
    switch (dialog.exec()) {
        case kIdOk:
            return ConnectionChoice::Retry;
        case kWorkOffline:
            return ConnectionChoice::Offline;
        default:
            return ConnectionChoice::Exit;
    }
}

}  // namespace orvel

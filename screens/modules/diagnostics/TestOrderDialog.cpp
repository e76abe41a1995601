/*
 * Keeps the visible list in step with the running order held in m_order, which is always changed
 * first. Opening and restoring rebuild the list through ShowList, while a move shifts one row.
 */
#include "TestOrderDialog.h"

#include <QAbstractButton>
#include <QListWidget>

namespace orvel {

CTestOrderDialog::CTestOrderDialog(const std::vector<CTestRecord>& tests, QWidget* parent)
    : CFormDialog(kTemplateId, parent), m_order(tests) {
    m_pList = Control<QListWidget>(kList);
    // List rows serve as indexes into m_order, so the widget must not reorder them.
    if (m_pList != nullptr)
        m_pList->setSortingEnabled(false);
    if (auto* up = Control<QAbstractButton>(kMoveUp))
        connect(up, &QAbstractButton::clicked, this, [this] { Move(false); });
    if (auto* down = Control<QAbstractButton>(kMoveDown))
        connect(down, &QAbstractButton::clicked, this, [this] { Move(true); });
    if (auto* restore = Control<QAbstractButton>(kRestore)) {
        connect(restore, &QAbstractButton::clicked, this, [this] {
            m_order.RestoreDefault();
            ShowList(-1);
        });
    }
    ShowList(-1);
}

void CTestOrderDialog::ShowList(int selection) {
    if (m_pList == nullptr)
        return;
    m_pList->clear();
    for (const std::string& name : m_order.Names())
        m_pList->addItem(QString::fromStdString(name));
    if (selection >= 0)
        m_pList->setCurrentRow(selection);
}

void CTestOrderDialog::Move(bool down) {
    if (m_pList == nullptr)
        return;
    const int selected = m_pList->currentItem() != nullptr ? m_pList->currentRow() : -1;
    if (selected < 0)
        return;
    // An unchanged index means the order stayed as it was and the list needs no update.
    const int moved = down ? m_order.MoveDown(selected) : m_order.MoveUp(selected);
    if (moved == selected)
        return;
    // Both texts change places; the list stays in running order, not sorted.
    QListWidgetItem* item = m_pList->takeItem(selected);
    // The index counts after the removal: moving row 1 down to 2 first turns old row 2 into row 1,
    // so inserting at 2 lands below it.
    m_pList->insertItem(moved, item);
    m_pList->setCurrentRow(moved);
}

}  // namespace orvel

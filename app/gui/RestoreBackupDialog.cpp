/*
 * Lists a unit's backups in a table and lets the user pick one that can be read. The constructor
 * builds the widgets, connects them and preselects a row; selection changes then decide whether
 * Restore is enabled. Restoring only records the chosen path and ends the dialog, and the caller
 * fetches the path afterwards. Table rows and the copied choices share one index, so the table
 * must stay unsorted.
 */
#include "RestoreBackupDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvel {

CRestoreBackupDlg::CRestoreBackupDlg(const std::vector<CEEPROMDoc::BackupChoice>& choices,
                                     const QString& unit, const QString& folder, QWidget* parent)
    : QDialog(parent), m_choices(choices) {
    setWindowTitle(kCaption);
    setObjectName("RestoreBackup");
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(
        choices.empty() ? QString(kNone)
                        : QString("Backups of the control unit %1, newest first. The one you "
                                  "choose is loaded like an opened file.")
                              .arg(unit),
        this);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    // One row per choice, in the order given; the handlers use the row number to index m_choices.
    m_pList = new QTableWidget(static_cast<int>(choices.size()), 2, this);
    m_pList->setObjectName("backupList");
    m_pList->setHorizontalHeaderLabels({"Time", "Differs from the unit now in"});
    m_pList->verticalHeader()->setVisible(false);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setWordWrap(false);
    m_pList->horizontalHeader()->setStretchLastSection(true);
    for (size_t i = 0; i < choices.size(); ++i) {
        const int row = static_cast<int>(i);
        auto* time = new QTableWidgetItem(QString::fromStdString(choices[i].entry.time));
        auto* difference = new QTableWidgetItem(QString::fromStdString(choices[i].differences));
        // The tooltip carries the file path and the full text, since without word wrap a long
        // difference can be cut off in its cell.
        difference->setToolTip(QString::fromStdString(choices[i].entry.path + "\n" +
                                                      choices[i].differences));
        if (!choices[i].readable) {
            // Without flags the row is greyed and cannot be selected, yet it stays visible with
            // its text.
            for (QTableWidgetItem* item : {time, difference})
                item->setFlags(Qt::NoItemFlags);
        }
        m_pList->setItem(row, 0, time);
        m_pList->setItem(row, 1, difference);
    }
    m_pList->resizeColumnToContents(0);
    m_pList->setColumnWidth(0, m_pList->columnWidth(0) + 16);
    // With no backups the heading says so, and an empty grid is not shown.
    m_pList->setVisible(!choices.empty());
    layout->addWidget(m_pList, 1);

    auto* where = new QLabel(QString("Folder: %1").arg(folder), this);
    where->setObjectName("backupFolder");
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setWordWrap(true);
    layout->addWidget(where);

    auto* buttons = new QDialogButtonBox(this);
    m_pRestore = buttons->addButton("&Restore", QDialogButtonBox::AcceptRole);
    m_pRestore->setObjectName("c1");
    // Stays disabled until a readable row is selected; with no readable backup it is never
    // enabled.
    m_pRestore->setEnabled(false);
    m_pRestore->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("c2");
    layout->addWidget(buttons);

    connect(m_pRestore, &QPushButton::clicked, this, &CRestoreBackupDlg::OnRestore);
    // Only this button gives kIdCancel. Escape goes through QDialog::reject() and gives 0, so
    // callers should test for kIdRestore.
    connect(cancel, &QPushButton::clicked, this, [this] { done(kIdCancel); });
    connect(m_pList, &QTableWidget::itemSelectionChanged, this,
            &CRestoreBackupDlg::OnSelectionChanged);
    connect(m_pList, &QTableWidget::cellDoubleClicked, this, [this] { OnRestore(); });
    // The newest backup that can be read is chosen at first.
    for (size_t i = 0; i < choices.size(); ++i) {
        // The first readable row is taken: if row 0 is unreadable and row 1 is readable, row 1 is
        // selected. This must follow the connections above, because the selection signal is what
        // enables Restore.
        if (choices[i].readable) {
            m_pList->selectRow(static_cast<int>(i));
            break;
        }
    }
    resize(640, 380);
}

void CRestoreBackupDlg::OnSelectionChanged() {
    const QList<QTableWidgetItem*> selected = m_pList->selectedItems();
    // A selected row yields an item for each column, all with the same row number, so the first is
    // enough. The -1 for no selection is tested before the cast to an index.
    const int row = selected.isEmpty() ? -1 : selected.first()->row();
    m_pRestore->setEnabled(row >= 0 && m_choices[static_cast<size_t>(row)].readable);
}

// Runs for the button and for a double click. The double click does not pass through the button's
// enabled state, so selection and readability are checked again here.
void CRestoreBackupDlg::OnRestore() {
    const QList<QTableWidgetItem*> selected = m_pList->selectedItems();
    if (selected.isEmpty())
        return;
    const auto& choice = m_choices[static_cast<size_t>(selected.first()->row())];
    if (!choice.readable)
        return;
    // Stored before the dialog ends, so the path is there once the caller sees kIdRestore; on
    // every other way out it stays empty.
    m_strChosen = QString::fromStdString(choice.entry.path);
    done(kIdRestore);
}

}  // namespace orvel

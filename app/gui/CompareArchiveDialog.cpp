/*
 * Builds the comparison dialog once in the constructor, copying the result's texts into labels and
 * table items, so no reference to the result is kept. The loadable flag steers most of it: the
 * ending of the summary, the greying of rows, the text of the note and whether the load button
 * works. Nothing is written to the unit here; the caller runs the dialog and then asks
 * LoadChosen().
 */
#include "CompareArchiveDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvel {

namespace {

// Counts the rows with loadChanges set to tell how much a load would alter. Five rows of which two
// change give "5 differences; loading the archive changes 2 of them." The empty case returns
// first, so the later tests for every row and for none cannot both hold. When the archive is not
// loadable the sentence stops after the count, as there is no load to describe.
QString SummaryText(const ComparisonResult& result) {
    const auto differences = static_cast<int>(result.rows.size());
    if (differences == 0)
        return "The archive holds the same settings as the control unit.";
    int changed = 0;
    for (const ComparisonRow& row : result.rows)
        changed += row.loadChanges ? 1 : 0;
    QString text =
        differences == 1 ? QString("1 difference") : QString("%1 differences").arg(differences);
    if (!result.loadable)
        return text + ".";
    if (changed == differences)
        return text + "; loading the archive changes every one.";
    if (changed == 0)
        return text + "; loading the archive changes none of them.";
    return text + QString("; loading the archive changes %1 of them.").arg(changed);
}

}  // namespace

CCompareArchiveDlg::CCompareArchiveDlg(const ComparisonResult& result, const QString& fileTitle,
                                       QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString(kCaption) + " - " + fileTitle);

    // The three values go in through one arg() call, which replaces the markers in a single pass.
    // Chained calls would also replace a marker such as %2 that happens to stand in a file name.
    auto* systems = new QLabel(QString("Control unit: %1\nArchive: %2, %3")
                                   .arg(QString::fromStdString(result.unitSystem), fileTitle,
                                        QString::fromStdString(result.archiveSystem)),
                               this);
    systems->setObjectName("systems");
    systems->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_pSummary = new QLabel(SummaryText(result), this);
    m_pSummary->setObjectName("summary");

    m_pTable = new QTableWidget(static_cast<int>(result.rows.size()), 3, this);
    m_pTable->setObjectName("differences");
    m_pTable->setHorizontalHeaderLabels({"Feature", "Unit", "Archive"});
    m_pTable->verticalHeader()->hide();
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTable->setAlternatingRowColors(true);
    m_pTable->setWordWrap(false);
    const QColor kept = palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < m_pTable->rowCount(); ++i) {
        const ComparisonRow& row = result.rows[static_cast<size_t>(i)];
        const QString cells[] = {QString::fromStdString(row.name), QString::fromStdString(row.unit),
                                 QString::fromStdString(row.archive)};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Grey means that a load would leave the unit's value alone, so rows stay normal when
            // the archive cannot be loaded at all.
            if (!row.loadChanges && result.loadable) {
                item->setForeground(kept);
                item->setToolTip(kKeptTip);
            }
            m_pTable->setItem(i, column, item);
        }
    }
    QHeaderView* header = m_pTable->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    m_pTable->setVisible(!result.rows.empty());

    auto* note = new QLabel(this);
    note->setObjectName("note");
    note->setWordWrap(true);
    if (result.loadable) {
        note->setText(
            "Load Archive writes the archive's settings into the control unit, as File > Open "
            "does. Greyed rows keep the unit's value.");
    } else {
        note->setText(QString::fromStdString(result.notLoadable));
        QFont bold = note->font();
        bold.setBold(true);
        note->setFont(bold);
    }

    auto* buttons = new QDialogButtonBox(this);
    m_pLoad = buttons->addButton(kLoadText, QDialogButtonBox::AcceptRole);
    m_pLoad->setObjectName("load");
    m_pLoad->setEnabled(result.loadable);
    m_pClose = buttons->addButton(QDialogButtonBox::Close);
    m_pClose->setObjectName("close");
    // Enter never writes the unit by accident: Close is the default button.
    m_pLoad->setAutoDefault(false);
    m_pClose->setDefault(true);
    // The flag is set before accept(), so code that runs when the dialog closes already reads the
    // right LoadChosen(). The box's own accepted signal is not connected.
    connect(m_pLoad, &QPushButton::clicked, this, [this] {
        m_bLoadChosen = true;
        accept();
    });
    // Close has the reject role in a button box, so it ends the dialog here with LoadChosen()
    // still false.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(systems);
    layout->addWidget(m_pSummary);
    layout->addWidget(m_pTable, 1);
    layout->addWidget(note);
    layout->addWidget(buttons);
    // Fits inside the 800 x 600 main window with room for its frame.
    resize(620, result.rows.empty() ? 220 : 440);
    (result.rows.empty() ? static_cast<QWidget*>(m_pClose) : m_pTable)->setFocus();
}

}  // namespace orvel

/*
 * Shows the document's word image in a grid and sends edits back through SetWord. Cells are filled
 * from the image by WordText, and a cell is read from it again when the user leaves it.
 * m_strAddress holds the current index as hexadecimal text and serves both as the write address
 * and as the cursor handed to the memory object. After construction OnInitialUpdate must be called
 * to fill the cells and restore the cursor. The document must outlive the view, as the destructor
 * still uses it.
 */
#include "EEPROMDataView.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "EEPROMDoc.h"
#include "FormLoader.h"
#include "OrvelUserView.h"
#include "WaitCursor.h"

namespace orvel {
namespace {

// Draws the red frame on the current cell, over the cell's own painting.
class CurrentCellFrame : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The frame follows currentIndex(), since selection is switched off in this grid. The inset
    // keeps the three-pixel line within the cell's own rectangle.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (view == nullptr || view->currentIndex() != index)
            return;
        painter->save();
        painter->setPen(QPen(QColor(255, 0, 0), 3));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(2, 2, -3, -3));
        painter->restore();
    }
};

bool IsHexDigit(QChar c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

// Walks from the right and stops once the weight passes 4096, so "12345" reads as 0x2345, while
// "1F" gives 15 * 1 + 1 * 16 = 31. A foreign character adds nothing but still uses up its place;
// text that must be rejected for it goes through NormaliseEntry first.
int CEEPROMDataView::ReadHex(const QString& text) {
    int value = 0;
    int weight = 1;
    for (int i = static_cast<int>(text.size()) - 1; i >= 0 && weight <= 4096; --i, weight *= 16) {
        const QChar c = text[i];
        int digit = 0;
        if (c >= '1' && c <= '9')
            digit = c.unicode() - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c.unicode() - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c.unicode() - 'a' + 10;
        value += digit * weight;
    }
    return value;
}

// "1a" becomes "001A". An empty entry counts as valid, since all_of holds for an empty range, and
// becomes "0000". Longer text is not cut; the value box limits its input to four characters.
QString CEEPROMDataView::NormaliseEntry(const QString& entry, bool* valid) {
    const QString upper = entry.toUpper();
    *valid = std::all_of(upper.begin(), upper.end(), IsHexDigit);
    return *valid ? upper.rightJustified(4, '0') : QString();
}

CEEPROMDataView::CEEPROMDataView(CEEPROMDoc& doc, MessageBoxSeam& messages, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_messages(messages) {
    setWindowTitle("EEPROM Data");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pForm = FormLoader::LoadForm(kForm, this);
    if (m_pForm == nullptr)
        return;
    layout->addWidget(m_pForm);
    m_pGrid = FindControl<QTableWidget>(m_pForm, kGrid);
    m_pAddress = FindControl<QLineEdit>(m_pForm, kAddress);
    m_pValue = FindControl<QLineEdit>(m_pForm, kValue);
    if (m_pGrid == nullptr || m_pAddress == nullptr || m_pValue == nullptr)
        return;
    m_pGrid->setRowCount(kRows);
    m_pGrid->setColumnCount(kColumns);
    m_pGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pGrid->setSelectionMode(QAbstractItemView::NoSelection);
    // A view does not take ownership of its delegate, so the grid is made the parent that deletes
    // it.
    m_pGrid->setItemDelegate(new CurrentCellFrame(m_pGrid));
    m_pGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_pGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QStringList columns, rows;
    for (int c = 0; c < kColumns; ++c)
        columns << QString("+%1").arg(c);
    // A row header is the index of the row's first word: row 2 is labelled 10, and with column +3
    // that makes word 13, decimal 19.
    for (int r = 0; r < kRows; ++r)
        rows << QString::asprintf("%02X", r * kColumns);
    m_pGrid->setHorizontalHeaderLabels(columns);
    m_pGrid->setVerticalHeaderLabels(rows);
    // The cells need their items before the signal is connected, since the handlers use item()
    // without a null test.
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            m_pGrid->setItem(r, c, item);
        }
    }
    m_pValue->setMaxLength(4);
    m_pGrid->installEventFilter(this);
    m_pValue->installEventFilter(this);
    connect(m_pGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { OnCurrentCellChanged(row, column); });
    if (auto* refresh = FindControl<QAbstractButton>(m_pForm, kRefresh)) {
        connect(refresh, &QAbstractButton::clicked, this, &CEEPROMDataView::OnRefresh);
    }
}

CEEPROMDataView::~CEEPROMDataView() {
    if (CBaseEEPROMClass* memory = Memory())
        memory->SetGridCursor(ReadHex(m_strAddress));
}

CBaseEEPROMClass* CEEPROMDataView::Memory() const {
    return m_doc.m_pEEPROM.get();
}

// Gives an empty text when there is no memory object or no image, which leaves the cell blank. The
// index is not checked here; callers pass row * kColumns + column, 0 to 127.
QString CEEPROMDataView::WordText(int index) const {
    CBaseEEPROMClass* memory = Memory();
    const uint16_t* image = memory ? memory->GetWordPtr(0, false) : nullptr;
    return image ? QString::asprintf("%04X", image[index]) : QString();
}

void CEEPROMDataView::OnInitialUpdate() {
    if (m_pGrid == nullptr)
        return;
    m_pGrid->setFocus();
    // Cursor 19 gives row 2, column 3. FillGrid ends in ShowCurrentCell, which overwrites
    // m_strAddress with the grid's current cell, so the saved cursor is put back after it. m_nRow
    // and m_nColumn are set before setCurrentCell, whose handler rewrites the cell they name.
    const int cursor = Memory() ? Memory()->GetGridCursor() : 0;
    m_nRow = cursor / kColumns;
    m_nColumn = cursor % kColumns;
    FillGrid();
    m_strAddress = QString::asprintf("%02X", cursor);
    m_pGrid->setCurrentCell(m_nRow, m_nColumn);
    ShowCurrentCell();
}

void CEEPROMDataView::FillGrid() {
    if (m_pGrid == nullptr)
        return;
    WaitCursor wait;
    m_bRefreshing = true;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c)
            m_pGrid->item(r, c)->setText(WordText(r * kColumns + c));
    }
    ShowCurrentCell();
    m_bRefreshing = false;
}

// The grid reports -1 while no cell is current; qMax turns that into the first word.
void CEEPROMDataView::ShowCurrentCell() {
    const int row = qMax(0, m_pGrid->currentRow());
    const int column = qMax(0, m_pGrid->currentColumn());
    m_strAddress = QString::asprintf("%02X", column + row * kColumns);
    m_strValue = m_pGrid->item(row, column)->text();
    m_pAddress->setText(m_strAddress);
    m_pValue->setText(m_strValue);
}

void CEEPROMDataView::OnCurrentCellChanged(int row, int column) {
    if (m_bRefreshing || row < 0 || column < 0)
        return;
    ShowCurrentCell();
    // Reads the cell being left from the image again, so the table goes back to what the memory
    // holds. m_nRow and m_nColumn still name the old cell here and may change only afterwards.
    m_pGrid->item(m_nRow, m_nColumn)->setText(WordText(m_nRow * kColumns + m_nColumn));
    m_nRow = row;
    m_nColumn = column;
}

void CEEPROMDataView::OnRefresh() {
    if (Memory() == nullptr)
        return;
    {
        WaitCursor wait;
        Memory()->Upload();
    }
    FillGrid();
}

void CEEPROMDataView::OnEnterInValueBox() {
    QTableWidgetItem* current = m_pGrid->currentItem();
    if (current == nullptr)
        return;
    const QString old = current->text();
    bool valid = false;
    const QString padded = NormaliseEntry(m_pValue->text(), &valid);
    // A rejected entry stays in the box, selected, so that the next keystroke replaces it; SetWord
    // is not reached.
    if (!valid) {
        current->setText(old);
        m_pValue->selectAll();
        m_pValue->setFocus();
        return;
    }
    m_strValue = padded;
    m_pAddress->setText(m_strAddress);
    m_pValue->setText(m_strValue);
    if (CBaseEEPROMClass* memory = Memory()) {
        if (!memory->SetWord(ReadHex(m_strAddress), static_cast<uint16_t>(ReadHex(m_strValue)))) {
            COrvelUserView::ShowNotProgrammed(m_messages, &m_doc);
        }
    }
    m_pGrid->setFocus();
    current->setText(m_strValue);
}

// Enter in the grid moves to the value box, and Enter there writes the word; returning true keeps
// the key from the control itself. The focus event is passed on after the cursor is saved.
bool CEEPROMDataView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched == m_pValue) {
        if (CBaseEEPROMClass* memory = Memory())
            memory->SetGridCursor(ReadHex(m_strAddress));
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_pGrid) {
                m_pValue->setFocus();
                m_pValue->selectAll();
                return true;
            }
            if (watched == m_pValue) {
                OnEnterInValueBox();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvel

#pragma once
// CEEPROMDataView: the raw view of the control unit's memory image — 128 words as 16 rows of
// 8 four-digit hexadecimal cells, with the current word's index and value in two boxes below.
// The user moves through the table, types a new value and writes it with Enter, or re-reads
// the whole image from the unit. The current cell carries a red frame. The memory object's
// grid cursor keeps the current word while the view is closed.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "MessageBox.h"

class QLineEdit;
class QTableWidget;

namespace orvel {

class CEEPROMDoc;
class CBaseEEPROMClass;

class CEEPROMDataView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kForm = 378;
    static constexpr int kAddress = 1113;
    static constexpr int kValue = 1114;
    static constexpr int kRefresh = 1167;
    static constexpr int kGrid = 1817;
    static constexpr int kRows = 16;
    static constexpr int kColumns = 8;

    // Reads a text as hexadecimal: from the last character back, at most four characters with
    // weights 1, 16, 256, 4096; characters that are not hexadecimal digits count 0.
    static int ReadHex(const QString& text);
    // Upper-case entry padded with "0" to four characters; empty when the entry has a character
    // other than 0-9, A-F (either case).
    static QString NormaliseEntry(const QString& entry, bool* valid);

    CEEPROMDataView(CEEPROMDoc& doc, MessageBoxSeam& messages, QWidget* parent = nullptr);
    ~CEEPROMDataView() override;

    void OnInitialUpdate();
    void FillGrid();

    QTableWidget* Grid() const { return m_pGrid; }
    QLineEdit* AddressBox() const { return m_pAddress; }
    QLineEdit* ValueBox() const { return m_pValue; }
    QWidget* Form() const { return m_pForm; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CBaseEEPROMClass* Memory() const;
    void ShowCurrentCell();
    void OnCurrentCellChanged(int row, int column);
    void OnEnterInValueBox();
    void OnRefresh();
    QString WordText(int index) const;

    CEEPROMDoc& m_doc;
    MessageBoxSeam& m_messages;
    QWidget* m_pForm = nullptr;
    QTableWidget* m_pGrid = nullptr;
    QLineEdit* m_pAddress = nullptr;
    QLineEdit* m_pValue = nullptr;
    QString m_strAddress;
    QString m_strValue;
    bool m_bRefreshing = false;
    int m_nColumn = 0;
    int m_nRow = 0;
};

}  // namespace orvel

#pragma once
// CCompareArchiveDlg: "Compare with Archive" — the features in which the control unit and a
// configuration archive differ, one row each (feature, unit, archive), and a button that loads
// the archive into the unit. A view of an ArchiveComparison: it shows the result and reports
// whether the user chose to load; the main frame does the loading, as File > Open does.
//
// Rows whose value the unit keeps when the archive is loaded (valet code, serial number, ...)
// are shown greyed and say so in their tool tip.

#include <QDialog>

#include "ArchiveComparison.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace orvel {

class CCompareArchiveDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Compare with Archive";
    static constexpr const char* kLoadText = "&Load Archive";
    static constexpr const char* kKeptTip = "Loading the archive keeps the unit's value";

    // result: a comparison that was made (compared is true); fileTitle: the archive's file name.
    CCompareArchiveDlg(const ComparisonResult& result, const QString& fileTitle,
                       QWidget* parent = nullptr);

    // The user pressed the load button (the dialog was accepted by it).
    bool LoadChosen() const { return m_bLoadChosen; }

    QTableWidget* Table() const { return m_pTable; }
    QPushButton* LoadButton() const { return m_pLoad; }
    QPushButton* CloseButton() const { return m_pClose; }
    QLabel* Summary() const { return m_pSummary; }

private:
    QTableWidget* m_pTable = nullptr;
    QLabel* m_pSummary = nullptr;
    QPushButton* m_pLoad = nullptr;
    QPushButton* m_pClose = nullptr;
    bool m_bLoadChosen = false;
};

}  // namespace orvel

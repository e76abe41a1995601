#pragma once
// "Restore Backup": the connected unit's backups, newest first, each with its time and what
// differs between it and the unit now. The chosen one is loaded as "Open" loads an archive
// (the main frame does that); a backup that cannot be read is listed with the reason and
// cannot be chosen.

#include <QDialog>
#include <QString>
#include <vector>

#include "EEPROMDoc.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace orvel {

class CRestoreBackupDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Restore Backup";
    static constexpr const char* kNone = "There is no backup of this control unit yet.";
    static constexpr int kIdRestore = 1;
    static constexpr int kIdCancel = 2;

    // unit: "MBQ MBQ12345A6BC"; folder: where the unit's backups are.
    CRestoreBackupDlg(const std::vector<CEEPROMDoc::BackupChoice>& choices, const QString& unit,
                      const QString& folder, QWidget* parent = nullptr);

    // The chosen backup's file, once the dialog ended with kIdRestore.
    QString ChosenPath() const { return m_strChosen; }
    QTableWidget* List() const { return m_pList; }
    QPushButton* RestoreButton() const { return m_pRestore; }

private:
    void OnSelectionChanged();
    void OnRestore();

    std::vector<CEEPROMDoc::BackupChoice> m_choices;
    QTableWidget* m_pList = nullptr;
    QPushButton* m_pRestore = nullptr;
    QString m_strChosen;
};

}  // namespace orvel

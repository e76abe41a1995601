#pragma once
// CIdCodeDlg: the small dialog in which the user types a new code twice (the valet code at
// start-up and on the user programming screens). Both boxes take up to four digits; Enter in the
// new-code box moves on to the confirmation box; CheckEntry accepts an entry only when both are
// filled in, equal and without a leading zero.

#include <QString>

#include "FormDialog.h"
#include "MessageBox.h"

class QLineEdit;

namespace orvel {

class CIdCodeDlg : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 236;
    static constexpr int kCurrent = 1664;
    static constexpr int kNewCode = 1252;
    static constexpr int kConfirmCode = 1253;

    CIdCodeDlg(const QString& caption, QWidget* parent = nullptr);

    QString m_strCurrent;  // shown, set by the caller before exec()
    QString m_strNew;      // read by the caller afterwards
    QString m_strConfirm;

    int exec() override;
    // The acceptance check; shows its own message when the two codes differ or start with 0.
    bool CheckEntry(MessageBoxSeam& messages) const;
    bool CheckEntry() const { return CheckEntry(Messages()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PullFields();
    QString m_strCaption;
    QLineEdit* m_pNew = nullptr;
    QLineEdit* m_pConfirm = nullptr;
};

}  // namespace orvel

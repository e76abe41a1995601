#pragma once
// The progress seam shown on screen: the modeless dialog 170 with its one progress bar (the
// EEPROM upload, the interrogation) and the wait cursor.

#include <QPointer>

#include "FormDialog.h"
#include "Progress.h"

class QProgressBar;

namespace orvel {

class QtProgress final : public ProgressSeam {
public:
    static constexpr int kTemplate = 170;
    static constexpr int kBar = 1168;

    ~QtProgress() override;
    void Open(const std::string& caption, int rangeMax) override;
    void SetPosition(int position) override;
    void Close() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    // The dialog while it is open (for tests and screenshots).
    CFormDialog* Dialog() const { return m_pDialog; }
    QProgressBar* Bar() const;

private:
    QPointer<CFormDialog> m_pDialog;
};

}  // namespace orvel

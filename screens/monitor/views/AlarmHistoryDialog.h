#pragma once
// CAlarmHistoryDlg: the "8-EVENT RETROVA" dialog (template 144). Shows the reasons of the last
// eight alarm triggers, read from the unit or from the image by family, and hands them on to
// node 0xD1.

#include <array>
#include <string>

#include "FormDialog.h"
#include "ScreenContext.h"

namespace orvel {

class CAlarmHistoryDlg : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 144;
    static constexpr int kEventBoxes[8] = {1055, 1057, 1058, 1059, 1060, 1061, 1062, 1063};

    explicit CAlarmHistoryDlg(const ScreenContext& context, QWidget* parent = nullptr);

    // Reads the history, fills the boxes and hands it on; runs once, when the dialog first
    // shows.
    void OnInitDialog();
    const std::array<std::string, 8>& Texts() const { return m_texts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ScreenContext m_context;
    bool m_bInitialized = false;
    std::array<std::string, 8> m_texts;
};

}  // namespace orvel

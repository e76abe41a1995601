#pragma once
// CTestOrderDialog: "Diagnostics Orvel Test Order" (dialog template 203). Shows the tests in
// running order and lets the user move the selected one up or down or restore the order of the
// test data file. After OK the screen reads the order from Order().

#include <vector>

#include "FormDialog.h"
#include "TestOrder.h"

class QListWidget;

namespace orvel {

class CTestOrderDialog : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 203;
    static constexpr int kList = 1422;
    static constexpr int kMoveUp = 1423;
    static constexpr int kMoveDown = 1424;
    static constexpr int kRestore = 1426;

    CTestOrderDialog(const std::vector<CTestRecord>& tests, QWidget* parent = nullptr);

    const TestOrder& Order() const { return m_order.Order(); }
    QListWidget* List() const { return m_pList; }

private:
    void ShowList(int selection);
    void Move(bool down);

    CTestOrder m_order;
    QListWidget* m_pList = nullptr;
};

}  // namespace orvel

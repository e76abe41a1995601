#pragma once
// CSerialErrorDlg: "Serial Communication Error", shown when no port delivered a bus frame. The
// user retries the scan, reads the troubleshooting hints, leaves the program or picks a system
// to work with offline. The texts it shows are kept in the link document's dialog state
// across retries.

#include "FormDialog.h"
#include "SerialDataDoc.h"
#include "SystemTable.h"

class QComboBox;

namespace orvel {

class CSerialErrorDlg : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 375;
    static constexpr int kWorkOffline = 2111;  // dialog result of an offline choice
    static constexpr int kTroubleshoot = 2100;
    static constexpr int kSystemList = 2101;
    static constexpr int kSelectLabel = 2110;
    static constexpr int kErrorCode = 2108;
    static constexpr int kFirstPortText = 2104;
    static constexpr const char* kSelectSystem = ">>Select System<<";

    CSerialErrorDlg(ConnectionDialogState& state, const CSystemTable& table,
                    MessageBoxSeam& messages, QWidget* parent = nullptr);

    // Shows the dialog; the choice for the connection procedure.
    static ConnectionChoice Prompt(ConnectionDialogState& state, const CSystemTable& table,
                                   MessageBoxSeam& messages, QWidget* parent = nullptr);

private:
    void OnWorkOffline();
    void OnSystemChosen();
    void AddSorted(const QString& text);

    ConnectionDialogState& m_state;
    const CSystemTable& m_table;
    MessageBoxSeam& m_messages;
    QComboBox* m_pSystems = nullptr;
};

}  // namespace orvel

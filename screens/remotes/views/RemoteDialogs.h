#pragma once
// The remote transmitter dialogs:
//
//   CRemoteProgramming (137)        count, erase, learn remotes; a press opens an assignment
//   CProgramRanoxRemote (138)       5-button remote; the base of the other assignment dialogs
//   CProgramOEMRemote (139)         4-button remote
//   CProgramLyratRemote (140)       3-button remote
//   CProgramPaceraRemote (194)      4-button Pacera remote
//   CProgramPaceraDealerRemote (195) dealer remote: nothing to assign
//
// Each binds its template to a display-free core (CRemoteLearning, CRemoteAssignment) and only
// shows it: the pictures, the drop-downs, the texts. All are modal and created without parent
// by default.

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

#include "FormDialog.h"
#include "RemoteAssignment.h"
#include "RemoteLearning.h"
#include "ScreenContext.h"
#include "UnitLink.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace orvel {

// A label whose text reads from bottom to top (the bank labels of the 5-button dialog).
class CVerticalLabel : public QLabel {
    Q_OBJECT
public:
    explicit CVerticalLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The remote picture with this bitmap id, shown displayWidth pixels wide (a null pixmap for an
// unknown id).
QPixmap RemotePicture(int id, int displayWidth = 104);

// The assignment dialog of a kind, ready for its bank (the caller shows it with exec()).
std::unique_ptr<CFormDialog> CreateAssignmentDialog(RemoteDialog dialog,
                                                    const ScreenContext& context);

// --- Button assignment ---------------------------------------------------------------------

class CProgramRanoxRemote : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 138;
    static constexpr int kFactoryResetButton = 1180;
    static constexpr int kUserResetButton = 1181;
    static constexpr int kSaveDefaultsButton = 1182;
    static constexpr int kRowPictureFirst = 1160;

    explicit CProgramRanoxRemote(const ScreenContext& context, QWidget* parent = nullptr);
    ~CProgramRanoxRemote() override;

    void SetBank(int bank) { m_core.SetBank(bank); }
    void SetOpenedAfterLearning(bool on) { m_core.SetOpenedAfterLearning(on); }
    CRemoteAssignment& Core() { return m_core; }

    // The drop-down of a row (controls 1098, 1100, 1101, ... from the top).
    QComboBox* DropDown(int row) const;
    static int DropDownId(int row) { return row == 0 ? 1098 : 1099 + row; }

    // Fills the dialog and opens the core for the bank; exec() calls it first.
    void OnInitDialog();
    int exec() override;
    void done(int result) override;

protected:
    CProgramRanoxRemote(const ScreenContext& context, RemoteDialog dialog, int templateId,
                        QWidget* parent);

private:
    void ShowRows();
    void OnRowChosen(int row, int index);

    ScreenContext m_context;
    CRemoteAssignment m_core;
    std::vector<QComboBox*> m_dropDowns;
    bool m_bInitialized = false;
};

class CProgramOEMRemote : public CProgramRanoxRemote {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 139;
    explicit CProgramOEMRemote(const ScreenContext& context, QWidget* parent = nullptr)
        : CProgramRanoxRemote(context, RemoteDialog::FourButton, kTemplateId, parent) {}
};

class CProgramLyratRemote : public CProgramRanoxRemote {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 140;
    explicit CProgramLyratRemote(const ScreenContext& context, QWidget* parent = nullptr)
        : CProgramRanoxRemote(context, RemoteDialog::ThreeButton, kTemplateId, parent) {}
};

class CProgramPaceraRemote : public CProgramRanoxRemote {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 194;
    explicit CProgramPaceraRemote(const ScreenContext& context, QWidget* parent = nullptr)
        : CProgramRanoxRemote(context, RemoteDialog::Pacera, kTemplateId, parent) {}
};

// Shows that a dealer remote's buttons are fixed, and marks the unit as having one.
class CProgramPaceraDealerRemote : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 195;

    explicit CProgramPaceraDealerRemote(const ScreenContext& context, QWidget* parent = nullptr);
    int exec() override;
    // Whether the dealer-remote flag reached the unit (offline: nothing is written, true).
    bool FlagWritten() const { return m_bFlagWritten; }

private:
    ScreenContext m_context;
    bool m_bFlagWritten = false;
};

// --- Remote learning -----------------------------------------------------------------------

class CRemoteProgramming : public CFormDialog, private RemoteLearningHost {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 137;
    static constexpr int kCountBox = 1133;
    static constexpr int kInstruction = 1134;
    static constexpr int kEraseButton = 1135;
    static constexpr std::array<int, 3> kNewButtons = {1136, 1137, 1138};
    static constexpr std::array<int, 3> kDemoButtons = {1139, 1140, 1141};
    static constexpr std::array<int, 3> kSlotPictures = {1142, 1143, 1144};
    static constexpr int kTimerId = 50;
    static constexpr int kSlotPictureWidth = 156;

    explicit CRemoteProgramming(const ScreenContext& context, QWidget* parent = nullptr);
    ~CRemoteProgramming() override;

    CRemoteLearning& Core() { return *m_pCore; }
    bool TimerRunning() const { return m_timer.isActive(); }

    // Shows the slots and starts waiting for presses; exec() calls it first.
    void OnInitDialog();
    int exec() override;
    void done(int result) override;

private:
    // RemoteLearningHost
    void StartTimer() override;
    void StopTimer() override;
    void ShowFields() override;
    void SetWaitCursor(bool on) override;
    void RunAssignmentDialog(RemoteDialog dialog, int bank, bool openedAfterLearning) override;

    ScreenContext m_context;
    std::unique_ptr<UnitLink> m_pLink;
    std::unique_ptr<CRemoteLearning> m_pCore;
    QTimer m_timer;
    QLineEdit* m_pCount = nullptr;
    QLabel* m_pInstruction = nullptr;
    bool m_bInitialized = false;
    bool m_bWaitCursor = false;
};

}  // namespace orvel

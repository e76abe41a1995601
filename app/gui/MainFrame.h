#pragma once
// CMainFrame: the main window. It carries menu 129, toolbar 129 and the status bar, shows one
// screen at a time as a maximised child frame beside the home frame, opens and closes the
// screens by command, enables each command from the application's flags and the live system
// state, and keeps the caption.
//
// Commands are re-evaluated when something they depend on changes (CommandStateChanged, a
// frame activated or closed) and on the 500 ms link-status timer; there is no idle loop. A
// disabled command carries its reason (CommandEnabling) as tool tip and status tip.
//
// The frame owns its caption: the prefix of UpdateTitle, the suffix of SetTitleSuffix and,
// while a screen with a caption of its own is open, " - [" + that caption + "]". Closing a
// screen always brings the home screen to the front.

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>

#include "ChildFrame.h"
#include "CommandEnabling.h"
#include "HelpWindow.h"
#include "ScreenContext.h"
#include "ScreenRegistry.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;

namespace orvel {

class COrvelApp;
class Clock;

class CMainFrame : public QMainWindow, public ShellFrame {
    Q_OBJECT
public:
    enum Slot {
        SLOT_MONITOR,
        SLOT_INSTALLER,
        SLOT_USER,
        SLOT_INPUTS,
        SLOT_EEPROM,
        SLOT_REMOTE_START,
        SLOT_VOICE,
        SLOT_WINDOWS,
        SLOT_DIAGNOSTICS,
        SLOT_COUNT
    };
    static constexpr int kLinkTimer = 123;
    static constexpr int kLinkTimerMs = 500;
    static constexpr const char* kCommunicationActive = "COMMUNICATION ACTIVE";
    static constexpr const char* kCommunicationLost = "COMMUNICATION LOST";
    static constexpr const char* kLocked = "LOCKED";
    static constexpr const char* kOffline = "OFFLINE";
    static constexpr const char* kDealerMode = "DEALER MODE";
    static constexpr const char* kNotInTable = "-----------";
    static constexpr const char* kImageNotRead =
        "The control unit's memory was not read completely, so nothing was written.";
    static constexpr const char* kOpenQuestion =
        "Opening a file will overwrite current settings.\n Do you want to continue";
    static constexpr const char* kOpenFilter = "Orvel Archive (*.ORX *.orx)";
    static constexpr const char* kCompareNotRead =
        "The control unit's memory was not read completely, so it cannot be compared with an "
        "archive.";
    static constexpr const char* kWritingArchive =
        "Writing the configuration to the control unit. Standby...";
    static constexpr const char* kSaveFilter = "OrvelArchive (*.orx);;All Files (*)";

    // windowSettings: the file that keeps the window's size and place between runs (empty: the
    // window opens at 800 x 600 and its place is not kept).
    CMainFrame(COrvelApp& app, const ScreenRegistry& registry, MessageBoxSeam& messages,
               Clock& clock, const QString& windowSettings = QString());
    ~CMainFrame() override;

    // --- ShellFrame ---
    void SetArmedLock(bool armed) override;
    bool ArmedLock() const override { return m_bArmedLock; }
    void SetTitleSuffix(const QString& suffix) override;
    void CommandStateChanged() override { UpdateCommands(); }
    void StopLinkTimerAndClose() override;

    void SetTitlePrefix(const QString& prefix);
    // Whether the user guide's library is there ("Help Topics" is enabled only then).
    void SetHelpInstalled(bool installed);
    // The guide's window, once "Help Topics" has opened it.
    CHelpWindow* HelpWindow() const { return m_pHelpWindow; }
    // The guide's section about the screen that is open now (empty: the guide's start).
    QString HelpTopic() const;
    const QString& TitlePrefix() const { return m_strTitlePrefix; }
    // The caption the window shows now.
    QString Caption() const;
    // The caption for a prefix, a suffix and the caption of the open screen (empty: home or a
    // screen without a caption of its own).
    static QString ComposeCaption(const QString& prefix, const QString& suffix,
                                  const QString& screenCaption);
    // Puts the window where the last run left it; false when nothing was kept.
    bool RestoreWindowPlace();

    // The home frame (created once) and frames that belong to no slot (the EEPROM grid that
    // start-up opens, the link trace).
    CChildFrame* CreateHomeFrame();
    CChildFrame* AddDocumentFrame(QWidget* view, const QString& caption);

    // Runs a command as the menu, toolbar, accelerator or home form would (disabled commands
    // do nothing).
    void RunCommand(int id);
    bool IsEnabled(int id) const;
    QAction* Action(int id) const { return m_actions.value(id); }

    // Opens (or reopens) the screen of a screen command. False when it did not open: the
    // screen that was open refused to close, or no view exists for the screen.
    bool OpenScreen(int commandId);
    CChildFrame* SlotFrame(int slot) const { return m_slots[static_cast<size_t>(slot)]; }
    // The screen frame that is open now (one at a time), or null.
    CChildFrame* OpenScreenFrame() const;
    CChildFrame* HomeFrame() const { return m_pHomeFrame; }
    CChildFrame* ActiveFrame() const;
    QMdiArea* MdiArea() const { return m_pMdi; }

    QString CommunicationPane() const;
    QString DealerPane() const;
    // The lock indicator: shown while the armed lock holds the programming screens.
    QLabel* LockPane() const { return m_pLockPane; }
    // A notice that stays in the status bar (a backup that could not be written).
    void ShowNotice(const QString& text);
    QLabel* NoticePane() const { return m_pNoticePane; }
    // Why a command is disabled now; empty when it is enabled.
    QString DisabledReason(int id) const;
    void UpdateCommands();
    void UpdateStatusPanes();
    ScreenContext MakeContext() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

public:
    struct ScreenCommand;

private:
    static const ScreenCommand* FindScreenCommand(int id);
    ScreenKey KeyOf(const ScreenCommand& command) const;
    bool HasView(int id) const;
    CommandState CurrentState() const;

    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    // The lock indicator: shown while programming is locked, unless the message pane says why.
    void ShowLockPane();
    QAction* MakeAction(int id, const QString& text, const QKeySequence& key = {});
    bool CloseCurrentScreen();
    void ShowHome();
    void UpdateCaption();
    void ApplyReason(int id, QAction* action, const QString& reason);
    void OnFrameActivated(QMdiSubWindow* window);
    void OnFrameClosed(CChildFrame* frame);
    void OnLinkTimer();

    void OnHome();
    void OnFileOpen();
    // The file dialog of Open and Compare with Archive (orvel mode off while it is shown, the
    // unit's pause after it): the chosen file when it can be read, else empty.
    QString ChooseArchive(const QString& caption);
    void OnCompareArchive();
    void OnRestoreBackup();
    // Loads an archive into the image and the unit as "Open" does once the file is chosen.
    void LoadArchive(const QString& path);
    void OnFileSave();
    void OnProgramAlarm();
    void OnAlarmHistory();
    void OnLastAccess();
    void OnControlUnitInfo();
    void OnAbout();
    void OnHelpTopics();

    COrvelApp& m_app;
    const ScreenRegistry& m_registry;
    MessageBoxSeam& m_messages;
    Clock& m_clock;

    QPointer<QMdiSubWindow> m_hCurrentScreen;
    QPointer<CChildFrame> m_pHomeFrame;
    std::array<QPointer<CChildFrame>, SLOT_COUNT> m_slots;
    bool m_bArmedLock = false;
    QString m_strTitlePrefix;
    QString m_strTitleSuffix;
    bool m_bSettingCaption = false;
    QString m_strWindowSettings;
    bool m_bHelpInstalled = false;
    QPointer<CHelpWindow> m_pHelpWindow;

    QMdiArea* m_pMdi = nullptr;
    QLabel* m_pCommunicationPane = nullptr;
    QLabel* m_pDealerPane = nullptr;
    QLabel* m_pLockPane = nullptr;
    QLabel* m_pNoticePane = nullptr;
    QHash<int, QAction*> m_actions;
    // The toolbar's own actions, by command (they show a short text).
    QHash<int, QAction*> m_toolActions;
    QTimer m_linkTimer;
};

}  // namespace orvel

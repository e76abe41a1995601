/*
 * Builds the main window around an MDI area and sends menu, toolbar and home-form actions as
 * command ids through RunCommand. DisabledReason works out from a snapshot of the application's
 * state whether a command may run; an empty text means yes, and any other text becomes the tip on
 * the greyed item. Screens sit in m_slots, one frame to a slot, while m_hCurrentScreen names the
 * frame that navigation will close, which can differ from the MDI area's active one. OpenScreen
 * closes the current screen before it builds the next, and OnFrameClosed empties the slot and
 * falls back to home. Loading, saving and programming go through m_app.m_pEEPROMDoc, whose
 * presence the command check establishes beforehand.
 */
#include "MainFrame.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include "CompareArchiveDialog.h"
#include "EEPROMDataView.h"
#include "HelpTopics.h"
#include "HomeViews.h"
#include "OrvelApp.h"
#include "OrvelUserView.h"
#include "RestoreBackupDialog.h"
#include "SystemInfoDialog.h"
#include "WaitCursor.h"
#include "WholeFile.h"

namespace orvel {

// One row per screen command: the slot it fills, the view that implements it, its document
// and its caption (nullptr: the view's own caption).
struct CMainFrame::ScreenCommand {
    // An EEPROM row is refused by HasView while the application has no EEPROM document; a Link row
    // has no such condition.
    enum Document { Link, EEPROM };
    int id;
    int slot;
    // A pointer to member, so the class is read from the application when the screen is needed and
    // not when the table is built.
    ViewClass COrvelApp::*typeClass;  // the type-dependent screens
    // KeyOf ignores this when typeClass is set, so the type-dependent rows carry Monitor merely as
    // a filler.
    FixedScreen fixed;                // the others
    Document document;
    // The texts end in " - " because OpenScreen appends the archive title to them.
    const char* caption;
};

namespace {
// The null pointer to member is what KeyOf tests to choose the row's fixed screen.
constexpr ViewClass COrvelApp::*kFixed = nullptr;

// A menu item's text without its mnemonic and key hint: "&User Programming\tF2" → "User
// Programming".
// A screen opens with its first control taking the keyboard, as a dialog does.
void FocusFirstControl(QWidget* view) {
    // The focus chain is a ring that can run through widgets outside the view, so the walk ends
    // when it comes back to its start. If nothing qualifies, the focus stays where it was.
    for (QWidget* widget = view->nextInFocusChain(); widget != nullptr && widget != view;
         widget = widget->nextInFocusChain()) {
        // Visibility is asked relative to the view, so the test also works while the view's own
        // parents are still hidden. Widgets that take focus by click alone fail the TabFocus test.
        if (view->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isVisibleTo(view) && widget->isEnabled()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QString CommandName(const QAction* action) {
    QString text = action->text().section('\t', 0, 0);
    // A doubled ampersand stands for a real one, so it is parked as character 1 while the single
    // ones are removed. "&Inputs && Outputs\tF4" loses its key hint, then becomes "Inputs &
    // Outputs".
    text.replace("&&", QChar(1));
    text.remove('&');
    return text.replace(QChar(1), '&');
}
}  // namespace

// clang-format off
static const CMainFrame::ScreenCommand kScreenCommands[] = {
    {ID_USER_PROGRAMMING,      CMainFrame::SLOT_USER,         &COrvelApp::m_pUserViewClass,      FixedScreen::Monitor,     CMainFrame::ScreenCommand::EEPROM, "User Programming Control - "},
    {ID_INSTALLER_PROGRAMMING, CMainFrame::SLOT_INSTALLER,    &COrvelApp::m_pInstallerViewClass, FixedScreen::Monitor,     CMainFrame::ScreenCommand::EEPROM, "Installer Programming Control - "},
    {ID_INPUTS_OUTPUTS,        CMainFrame::SLOT_INPUTS,       &COrvelApp::m_pInputsViewClass,    FixedScreen::Monitor,     CMainFrame::ScreenCommand::Link,   "Input/Output Monitoring - "},
    {ID_REMOTE_START,          CMainFrame::SLOT_REMOTE_START, kFixed,                            FixedScreen::RemoteStart, CMainFrame::ScreenCommand::Link,   nullptr},
    {ID_VOICE,                 CMainFrame::SLOT_VOICE,        kFixed,                            FixedScreen::Voice,       CMainFrame::ScreenCommand::Link,   nullptr},
    {ID_WINDOWS,               CMainFrame::SLOT_WINDOWS,      kFixed,                            FixedScreen::Windows,     CMainFrame::ScreenCommand::Link,   nullptr},
    {ID_DIAGNOSTICS,           CMainFrame::SLOT_DIAGNOSTICS,  kFixed,                            FixedScreen::Diagnostics, CMainFrame::ScreenCommand::Link,   nullptr},
    {ID_MONITOR_MODE,          CMainFrame::SLOT_MONITOR,      kFixed,                            FixedScreen::Monitor,     CMainFrame::ScreenCommand::Link,   nullptr},
};
// clang-format on

CMainFrame::CMainFrame(COrvelApp& app, const ScreenRegistry& registry, MessageBoxSeam& messages,
                       Clock& clock, const QString& windowSettings)
    : m_app(app),
      m_registry(registry),
      m_messages(messages),
      m_clock(clock),
      m_strWindowSettings(windowSettings) {
    resize(800, 600);
    m_pMdi = new QMdiArea(this);
    setCentralWidget(m_pMdi);
    connect(m_pMdi, &QMdiArea::subWindowActivated, this, &CMainFrame::OnFrameActivated);
    // The order matters: the toolbar and the status bar look up actions that BuildMenus puts into
    // m_actions, and UpdateCommands below needs the lock pane that BuildStatusBar creates.
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    connect(&m_linkTimer, &QTimer::timeout, this, &CMainFrame::OnLinkTimer);
    m_linkTimer.start(kLinkTimerMs);
    UpdateCommands();
    UpdateStatusPanes();
    UpdateCaption();
}

CMainFrame::~CMainFrame() {
    // The help window is created without a parent, so no widget tree deletes it.
    delete m_pHelpWindow;
    // The frames go before the members that their signals reach.
    m_linkTimer.stop();
    // Deleting the frames can still emit activation and close signals. They are cut off first,
    // because their slots would touch m_slots and the panes in the middle of the teardown.
    disconnect(m_pMdi, nullptr, this, nullptr);
    for (QMdiSubWindow* window : m_pMdi->subWindowList())
        disconnect(window, nullptr, this, nullptr);
    // takeCentralWidget passes ownership to the caller. Left to the base class destructor, the MDI
    // area and its frames would be destroyed after this class's own members.
    delete takeCentralWidget();
}

// Creates the one action that represents a command and registers it in m_actions, where
// UpdateCommands finds it. Being a child of the window, it exists even if no menu takes it. A
// second call with the same id would replace the map entry, so each id is made once.
QAction* CMainFrame::MakeAction(int id, const QString& text, const QKeySequence& key) {
    auto* action = new QAction(text, this);
    action->setData(id);
    if (!key.isEmpty())
        action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_actions.insert(id, action);
    return action;
}

void CMainFrame::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction(MakeAction(ID_FILE_OPEN, "&Open...", QKeySequence("Ctrl+O")));
    file->addAction(MakeAction(ID_FILE_COMPARE, "&Compare with Archive..."));
    file->addAction(MakeAction(ID_FILE_RESTORE_BACKUP, "Restore &Backup..."));
    file->addAction(MakeAction(ID_PROGRAM_ALARM, "&Program Alarm..."));
    file->addAction(MakeAction(ID_FILE_SAVE, "&Save", QKeySequence("Ctrl+S")));
    file->addAction(MakeAction(ID_FILE_SAVE_AS, "Save &As..."));
    file->addAction(MakeAction(ID_PRINT, "&Print"));
    file->addSeparator();
    file->addAction(MakeAction(ID_APP_EXIT, "E&xit"));

    QMenu* functions = menuBar()->addMenu("&Orvel Functions");
    functions->addAction(MakeAction(ID_HOME, "Home"));
    functions->addAction(MakeAction(ID_USER_PROGRAMMING, "&User Programming\tF2", Qt::Key_F2));
    functions->addAction(MakeAction(ID_INPUTS_OUTPUTS, "&Inputs && Outputs\tF4", Qt::Key_F4));
    functions->addAction(MakeAction(ID_REMOTE_START, "&IgnaraStart 4\tF5", Qt::Key_F5));
    functions->addAction(MakeAction(ID_VOICE, "Ignara&Voice 4\tF7", Qt::Key_F7));
    functions->addAction(MakeAction(ID_WINDOWS, "&Glidera 4\tF8", QKeySequence("Ctrl+F8")));
    functions->addAction(MakeAction(ID_ALARM_HISTORY, "&8-Event Retrova\tF9", Qt::Key_F9));
    functions->addAction(MakeAction(ID_MONITOR_MODE, "&Monitor Mode\tF10", Qt::Key_F10));

    QMenu* system = menuBar()->addMenu("&System Data");
    system->addAction(MakeAction(ID_LAST_ACCESS, "&Last Access"));
    system->addAction(MakeAction(ID_CONTROL_UNIT_INFO, "&Control Unit Info"));

    QMenu* view = menuBar()->addMenu("&View");
    QAction* toolbar = MakeAction(ID_VIEW_TOOLBAR, "&Toolbar");
    QAction* statusbar = MakeAction(ID_VIEW_STATUS_BAR, "&Status Bar");
    // The two view items work through their toggled signal, which BuildToolBar and BuildStatusBar
    // connect to setVisible; RunCommand has no case for them. They are checked before those
    // connections exist, to match bars that start out visible.
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    statusbar->setCheckable(true);
    statusbar->setChecked(true);
    view->addAction(toolbar);
    view->addAction(statusbar);

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(MakeAction(ID_HELP_FINDER, "&Help Topics\tF1", Qt::Key_F1));
    help->addAction(MakeAction(ID_APP_ABOUT, "&About Orvel..."));

    // A greyed item tells why when the pointer rests on it.
    for (QMenu* menu : {file, functions, system, view, help})
        menu->setToolTipsVisible(true);

    // Commands that no menu shows: the home form issues them.
    MakeAction(ID_INSTALLER_PROGRAMMING, "Installer Programming");
    MakeAction(ID_DIAGNOSTICS, "Diagnostics");
    MakeAction(ID_EEPROM_VIEW, "EEPROM View");
}

void CMainFrame::BuildToolBar() {
    QToolBar* toolBar = addToolBar("Standard");
    toolBar->setObjectName("toolbar129");
    toolBar->setIconSize(QSize(32, 32));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setMovable(true);
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    struct Button {
        int id;  // 0: separator
        const char* text;
        const char* icon;
    };
    // clang-format off
    const Button buttons[] = {
        {ID_FILE_OPEN, "Open", "open"},  {ID_FILE_SAVE, "Save", "save"}, {ID_PROGRAM_ALARM, "Program", "program"},
        {0, nullptr, nullptr},
        {ID_USER_PROGRAMMING, "User", "user"}, {ID_INPUTS_OUTPUTS, "Diag", "diag"},
        {0, nullptr, nullptr},
        {ID_REMOTE_START, "Starter", "starter"}, {ID_VOICE, "Voice", "voice"}, {ID_WINDOWS, "Windows", "windows"},
        {0, nullptr, nullptr},
        {ID_ALARM_HISTORY, "8-Event", "event"}, {ID_MONITOR_MODE, "Monitor", "monitor"},
    };
    // clang-format on
    for (const Button& b : buttons) {
        if (b.id == 0) {
            toolBar->addSeparator();
            continue;
        }
        // The toolbar's own action shares the command with the menu item but shows a short text.
        auto* action = new QAction(QIcon(QString(":/toolbar/%1.png").arg(b.icon)), b.text, this);
        // Copied out of the loop variable so that the lambda holds the plain id and no reference
        // to the array, which is gone when this method returns.
        const int id = b.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        // CommandName dereferences the action, so an id in the button list must already have been
        // made by BuildMenus.
        action->setToolTip(CommandName(m_actions.value(id)));
        // ApplyReason uses this map to keep the button in step with its menu item.
        m_toolActions.insert(id, action);
        toolBar->addAction(action);
    }
    connect(m_actions.value(ID_VIEW_TOOLBAR), &QAction::toggled, toolBar, &QWidget::setVisible);
}

void CMainFrame::BuildStatusBar() {
    m_pLockPane = new QLabel(kLocked, this);
    m_pLockPane->setObjectName("lockPane");
    m_pLockPane->setToolTip(kReasonArmed);
    m_pLockPane->setStyleSheet("QLabel { color: white; background: #b00000; padding: 0 6px; "
                               "font-weight: bold; }");
    // Hidden until ShowLockPane finds the lock set.
    m_pLockPane->setVisible(false);
    // A permanent pane, so that "Ready" and the menus' tips never hide it.
    m_pNoticePane = new QLabel(this);
    m_pNoticePane->setObjectName("noticePane");
    m_pNoticePane->setStyleSheet("QLabel { color: #8a4b00; padding: 0 6px; }");
    m_pNoticePane->setVisible(false);
    statusBar()->addPermanentWidget(m_pNoticePane);
    statusBar()->addPermanentWidget(m_pLockPane);
    m_pCommunicationPane = new QLabel(this);
    auto* blankPane = new QLabel(this);
    m_pDealerPane = new QLabel(this);
    // The widths are reserved from the longest expected texts, so the panes keep their places when
    // a text changes or goes blank.
    const QFontMetrics metrics(statusBar()->font());
    m_pCommunicationPane->setMinimumWidth(metrics.horizontalAdvance("COMMUNICATION ACTIVE  "));
    blankPane->setMinimumWidth(metrics.horizontalAdvance("CAP"));
    m_pDealerPane->setMinimumWidth(metrics.horizontalAdvance(kDealerMode) + 8);
    statusBar()->addPermanentWidget(m_pCommunicationPane);
    statusBar()->addPermanentWidget(blankPane);
    statusBar()->addPermanentWidget(m_pDealerPane);
    statusBar()->showMessage("Ready");
    // The lock pane gives way while the message pane shows the lock's reason, so its visibility
    // has to be worked out again at each change of message.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this] { ShowLockPane(); });
    connect(m_actions.value(ID_VIEW_STATUS_BAR), &QAction::toggled, statusBar(),
            &QWidget::setVisible);
}

// An empty text hides the pane, which is how a notice is withdrawn. The tip repeats the text for a
// window too narrow to show it whole.
void CMainFrame::ShowNotice(const QString& text) {
    m_pNoticePane->setText(text);
    m_pNoticePane->setToolTip(text);
    m_pNoticePane->setVisible(!text.isEmpty());
}

// A null result means that the id is not a slot screen, and callers use it as that test. The
// pointer refers to the static table and stays valid.
const CMainFrame::ScreenCommand* CMainFrame::FindScreenCommand(int id) {
    for (const ScreenCommand& command : kScreenCommands) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

// Type-dependent rows yield whatever view class the application holds at this moment, so the key
// for one command can change with the connected system.
ScreenKey CMainFrame::KeyOf(const ScreenCommand& command) const {
    if (command.typeClass != nullptr)
        return m_app.*command.typeClass;
    return command.fixed;
}

// Tells whether the command has something to work on: a registered view for a screen, a memory
// image for the file and system commands. Whether the state permits it is DisabledReason's
// concern. Ids not named here count as available.
bool CMainFrame::HasView(int id) const {
    if (const ScreenCommand* command = FindScreenCommand(id)) {
        if (!m_registry.Has(KeyOf(*command)))
            return false;
        if (command->document == ScreenCommand::EEPROM && !m_app.m_pEEPROMDoc)
            return false;
        return true;
    }
    if (id == ID_ALARM_HISTORY)
        return m_registry.Has(FixedScreen::AlarmHistory);
    // The handlers of these commands dereference m_pEEPROMDoc, and some of them m_pEEPROM, without
    // a test of their own. A new command that does the same belongs in this list.
    if (id == ID_FILE_SAVE || id == ID_FILE_SAVE_AS || id == ID_FILE_OPEN ||
        id == ID_PROGRAM_ALARM || id == ID_LAST_ACCESS || id == ID_CONTROL_UNIT_INFO ||
        id == ID_FILE_RESTORE_BACKUP || id == ID_FILE_COMPARE) {
        return m_app.m_pEEPROMDoc && m_app.m_pEEPROMDoc->m_pEEPROM;
    }
    return true;
}

CommandState CMainFrame::CurrentState() const {
    CommandState state;
    state.armed = m_bArmedLock;
    state.allowed = m_app.m_bProgrammingAllowed;
    state.kestav = m_app.m_bKestav;
    state.starterModule = m_app.m_bStarterModule;
    state.voiceModule = m_app.m_bVoiceModule;
    state.offline = m_app.m_bOffline;
    state.backupsKept = m_app.GetBackupStore() != nullptr;
    state.monitorOpen = m_slots[SLOT_MONITOR] != nullptr;
    // monitorOpen is tested first because with no monitor and no active frame both sides would be
    // null and compare equal.
    state.monitorActive = state.monitorOpen && ActiveFrame() == m_slots[SLOT_MONITOR];
    state.helpInstalled = m_bHelpInstalled;
    return state;
}

// Returns an empty text when the command may run. For a command that is no screen, a missing image
// decides at once; for a screen, the missing view is passed on to the shared rule as its last
// argument. So Save without an image yields kReasonNoImage directly, while a voice screen with no
// registered view is judged together with the rest of the state.
QString CMainFrame::DisabledReason(int id) const {
    const bool screen = FindScreenCommand(id) != nullptr || id == ID_ALARM_HISTORY;
    if (!screen && !HasView(id))
        return kReasonNoImage;
    return QString::fromStdString(
        orvel::DisabledReason(id, CurrentState(), !screen || HasView(id)));
}

bool CMainFrame::IsEnabled(int id) const {
    return DisabledReason(id).isEmpty();
}

// Brings the menu action, and the toolbar action if there is one, in line with a reason. This runs
// on every tick of the link timer, so values are compared first to spare the widgets needless
// change signals and repaints.
void CMainFrame::ApplyReason(int id, QAction* action, const QString& reason) {
    const bool enabled = reason.isEmpty();
    if (action->isEnabled() != enabled)
        action->setEnabled(enabled);
    if (action->statusTip() != reason)
        action->setStatusTip(reason);
    if (action->toolTip() != reason)
        action->setToolTip(reason);  // menus show only a tool tip that was set
    if (QAction* tool = m_toolActions.value(id)) {
        if (tool->isEnabled() != enabled)
            tool->setEnabled(enabled);
        // An enabled button falls back to the command's name, since its own short text says less
        // than the menu item does.
        const QString tip = enabled ? CommandName(action) : reason;
        if (tool->toolTip() != tip)
            tool->setToolTip(tip);
        if (tool->statusTip() != reason)
            tool->setStatusTip(reason);
    }
}

void CMainFrame::UpdateCommands() {
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        ApplyReason(it.key(), it.value(), DisabledReason(it.key()));
    // The home form's buttons follow the commands they issue, and say why when greyed.
    if (auto* home = m_pHomeFrame ? qobject_cast<CMainView*>(m_pHomeFrame->View()) : nullptr) {
        // These two commands have no menu item or toolbar button, so the state of the form's
        // buttons is set here. A form without one of them is accepted.
        for (int id : {ID_INSTALLER_PROGRAMMING, ID_DIAGNOSTICS}) {
            auto* button = FindOptionalControl<QAbstractButton>(home->Form(), id);
            if (button == nullptr)
                continue;
            // The button's own tip is saved once, on the first pass. Later the current tip may be
            // a disabled reason, and saving that would lose the original for good.
            if (!button->property("enabledTip").isValid())
                button->setProperty("enabledTip", button->toolTip());
            const QString reason = DisabledReason(id);
            button->setEnabled(reason.isEmpty());
            button->setToolTip(reason.isEmpty() ? button->property("enabledTip").toString()
                                                 : reason);
            button->setStatusTip(reason);
        }
    }
    // SetArmedLock relies on this call to bring the indicator up or take it away.
    ShowLockPane();
}

void CMainFrame::ShowLockPane() {
    // While the message pane explains the lock, the indicator gives it its room: the reason
    // is long and the panes of the status bar leave too little beside them at 800 pixels.
    const bool shown = m_bArmedLock && statusBar()->currentMessage() != kReasonArmed;
    // isVisibleTo leaves aside whether the window itself is on screen, so the comparison holds
    // before the first show as well.
    if (m_pLockPane->isVisibleTo(statusBar()) != shown)
        m_pLockPane->setVisible(shown);
}

// Offline is decided first, so a lost link is not reported when the program works without one.
// With no link document the pane reads active.
QString CMainFrame::CommunicationPane() const {
    if (m_app.m_bOffline)
        return kOffline;
    // The unit stopped answering (a pulled cable): the pane does not go on saying "active".
    if (m_app.m_pLinkDoc && m_app.m_pLinkDoc->CommunicationLost())
        return kCommunicationLost;
    return kCommunicationActive;
}

// Gives the text of the last pane: kNotInTable when the system type is unknown, kDealerMode when
// the flag is set, otherwise blank.
QString CMainFrame::DealerPane() const {
    int type = 0;
    if (!m_app.GetSystemType(type))
        return kNotInTable;
    // The flag is looked up for types 7 and 8 alone; for other types word 0x37 is not consulted.
    if (type != 7 && type != 8)
        return QString();
    CBaseEEPROMClass* memory = m_app.m_pEEPROMDoc ? m_app.m_pEEPROMDoc->m_pEEPROM.get() : nullptr;
    if (memory == nullptr)
        return QString();
    const uint16_t* image = memory->GetWordPtr(0, false);
    // Tests bit 11 of word 0x37: a word of 0x0801 shows the dealer text, 0x0701 leaves the pane
    // blank.
    return image != nullptr && (image[0x37] & 0x0800) ? kDealerMode : QString();
}

void CMainFrame::UpdateStatusPanes() {
    const QString communication = CommunicationPane();
    if (m_pCommunicationPane->text() != communication)
        m_pCommunicationPane->setText(communication);
    const QString dealer = DealerPane();
    if (m_pDealerPane->text() != dealer)
        m_pDealerPane->setText(dealer);
}

// The application's flags are plain members that announce no change, so panes and commands are
// worked out afresh on each tick. A change made elsewhere shows up after one timer period at the
// latest while the event loop runs.
void CMainFrame::OnLinkTimer() {
    if (m_app.m_pLinkDoc && m_app.m_pLinkDoc->GetChannel().IsOpen()) {
        m_app.m_pLinkDoc->GetChannel().ReadLinkStatus();  // keeps the driver's link status fresh
    }
    UpdateStatusPanes();
    UpdateCommands();
}

void CMainFrame::SetArmedLock(bool armed) {
    // An unchanged state returns here, so a caller may report the lock as often as it likes
    // without a full refresh.
    if (m_bArmedLock == armed)
        return;
    m_bArmedLock = armed;
    UpdateCommands();
}

void CMainFrame::SetHelpInstalled(bool installed) {
    m_bHelpInstalled = installed;
    UpdateCommands();
}

// Finds the help topic for the current screen by going from its frame's slot back to the command
// id. Home and screens without a topic give an empty text, which OnHelpTopics passes on as it is.
QString CMainFrame::HelpTopic() const {
    auto* frame = qobject_cast<CChildFrame*>(m_hCurrentScreen.data());
    if (frame == nullptr || frame->IsHome())
        return QString();
    int command = 0;
    for (const ScreenCommand& screen : kScreenCommands) {
        if (screen.slot == frame->Slot())
            command = screen.id;
    }
    // The memory grid has no slot and is recognised by the class of its view.
    if (frame->Slot() < 0 && qobject_cast<CEEPROMDataView*>(frame->View()) != nullptr)
        command = ID_EEPROM_VIEW;
    const char* topic = HelpTopicFor(command, m_app.m_bKestav);
    return topic ? QString(topic) : QString();
}

void CMainFrame::OnHelpTopics() {
    // Created on first use and kept afterwards, so asking for help again brings the same window
    // forward with a new topic.
    if (m_pHelpWindow == nullptr)
        m_pHelpWindow = new CHelpWindow();
    m_pHelpWindow->ShowAnchor(HelpTopic());
    m_pHelpWindow->show();
    m_pHelpWindow->raise();
    m_pHelpWindow->activateWindow();
}

void CMainFrame::SetTitlePrefix(const QString& prefix) {
    m_strTitlePrefix = prefix;
    UpdateCaption();
}

void CMainFrame::SetTitleSuffix(const QString& suffix) {
    m_strTitleSuffix = suffix;
    UpdateCaption();
}

// Prefix and suffix are joined with nothing between them, so any separator has to be part of one
// of them: "A - ", "B" and "C" give "A - B - [C]". An empty screen caption drops the bracketed
// part.
QString CMainFrame::ComposeCaption(const QString& prefix, const QString& suffix,
                                   const QString& screenCaption) {
    QString caption = prefix + suffix;
    if (!screenCaption.isEmpty())
        caption += " - [" + screenCaption + "]";
    return caption;
}

QString CMainFrame::Caption() const {
    // Only a screen of a slot adds its caption; home and the document frames show the prefix.
    QString screen;
    auto* frame = qobject_cast<CChildFrame*>(m_hCurrentScreen.data());
    if (frame != nullptr && frame->Slot() >= 0)
        screen = frame->Caption();
    return ComposeCaption(m_strTitlePrefix, m_strTitleSuffix, screen);
}

void CMainFrame::UpdateCaption() {
    const QString caption = Caption();
    if (windowTitle() == caption)
        return;
    // setWindowTitle delivers its change event before it returns, and changeEvent would then call
    // back into this method. The flag keeps the frame's own change from being treated as a foreign
    // one.
    m_bSettingCaption = true;
    setWindowTitle(caption);
    m_bSettingCaption = false;
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The MDI area rewrites the window's title on its own when a maximised frame comes or
    // goes; the caption is the frame's to decide.
    if (event->type() == QEvent::WindowTitleChange && !m_bSettingCaption &&
        windowTitle() != Caption()) {
        UpdateCaption();
    }
}

void CMainFrame::StopLinkTimerAndClose() {
    m_linkTimer.stop();
    // Queued, so the window closes from the event loop once the calling code has returned and not
    // underneath it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// The context lends plain pointers that the application and this window continue to own. The cast
// is needed because the method is const while screens get a frame they may change.
ScreenContext CMainFrame::MakeContext() const {
    ScreenContext context;
    context.app = &m_app;
    context.linkDoc = m_app.m_pLinkDoc.get();
    context.eepromDoc = m_app.m_pEEPROMDoc.get();
    context.frame = const_cast<CMainFrame*>(this);
    context.messages = &m_messages;
    return context;
}

CChildFrame* CMainFrame::CreateHomeFrame() {
    // The form's buttons go through RunCommand like any menu item and so meet the same check for a
    // disabled command.
    auto* view = new CMainView([this](int id) { RunCommand(id); });
    // Slot -1 with the home flag set: the frame takes no entry in m_slots, and CloseCurrentScreen
    // leaves it open.
    m_pHomeFrame = new CChildFrame(view, -1, true, m_messages);
    m_pMdi->addSubWindow(m_pHomeFrame);
    m_pHomeFrame->showMaximized();
    m_hCurrentScreen = m_pHomeFrame;
    UpdateCommands();
    UpdateCaption();
    return m_pHomeFrame;
}

// For frames that are not screens. With slot -1 and no home flag they stay out of m_slots, and
// since frameClosed is not connected, closing one does not lead back to home through
// OnFrameClosed.
CChildFrame* CMainFrame::AddDocumentFrame(QWidget* view, const QString& caption) {
    auto* frame = new CChildFrame(view, -1, false, m_messages);
    frame->SetCaption(caption);
    m_pMdi->addSubWindow(frame);
    frame->showMaximized();
    return frame;
}

CChildFrame* CMainFrame::ActiveFrame() const {
    return qobject_cast<CChildFrame*>(m_pMdi->activeSubWindow());
}

void CMainFrame::OnFrameActivated(QMdiSubWindow* window) {
    // The window system re-activates subwindows on its own (a dialog closing, a frame being
    // added). A document frame (link trace, grid) that comes to the front that way must not
    // take over from the open screen, or Home and closing would miss the screen.
    auto* frame = qobject_cast<CChildFrame*>(window);
    const bool isScreen = frame != nullptr && (frame->IsHome() || frame->Slot() >= 0);
    // A null window, which Qt reports when no subwindow is active, leaves the current screen as it
    // was. A document frame becomes current only if no slot is occupied.
    if (window != nullptr && (isScreen || !OpenScreenFrame()))
        m_hCurrentScreen = window;
    // The keyboard follows the frame in front (its last control, or else its first), so its
    // keys and mnemonics reach it and not a frame behind.
    QWidget* focus = QApplication::focusWidget();
    // Focus that is already inside the frame is left alone, so a control the user has clicked is
    // not deprived of the keyboard.
    if (frame != nullptr && frame->View() != nullptr &&
        (focus == nullptr || !frame->isAncestorOf(focus))) {
        FocusFirstControl(frame->View());
    }
    UpdateCommands();
    UpdateCaption();
}

// Returns the occupied slot with the lowest index, or null. Callers mostly need to know whether a
// screen is open at all.
CChildFrame* CMainFrame::OpenScreenFrame() const {
    for (const auto& frame : m_slots) {
        if (frame != nullptr)
            return frame;
    }
    return nullptr;
}

void CMainFrame::OnFrameClosed(CChildFrame* frame) {
    const int slot = frame->Slot();
    // The comparison with the slot's content keeps a late signal from an old frame from clearing a
    // slot that a newer frame has taken.
    if (slot >= 0 && m_slots[static_cast<size_t>(slot)] == frame)
        m_slots[static_cast<size_t>(slot)] = nullptr;
    m_hCurrentScreen = m_pHomeFrame;
    UpdateCommands();
    UpdateCaption();
    // The MDI area brings some other frame to the front once this one is gone (the link
    // trace, the grid). Closing a screen lands on home, unless another screen opens meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // When OpenScreen replaces one screen by another, this check runs after it has
            // returned and filled the new slot, so home does not flash up in between.
            if (OpenScreenFrame() == nullptr)
                ShowHome();
        },
        Qt::QueuedConnection);
}

// Makes home the active frame and the current screen. Before CreateHomeFrame has run there is
// nothing to show and the call does nothing. It closes no screen; OnHome does that first.
void CMainFrame::ShowHome() {
    if (!m_pHomeFrame)
        return;
    m_pMdi->setActiveSubWindow(m_pHomeFrame);
    m_pHomeFrame->showMaximized();
    m_hCurrentScreen = m_pHomeFrame;
    UpdateCommands();
    UpdateCaption();
}

// Returns true when the way is free: nothing was open, home was current, or the frame agreed to
// close. False means that the frame refused, and callers must then abandon their navigation.
bool CMainFrame::CloseCurrentScreen() {
    QMdiSubWindow* current = m_hCurrentScreen;
    if (current == nullptr || current == m_pHomeFrame)
        return true;
    if (!current->close())
        return false;
    m_hCurrentScreen = m_pHomeFrame;
    return true;
}

// Closes the current screen, then creates the requested one or brings its existing frame to the
// front. It returns false for an id that is no screen, a refused close or a view that could not be
// created; in the last case the previous screen is already gone.
bool CMainFrame::OpenScreen(int commandId) {
    const ScreenCommand* command = FindScreenCommand(commandId);
    if (command == nullptr)
        return false;
    WaitCursor wait;
    if (!CloseCurrentScreen())
        return false;
    CChildFrame* frame = m_slots[static_cast<size_t>(command->slot)];
    if (frame == nullptr) {
        QWidget* view = m_registry.Create(KeyOf(*command), MakeContext(), nullptr);
        if (view == nullptr)
            return false;
        frame = new CChildFrame(view, command->slot, false, m_messages);
        connect(frame, &CChildFrame::frameClosed, this, &CMainFrame::OnFrameClosed);
        connect(frame, &CChildFrame::captionChanged, this, &CMainFrame::UpdateCaption);
        if (command->caption != nullptr) {
            // With the archive title "car.orx" the user screen is captioned "User Programming
            // Control - car.orx". Rows without a caption keep the one of the view.
            frame->SetCaption(QString(command->caption) +
                              QString::fromStdString(m_app.m_strArchiveTitle));
        }
        // The slot is filled before the frame joins the MDI area, because its activation can run
        // OnFrameActivated, and the command update there reads m_slots to see whether the monitor
        // is open.
        m_slots[static_cast<size_t>(command->slot)] = frame;
        m_pMdi->addSubWindow(frame);
        // The form gets its first update before the frame is maximised, so it appears with its
        // content in place.
        if (auto* form = frame->FormView())
            form->OnInitialUpdate();
        frame->showMaximized();
        FocusFirstControl(view);
    }
    m_pMdi->setActiveSubWindow(frame);
    m_hCurrentScreen = frame;
    UpdateCommands();
    UpdateCaption();
    return true;
}

void CMainFrame::OnHome() {
    if (!CloseCurrentScreen())
        return;
    ShowHome();
}

void CMainFrame::RunCommand(int id) {
    // Checked again here because the greyed state of the controls may be up to one timer period
    // old. The handlers below count on this check for their documents.
    if (!IsEnabled(id))
        return;
    if (FindScreenCommand(id) != nullptr) {
        // Screens skip the update at the end of this method; OpenScreen makes its own when it
        // succeeds.
        OpenScreen(id);
        return;
    }
    switch (id) {
        case ID_HOME:
            OnHome();
            break;
        case ID_FILE_OPEN:
            OnFileOpen();
            break;
        case ID_FILE_COMPARE:
            OnCompareArchive();
            break;
        case ID_FILE_RESTORE_BACKUP:
            OnRestoreBackup();
            break;
        // Both commands ask for a file name; Save keeps no path from an earlier open or save.
        case ID_FILE_SAVE:
        case ID_FILE_SAVE_AS:
            OnFileSave();
            break;
        case ID_PROGRAM_ALARM:
            OnProgramAlarm();
            break;
        case ID_ALARM_HISTORY:
            OnAlarmHistory();
            break;
        case ID_LAST_ACCESS:
            OnLastAccess();
            break;
        case ID_CONTROL_UNIT_INFO:
            OnControlUnitInfo();
            break;
        case ID_APP_ABOUT:
            OnAbout();
            break;
        case ID_HELP_FINDER:
            OnHelpTopics();
            break;
        case ID_APP_EXIT:
            // This is a request: closeEvent may still refuse it if the open screen will not close.
            close();
            break;
        default:
            break;
    }
    UpdateCommands();
}

void CMainFrame::OnFileOpen() {
    // The question comes before the file dialog, so declining leaves the link's mode untouched.
    if (m_messages.Show(kOpenQuestion, std::string(), MbButtons::YesNo, MbIcon::Question) !=
        MbAnswer::Yes) {
        return;
    }
    const QString path = ChooseArchive("Open");
    if (!path.isEmpty())
        LoadArchive(path);
}

// Lets the user pick a file and returns its path, or an empty text if the dialog was cancelled or
// the file could not be read. The file is read once as a test and the bytes are dropped; the
// caller reads it again through the path.
QString CMainFrame::ChooseArchive(const QString& caption) {
    QFileDialog dialog(this, caption, QString(), kOpenFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    CSerialDataDoc* link = m_app.m_pLinkDoc.get();
    if (link)
        link->SetOrvelMode(false);  // the unit broadcasts while the user looks for a file
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    const QString path = chosen ? dialog.selectedFiles().first() : QString();
    bool readable = false;
    {
        WaitCursor wait;
        // A pipe or a device is no archive, and opening one could hang the program.
        std::string bytes;
        std::string error;
        readable = chosen && ReadWholeFile(path.toStdString(), bytes, kMaxArchiveFileBytes, error);
        // Done on every way out of the dialog, cancelling included, or the link would stay in the
        // mode set for browsing. The one-second pause follows in each case too, even without a
        // link document.
        if (link)
            link->SetOrvelMode(true);
        m_clock.SleepMs(1000);
    }
    return readable ? path : QString();
}

void CMainFrame::OnCompareArchive() {
    CEEPROMDoc& doc = *m_app.m_pEEPROMDoc;
    // A half-read image would show differences that are not in the unit.
    if (!doc.ImageUsable()) {
        m_messages.Show(kCompareNotRead, MbIcon::Exclamation);
        return;
    }
    const QString path = ChooseArchive(CCompareArchiveDlg::kCaption);
    if (path.isEmpty())
        return;
    CBaseEEPROMClass& memory = *doc.m_pEEPROM;
    // The words are copied into the comparison, so it works on a snapshot of the image and not on
    // the live memory.
    const uint16_t* words = memory.GetWordPtr(0, false);
    const ArchiveComparison comparison(doc.GetEcuType(), m_app.m_strAlphaCode,
                                       std::vector<uint16_t>(words, words + memory.GetWordCount()));
    const QString title = QFileInfo(path).fileName();
    ComparisonResult result;
    {
        WaitCursor wait;
        result = comparison.Compare(path.toStdString(), title.toStdString());
    }
    // A file that cannot be compared carries its reason in the result, and no dialog opens.
    if (!result.compared) {
        m_messages.Show(result.reason, MbIcon::Exclamation);
        return;
    }
    CCompareArchiveDlg dialog(result, title, this);
    // Accepting is not enough: the user must also have chosen to load. The archive then takes the
    // same route as one opened from the File menu.
    if (dialog.exec() == QDialog::Accepted && dialog.LoadChosen())
        LoadArchive(path);
}

void CMainFrame::OnRestoreBackup() {
    CEEPROMDoc& doc = *m_app.m_pEEPROMDoc;
    CBackupStore& store = *m_app.GetBackupStore();
    // The serial number comes from the unit's image and, together with the alpha code, names the
    // backup folder shown in the dialog.
    const std::vector<uint16_t> unit = doc.m_pEEPROM->UnitImage();
    const std::string serial = CBackupStore::SerialNumberOf(unit);
    std::vector<CEEPROMDoc::BackupChoice> choices;
    {
        WaitCursor wait;
        choices = doc.ListBackups();
    }
    CRestoreBackupDlg dialog(
        choices, QString::fromStdString(m_app.m_strAlphaCode + " " + serial),
        QString::fromStdString(store.UnitFolder(m_app.m_strAlphaCode, serial)), this);
    // The restore button ends the dialog with its own result code, so this compares with
    // kIdRestore and not with Accepted.
    if (dialog.exec() != CRestoreBackupDlg::kIdRestore)
        return;
    LoadArchive(dialog.ChosenPath());
}

// The common end of opening, comparing and restoring: loads the file into the EEPROM document,
// reports a failure and refreshes the views. The refresh follows a failure as well, so the screens
// show what the image holds after the attempt.
void CMainFrame::LoadArchive(const QString& path) {
    CEEPROMDoc& doc = *m_app.m_pEEPROMDoc;
    ArchiveOutcome outcome;
    {
        // The scope ends before any message box opens, so the busy display does not cover a box
        // that waits for an answer.
        BusyScope busy(m_app.GetProgress(), kWritingArchive);
        outcome = doc.LoadArchiveFile(path.toStdString(), true);
    }
    // The title follows the file once its content is in the image, which can be the case even if
    // writing to the unit then failed. A result of NotUploaded leaves the old title.
    if (doc.m_bArchiveLoaded && outcome.result != ArchiveResult::NotUploaded)
        m_app.m_strArchiveTitle = QFileInfo(path).fileName().toStdString();
    if (CChildFrame* active = ActiveFrame()) {
        active->SetCaption(QString::fromStdString(m_app.m_strArchiveTitle));
    }
    if (outcome.result == ArchiveResult::WriteFailed) {
        COrvelUserView::ShowNotProgrammed(m_messages, &doc);
    } else if (outcome.result == ArchiveResult::FileError) {
        m_messages.Show("The file could not be read.\n" + outcome.reason, MbIcon::Exclamation);
    } else if (outcome.result == ArchiveResult::NotUploaded) {
        m_messages.Show(kImageNotRead, MbIcon::Exclamation);
    }
    // Asked a second time because a message box runs its own event loop, during which another
    // subwindow may have become active.
    if (CChildFrame* active = ActiveFrame()) {
        if (COrvelUserView* form = active->FormView())
            form->LoadFromImage();
    }
    // The memory grid shows the image the screens use.
    for (CEEPROMDataView* grid : findChildren<CEEPROMDataView*>())
        grid->FillGrid();
}

void CMainFrame::OnFileSave() {
    QFileDialog dialog(this, "Save As", QString(), kSaveFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one: "car" is stored as "car.orx".
    dialog.setDefaultSuffix("orx");
    dialog.selectFile("*.orx");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    const ArchiveOutcome outcome = m_app.m_pEEPROMDoc->StoreArchiveFile(path.toStdString());
    if (outcome.result == ArchiveResult::FileError ||
        outcome.result == ArchiveResult::NotUploaded) {
        // A save that did not reach the disk is never passed over in silence.
        m_messages.Show("The configuration file was not saved.\n" + outcome.reason,
                        MbIcon::Exclamation);
    }
}

void CMainFrame::OnProgramAlarm() {
    // Stops before anything is sent, so an image that was not read properly is not programmed into
    // the unit.
    if (!m_app.m_pEEPROMDoc->ImageUsable()) {
        m_messages.Show(kImageNotRead, MbIcon::Exclamation);
        return;
    }
    bool programmed;
    {
        // The inner block ends the busy scope before the failure message is shown.
        BusyScope busy(m_app.GetProgress(), COrvelUserView::kProgramming);
        programmed = m_app.m_pEEPROMDoc->ProgramAlarm();
    }
    if (!programmed)
        COrvelUserView::ShowNotProgrammed(m_messages, m_app.m_pEEPROMDoc.get());
}

// Runs the history as a modal dialog and not as a slot screen, so the open screen stays open
// behind it.
void CMainFrame::OnAlarmHistory() {
    ScreenContext context = MakeContext();
    QWidget* widget = m_registry.Create(FixedScreen::AlarmHistory, context, this);
    auto* dialog = qobject_cast<QDialog*>(widget);
    // The registry hands back a plain widget. One that is no dialog cannot be run modally and is
    // deleted here, as is a null result, for which delete does nothing.
    if (dialog == nullptr) {
        delete widget;
        return;
    }
    SetTitleSuffix("Alarm History");
    dialog->exec();
    // Deleted at once although the window is its parent; otherwise every visit would leave one
    // more dialog behind until the program ends.
    delete dialog;
    SetTitleSuffix(QString());
}

void CMainFrame::OnLastAccess() {
    const uint16_t* image = m_app.m_pEEPROMDoc->m_pEEPROM->GetWordPtr(0, false);
    if (image == nullptr)
        return;
    // Time and date are packed two values to a word, high byte first, as plain binary: 0x0E1E in
    // word 4 prints as 14:30, and 0x0C05 in word 2 as 12/05. Word 3 is printed whole as a decimal
    // number.
    const QString text =
        QString::asprintf("Last programmed: %02d:%02d %02d/%02d/%04d", image[4] >> 8,
                          image[4] & 0xFF, image[2] >> 8, image[2] & 0xFF, image[3]);
    m_messages.Show(text.toStdString());
}

void CMainFrame::OnControlUnitInfo() {
    CSystemInfoDlg::Run(m_app, m_messages, this);
    // The title is composed anew after the dialog, so anything it changed in the application's
    // data appears in the caption.
    const QString prefix = QString::fromStdString(m_app.UpdateTitle());
    SetTitlePrefix(prefix);
}

void CMainFrame::OnAbout() {
    m_messages.Show("Orvel for Linux, version 2.20", "About Orvel", MbButtons::Ok,
                    MbIcon::Information);
}

// Asks the open screen to close first and ends the program only if it agrees. The timer, the help
// window and the settings are dealt with after that point, so a refusal leaves them as they were.
void CMainFrame::closeEvent(QCloseEvent* event) {
    // The monitor screen is told that the application closes whenever it is the open
    // screen, whichever subwindow the window system made active.
    if (CChildFrame* monitor = m_slots[SLOT_MONITOR]) {
        if (COrvelUserView* form = monitor->FormView())
            form->OnApplicationClosing();
    }
    // The recorded screen goes before the MDI area's active frame, since a document frame may be
    // in front of a screen that still has changes to write.
    CChildFrame* active = qobject_cast<CChildFrame*>(m_hCurrentScreen.data());
    if (active == nullptr)
        active = ActiveFrame();
    if (active && !active->IsHome() && !active->close()) {
        event->ignore();  // the screen's changes could not be written: the program stays
        return;
    }
    m_linkTimer.stop();
    if (m_pHelpWindow != nullptr)
        m_pHelpWindow->close();  // the guide goes with the program
    if (!m_strWindowSettings.isEmpty()) {
        // An empty settings path skips this, and RestoreWindowPlace makes the same test, so such a
        // window neither stores nor restores its place.
        QSettings settings(m_strWindowSettings, QSettings::IniFormat);
        settings.setValue("MainWindow/geometry", saveGeometry());
    }
    for (QMdiSubWindow* window : m_pMdi->subWindowList()) {
        // The home frame is given leave to close only now that the program is really ending; the
        // check above left it out.
        if (auto* frame = qobject_cast<CChildFrame*>(window))
            frame->AllowHomeClose();
    }
    QMainWindow::closeEvent(event);
}

// Returns true when a stored geometry was applied. Without a settings path, with no stored value,
// or with data that Qt rejects it returns false, and the size from the constructor stands unless
// the caller sets another.
bool CMainFrame::RestoreWindowPlace() {
    if (m_strWindowSettings.isEmpty())
        return false;
    const QSettings settings(m_strWindowSettings, QSettings::IniFormat);
    const QByteArray geometry = settings.value("MainWindow/geometry").toByteArray();
    // restoreGeometry keeps a window that was left on a screen no longer there visible.
    return !geometry.isEmpty() && restoreGeometry(geometry);
}

}  // namespace orvel

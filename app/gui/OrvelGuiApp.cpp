/*
 * Runs the windowed start-up as a chain of stages, each building on the one before: libraries,
 * link, system gate, main window, EEPROM document with its grid, then the valet check. A stage
 * that is refused makes InitInstance return false, so nothing later in the chain runs. m_bOffline
 * picks the branch at several points: online the unit is interrogated and its image must be
 * complete, offline the image comes from the factory defaults. Teardown follows one order
 * throughout: the main frame, then the EEPROM document, then the link document.
 */
#include "OrvelGuiApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include "ChannelFunctionList.h"
#include "EEPROMDataView.h"
#include "FormDialog.h"
#include "HomeViews.h"
#include "IdCodeDialog.h"
#include "NamedLock.h"
#include "SerialErrorDialog.h"
#include "SocketPortDevice.h"
#include "SystemStateDialog.h"
#include "WaitCursor.h"

namespace orvel {
namespace {

COrvelApp::Environment CoreEnvironment(const COrvelGuiApp::Setup& setup, ProgressSeam* progress) {
    COrvelApp::Environment environment;
    environment.clock = setup.clock;
    environment.messages = setup.messages;
    environment.progress = progress;
    environment.dataFolder = setup.dataFolder;
    environment.userFolder = setup.userFolder;
    environment.testDataFile = setup.testDataFile;
    environment.verifyWrites = setup.verifyWrites;
    environment.backupFolder = setup.backupFolder;
    environment.backupsKept = setup.backupsKept;
    return environment;
}

}  // namespace

// The default for the resource folder is worked out even when the setting exists, so a
// QCoreApplication must have been created before this is called.
COrvelGuiApp::Setup COrvelGuiApp::FromSettings(const Settings& settings) {
    Setup setup;
    setup.resourceFolder = QString::fromStdString(settings.Get(
        "program", "resource_folder", QCoreApplication::applicationDirPath().toStdString()));
    setup.dataFolder = settings.Get("program", "data_folder", ".");
    setup.userFolder = DataFolders::DefaultUserFolder();
    setup.testDataFile = settings.Get("program", "test_data_file", "");
    setup.lockFolder = settings.Get("program", "lock_folder", DefaultLockFolder());
    setup.opener = SocketDeviceOpener(DriverSocketPath(settings));
    setup.probe = PathPortProbe(PortMap::FromSettings(settings));
    // Where desktop programs keep their window's place: the user's own settings.
    setup.windowSettings =
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Lorvan", "Orvel").fileName();
    // ReadWriteSafety fills a core Environment, not a Setup, so this temporary one only carries
    // its three values across.
    COrvelApp::Environment safety;
    ReadWriteSafety(settings, safety);
    setup.verifyWrites = safety.verifyWrites;
    setup.backupFolder = safety.backupFolder;
    setup.backupsKept = safety.backupsKept;
    return setup;
}

// The base is initialised before m_setup, so CoreEnvironment copies its values out of setup while
// they are still there; the move empties it only afterwards.
COrvelGuiApp::COrvelGuiApp(Setup setup)
    : COrvelApp(CoreEnvironment(setup, &m_progress)), m_setup(std::move(setup)) {
    // m_progress is constructed after the base; the core only uses it once start-up runs.
}

// The frame goes first because the grid view inside it was built on a reference to the EEPROM
// document. The documents are released here rather than left to the base destructor, because by
// then m_progress, which the link was given a pointer to, would already be destroyed.
COrvelGuiApp::~COrvelGuiApp() {
    m_pMainFrame.reset();
    m_pEEPROMDoc.reset();
    m_pLinkDoc.reset();
}

MessageBoxSeam& COrvelGuiApp::Boxes() const {
    return m_setup.messages ? *m_setup.messages : Messages();
}

bool COrvelGuiApp::LoadLibraries() {
    m_pLibraries = std::make_unique<ResourceLibraries>(m_setup.resourceFolder);
    if (!m_pLibraries->LoadPictures()) {
        Boxes().Show(QString(kCannotLoad).arg(ResourceLibraries::kPictures).toStdString(),
                     MbIcon::Error);
        return false;
    }
    // The override wins, then the primary screen's value rounded to a whole number (119.6 becomes
    // 120); 96 remains when there is no screen.
    int dpi = 96;
    if (m_setup.screenDpi) {
        dpi = m_setup.screenDpi();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi = qRound(screen->logicalDotsPerInchX());
    }
    if (!m_pLibraries->LoadForms(dpi)) {
        Boxes().Show(QString(kCannotLoad).arg(m_pLibraries->FormsLibrary()).toStdString(),
                     MbIcon::Error);
        return false;
    }
    // Missing help does not stop start-up, unlike pictures and forms; the result only decides
    // later whether the main window offers the guide.
    m_bHelpInstalled = m_pLibraries->LoadHelp();
    return true;
}

bool COrvelGuiApp::InitInstance() {
    if (!LoadLibraries())
        return false;

    // Connect to the unit, or let the user retry, leave or go offline.
    CSerialDataDoc::Environment link;
    link.opener = m_setup.opener;
    link.probe = m_setup.probe;
    link.clock = m_setup.clock ? m_setup.clock : &SystemClockInstance();
    link.messages = &Boxes();
    link.lockFolder = m_setup.lockFolder.empty() ? DefaultLockFolder() : m_setup.lockFolder;
    link.progress = &m_progress;  // a busy exchange keeps the windows painting
    // Progress and link share one clock, so a replaced clock drives both. It is read from link
    // here because the next statement moves link away.
    m_progress.SetClock(link.clock);
    CSerialDataDoc& linkDoc = CreateLinkDoc(std::move(link));
    {
        WaitCursor wait;
        // Override cursors stack: the arrow is pushed over the wait cursor while the dialog waits
        // for the user, and popping it brings the wait cursor back for the next attempt. Push and
        // pop must stay paired.
        linkDoc.Connect([this](ConnectionDialogState& state) {
            QApplication::setOverrideCursor(Qt::ArrowCursor);
            const ConnectionChoice choice = CSerialErrorDlg::Prompt(state, SystemTable(), Boxes());
            QApplication::restoreOverrideCursor();
            return choice;
        });
    }
    if (linkDoc.ExitRequested()) {
        m_pLinkDoc.reset();
        return false;
    }

    if (!m_bOffline) {
        CDriverChannel& channel = linkDoc.GetChannel();
        // The gate reads frames through a reference to the link document's channel, so that
        // document must outlive the dialog; it is released only after exec has returned.
        CSystemStateDlg gate(
            [&channel](CLinkPacket& frame) { return channel.ReadCapturedFrame(frame); },
            linkDoc.GetClock(), m_bOffline, m_bProgrammingAllowed);
        if (gate.exec() != CFormDialog::kIdOk) {
            m_pLinkDoc.reset();
            return false;
        }
        if (!InterrogateSystem())
            return false;
    } else {
        SetUpOfflineSystem();
    }

    m_pMainFrame = std::make_unique<CMainFrame>(*this,
                                                m_setup.registry ? *m_setup.registry : Screens(),
                                                Boxes(), linkDoc.GetClock(), m_setup.windowSettings);
    m_pMainFrame->SetHelpInstalled(m_bHelpInstalled);
    m_progress.SetOwner(m_pMainFrame.get());
    // The caption the window keeps, from its first paint (the upload that follows takes a while).
    m_pMainFrame->SetTitlePrefix(QString::fromStdString(TitlePrefix()));
    const bool placed = m_pMainFrame->RestoreWindowPlace();
    m_pMainFrame->show();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Centred only when no earlier place was restored. On a free area of 1920 x 1040 at the
    // origin, the centre is (959, 519); an 800 x 600 window has its own centre at (399, 299), so
    // it moves to (560, 220).
    if (!placed && screen != nullptr) {
        m_pMainFrame->move(screen->availableGeometry().center() - m_pMainFrame->rect().center());
    }
    m_pMainFrame->AddDocumentFrame(new CSerialDataView, "Link");
    m_pMainFrame->CreateHomeFrame();

    {
        WaitCursor wait;
        CEEPROMDoc& eeprom = CreateEEPROMDoc();
        m_pGridFrame =
            m_pMainFrame->AddDocumentFrame(new CEEPROMDataView(eeprom, Boxes()), "EEPROM Data");
        if (auto* grid = qobject_cast<CEEPROMDataView*>(m_pGridFrame->View()))
            grid->OnInitialUpdate();
    }
    if (!ConfirmUpload()) {
        m_pMainFrame.reset();
        m_pEEPROMDoc.reset();
        m_pLinkDoc.reset();
        return false;
    }
    // This waits until ConfirmUpload has passed, because a retry there may be what first reads the
    // serial number.
    if (m_pEEPROMDoc->m_pEEPROM)
        UpdateTitle();
    if (m_bOffline) {
        LoadFactoryDefaults();
        // The grid opened before the defaults came in; it shows the image the screens use.
        if (auto* grid = m_pGridFrame ? qobject_cast<CEEPROMDataView*>(m_pGridFrame->View())
                                      : nullptr) {
            grid->FillGrid();
        }
    }
    if (!CheckValetCode()) {
        m_pMainFrame.reset();
        m_pEEPROMDoc.reset();
        m_pLinkDoc.reset();
        return false;
    }
    // The upload, the defaults and the title have changed what the commands depend on, so they are
    // evaluated again before the message loop starts.
    m_pMainFrame->UpdateCommands();
    m_pMainFrame->UpdateStatusPanes();
    return true;
}

CEEPROMDoc& COrvelGuiApp::CreateEEPROMDoc() {
    CEEPROMDoc& document = COrvelApp::CreateEEPROMDoc();
    int systemType = 0;
    GetSystemType(systemType);
    FillChannelFunctionList(document, systemType, m_strAlphaCode);
    return document;
}

bool COrvelGuiApp::ConfirmUpload() {
    CEEPROMDoc& doc = *m_pEEPROMDoc;
    // Offline the defaults are loaded later, and without an image there is nothing to retry, so
    // neither case prompts.
    if (m_bOffline || !doc.m_pEEPROM || doc.UploadComplete())
        return true;
    // Nothing was written from the incomplete image; working on it could write it later.
    for (;;) {
        CFormDialog prompt(364, m_pMainFrame.get());
        if (prompt.exec() != CFormDialog::kIdOk)
            return false;
        bool complete = false;
        {
            WaitCursor wait;
            complete = doc.RetryUpload();
        }
        // The grid is refilled after a failed retry too, so it follows the image as it stands
        // before the prompt returns. The frame pointer is checked because it becomes null once the
        // frame is deleted.
        if (auto* grid =
                m_pGridFrame ? qobject_cast<CEEPROMDataView*>(m_pGridFrame->View()) : nullptr) {
            grid->FillGrid();
        }
        if (complete) {
            // The system is known only now that the serial number was read.
            int systemType = 0;
            GetSystemType(systemType);
            FillChannelFunctionList(doc, systemType, m_strAlphaCode);
            return true;
        }
    }
}

bool COrvelGuiApp::CheckValetCode() {
    if (m_bOffline)
        return true;
    const CSystemEntry* entry = SystemTable().Lookup(m_strAlphaCode);
    // Systems missing from the table, or listed with variant 0, start without a code.
    if (entry == nullptr || entry->variant == 0)
        return true;
    CBaseEEPROMClass* memory = m_pEEPROMDoc ? m_pEEPROMDoc->m_pEEPROM.get() : nullptr;
    // The code is compared as upper-case hexadecimal text: a stored 0x12AB must be entered as
    // "12AB". Without an image the value is 0, giving "0", so the text is never empty and a
    // cancelled dialog cannot match.
    const QString code = QString::number(memory ? memory->GetValetCode() : 0, 16).toUpper();
    CIdCodeDlg dialog(kValetCaption, m_pMainFrame.get());
    // The dialog gets a fixed text instead of the current code, so it has no way to display the
    // code being asked for.
    dialog.m_strCurrent = "XXXX";
    dialog.exec();  // a cancelled dialog leaves both codes empty: a wrong code
    // Both entries must match, and there is one attempt only: a mismatch ends start-up.
    if (dialog.m_strNew != code || dialog.m_strConfirm != code) {
        Boxes().Show(kIncorrectValet, MbIcon::Exclamation);
        return false;
    }
    return true;
}

void COrvelGuiApp::BackupNotWritten(const std::string& reason) {
    // The text is kept as well as shown, so BackupNotice() can return it even when no main window
    // exists yet.
    m_strBackupNotice = QString::fromStdString(std::string(kBackupNotWritten) + reason);
    if (m_pMainFrame)
        m_pMainFrame->ShowNotice(m_strBackupNotice);
}

std::string COrvelGuiApp::UpdateTitle() {
    const std::string prefix = COrvelApp::UpdateTitle();
    if (m_pMainFrame)
        m_pMainFrame->SetTitlePrefix(QString::fromStdString(prefix));
    return prefix;
}

}  // namespace orvel

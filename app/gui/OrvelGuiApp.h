#pragma once
// COrvelGuiApp: the application object of the orvel program — the display-free COrvelApp plus
// its start-up with windows: the resource libraries, the connection dialog, the system-state
// gate, the interrogation, the main frame and its home screen, the EEPROM document with its
// grid, the factory defaults offline and the valet-code gate. Any refusal ends the program
// before the main window is used.

#include <QString>
#include <functional>
#include <memory>

#include "MainFrame.h"
#include "OrvelApp.h"
#include "ProgressDialog.h"
#include "ResourceLibraries.h"
#include "Settings.h"

namespace orvel {

class CEEPROMDataView;
class CSerialDataView;

class COrvelGuiApp : public COrvelApp {
public:
    static constexpr const char* kCannotLoad = "Cannot load resource dll: %1";
    static constexpr const char* kValetCaption = "Must enter valet code";
    static constexpr const char* kIncorrectValet = "Incorrect valet code. Orvel will now exit.";
    static constexpr const char* kBackupNotWritten = "No backup of the unit was written: ";

    // What start-up runs on; tests replace the device, the clock and the folders.
    struct Setup {
        QString resourceFolder;                    // where the .rcc files are
        std::string dataFolder = ".";              // holds "Factory Defaults", "Test Inputs"
        std::string userFolder;                    // what the user saves (empty: dataFolder)
        std::string testDataFile;                  // empty: "Test Inputs/TestData.txt"
        std::string lockFolder;                    // the named lock's folder
        DeviceOpener opener;                       // the port driver's device
        PortProbe probe;                           // COM1..COM4 exist?
        Clock* clock = nullptr;                    // nullptr: the system clock
        MessageBoxSeam* messages = nullptr;        // nullptr: Messages()
        std::function<int()> screenDpi;            // nullptr: the primary screen's logical DPI
        const ScreenRegistry* registry = nullptr;  // nullptr: Screens()
        QString windowSettings;  // keeps the main window's place (empty: not kept)
        bool verifyWrites = true;  // read back every page written to the unit
        std::string backupFolder;  // the units' backups (empty: none are kept)
        int backupsKept = CBackupStore::kDefaultKept;
    };

    // The set-up of the installed program: folders and device from the settings files.
    static Setup FromSettings(const Settings& settings);

    explicit COrvelGuiApp(Setup setup);
    ~COrvelGuiApp() override;

    // The whole start-up; true when the main window is up and the message loop may run.
    bool InitInstance();
    // Builds the caption prefix and shows it in the main window.
    std::string UpdateTitle() override;
    // Creates the EEPROM document and fills its channel-function list for the system (the
    // current alpha code and its type), each time a document is created for a system.
    CEEPROMDoc& CreateEEPROMDoc() override;
    // In the main window's status bar.
    void BackupNotWritten(const std::string& reason) override;

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CChildFrame* GridFrame() const { return m_pGridFrame; }
    const QString& BackupNotice() const { return m_strBackupNotice; }
    QtProgress& ProgressDialogs() { return m_progress; }
    const ResourceLibraries& Libraries() const { return *m_pLibraries; }

private:
    bool LoadLibraries();
    bool CheckValetCode();
    // An online upload that did not read the whole image: "Communication LOST" until a retry
    // reads it (true) or the user exits (false).
    bool ConfirmUpload();
    MessageBoxSeam& Boxes() const;

    Setup m_setup;
    std::unique_ptr<ResourceLibraries> m_pLibraries;
    bool m_bHelpInstalled = false;
    QtProgress m_progress;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    QPointer<CChildFrame> m_pGridFrame;
    QString m_strBackupNotice;  // the backup problem told last
};

}  // namespace orvel

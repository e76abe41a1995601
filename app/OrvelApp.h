#pragma once
// COrvelApp (display-free core): what the whole program knows about the connected system —
// the offline flag, the current alpha security code, module presence, the window-channel
// count, the three screen classes of the ECU type, the programming-allowed flag — and the two
// long-lived documents. Its operations find out what is connected (InterrogateSystem and the
// module probes), choose the screens for an ECU type, answer the ECU-type question, build the
// caption prefix and write a corrected serial number.
//
// The offline flag and the alpha code live in m_linkState, which the link document writes
// during its connection procedure; m_bOffline and m_strAlphaCode are references to those two
// members, so both names always show the same values.
//
// The GUI derives from this class (UpdateTitle is virtual so that it can also show the
// caption). Used from the user-interface thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "DataFolders.h"
#include "EEPROMDoc.h"
#include "SerialDataDoc.h"
#include "Settings.h"
#include "SystemTable.h"
#include "UnitLink.h"
#include "ViewClass.h"

namespace orvel {

class COrvelApp : public EEPROMDocHost {
public:
    static constexpr const char* kErrorReadingType = "Error reading ECU type.";
    static constexpr const char* kInterrogatingCaption = "Interrogating System Components....";
    static constexpr const char* kOfflineSuffix = "  (OFFLINE MODE) ";
    static constexpr const char* kVersionMajor = "2";
    static constexpr const char* kVersionMinor = "20";
    static constexpr uint32_t kInterrogateTimeoutMs = 1000;
    static constexpr uint32_t kKeepBusyTimeoutMs = 200;
    static constexpr uint32_t kProbeTimeoutMs = 500;
    static constexpr uint32_t kOrvelModePauseMs = 1000;
    static constexpr int kMaxWindowChannel = 16;
    static constexpr const char* kTestInputsFolder = "Test Inputs";
    static constexpr const char* kTestDataName = "TestData.txt";
    static constexpr const char* kTestOrderName = "TestOrder.dat";

    // Seams of the process; null members take the process-wide defaults.
    struct Environment {
        Clock* clock = nullptr;
        MessageBoxSeam* messages = nullptr;
        ProgressSeam* progress = nullptr;
        LocalTimeSource* localTime = nullptr;
        std::string dataFolder = ".";  // holds "Factory Defaults" and "Test Inputs"
        // Where what the user saves goes (see DataFolders); empty: the data folder.
        std::string userFolder;
        // The diagnostics' test data file; empty: "Test Inputs/TestData.txt" of the data folder.
        std::string testDataFile;
        bool verifyWrites = true;  // read back every page written to the unit
        std::string backupFolder;  // the units' backups; empty: none are kept
        int backupsKept = CBackupStore::kDefaultKept;
        // Pause after orvel mode goes on at the start of the interrogation.
        uint32_t orvelModePauseMs = kOrvelModePauseMs;
    };

    // [program] verify_writes (default on; "false", "no", "off" or "0" turn it off),
    // backup_folder (default $XDG_DATA_HOME/orvel/backups) and backups_kept (default 50) into
    // environment.
    static void ReadWriteSafety(const Settings& settings, Environment& environment);

    COrvelApp();
    explicit COrvelApp(Environment environment);
    ~COrvelApp() override;
    COrvelApp(const COrvelApp&) = delete;
    COrvelApp& operator=(const COrvelApp&) = delete;

    // --- Shared state -------------------------------------------------------------------
    const CSystemTable& m_systemTable;
    // Version bytes of the unit's type-query reply: data byte 3 in the low byte, data byte 4
    // in the high byte; 0 until read.
    uint16_t m_nUnitVersion = 0;
    std::string m_strDefaultsFile;  // factory-defaults archive of the offline system
    std::string m_strArchiveTitle;  // file title of the last accepted archive
    std::string m_strSystemName;    // display name of the offline system; empty online
    LinkAppState m_linkState;       // offline flag and alpha code, written by the link document
    std::string& m_strAlphaCode;    // = m_linkState.alphaCode
    int m_nWindowChannels = 0;
    bool m_bSystemFound = false;
    bool m_bProgrammingAllowed = false;
    bool m_bKestav = false;
    bool m_bStarterModule = false;
    bool m_bVoiceModule = false;
    bool m_bWindowModule = false;
    ViewClass m_pInputsViewClass = ViewClass::None;
    ViewClass m_pUserViewClass = ViewClass::None;
    ViewClass m_pInstallerViewClass = ViewClass::None;
    bool& m_bOffline;  // = m_linkState.offline
    std::unique_ptr<CSerialDataDoc> m_pLinkDoc;
    std::unique_ptr<CEEPROMDoc> m_pEEPROMDoc;
    // The caption prefix UpdateTitle built last.
    std::string m_strTitlePrefix;

    // --- Documents ----------------------------------------------------------------------
    // Creates the link document over this application's link state (the caller then runs its
    // connection procedure).
    CSerialDataDoc& CreateLinkDoc(CSerialDataDoc::Environment environment);
    // Creates the EEPROM document (type query, module images, upload, ...) over the link
    // document, or over an offline link when there is none. The program also fills the
    // document's remote channel functions for the system.
    virtual CEEPROMDoc& CreateEEPROMDoc();
    // The services the memory model runs on (the link document's link when there is one).
    MemoryServices Services();

    // --- Interrogation ------------------------------------------------------------------
    // Start-up interrogation (online): orvel mode on, the type query up to three times, the
    // screens for the type, then the module probes. False when no control unit answered.
    bool InterrogateSystem();
    // The three screen classes of an ECU type (unchanged for a type without screens).
    void SelectScreens(int ecuType);
    bool ProbeStarterModule();
    bool ProbeVoiceModule();
    // m_nWindowChannels: 0 when channel 1 is silent, else one more than the highest channel
    // that answered, or 16.
    bool ProbeWindowModules();
    // Offline start: system name, defaults file, screens and module flags of the chosen entry.
    // False when the current code is not in the table.
    bool SetUpOfflineSystem();
    // Type query to the unit; on success stores the version bytes in m_nUnitVersion.
    bool ReadUnitVersion();

    // --- Operations ---------------------------------------------------------------------
    bool GetSystemType(int& ecuType) override;
    // Builds "Lorvan Orvel 2.20; " + the system name (with the offline suffix when offline),
    // keeps it in m_strTitlePrefix and returns it.
    virtual std::string UpdateTitle();
    // The caption prefix UpdateTitle makes, without asking the unit or changing anything.
    std::string TitlePrefix() const;
    // Upper case; 13 characters lose character 10; the 12 characters go to words 8..13.
    // False when there is no image, the text is not 12 or 13 characters, or the write failed.
    bool WriteSerialNumber(const std::string& text);
    bool IsValidSerialNumber(const std::string& text) const;
    // Loads the offline system's factory-defaults archive from the data folder.
    bool LoadFactoryDefaults();
    // The diagnostics' test data file (the setting, else in "Test Inputs" of the data folder).
    std::string TestDataFile() const;
    // The file in "Test Inputs" that keeps the chosen test order, by its name in Folders().
    static std::string TestOrderName();
    // The data folder and the user's folder.
    DataFolders Folders() const { return DataFolders(m_env.dataFolder, m_env.userFolder); }

    // --- EEPROMDocHost ------------------------------------------------------------------
    bool IsOfflineMode() const override { return m_bOffline; }
    std::string GetCurrentAlphaCode() const override { return m_strAlphaCode; }
    void SetCurrentAlphaCode(const std::string& code) override { m_strAlphaCode = code; }
    bool HasStarterModule() const override { return m_bStarterModule; }
    bool HasVoiceModule() const override { return m_bVoiceModule; }
    bool HasWindowModule() const override { return m_bWindowModule; }
    int& WindowChannelCount() override { return m_nWindowChannels; }
    bool LookupSystem(const std::string& code, bool& variant) const override;
    CBackupStore* GetBackupStore() override { return m_pBackups.get(); }
    const CSystemTable& GetSystemTable() const { return m_systemTable; }

    Environment& GetEnvironment() { return m_env; }
    // The progress seam of the environment, or the process-wide one.
    ProgressSeam& GetProgress();

private:
    Clock& GetClock();
    MessageBoxSeam& GetMessages();
    bool ProbeNode(uint8_t node);
    void KeepUnitBusy();

    Environment m_env;
    std::unique_ptr<UnitLink> m_link;
    std::unique_ptr<CBackupStore> m_pBackups;
};

}  // namespace orvel

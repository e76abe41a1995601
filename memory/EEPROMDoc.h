#pragma once
// CEEPROMDoc: what the program knows of the control unit's memory — the image of the unit and
// the images of its fitted modules. Created once at start-up (after the link is up and the
// system was interrogated); creation asks the unit for its ECU type, creates the memory class
// for it, uploads the image, forces the alpha code of the newer types, takes the unit's code
// over and checks that the system is known. It also writes and reads the EEPROM section of
// configuration archives (*.orx) and programs the alarm from the image.
//
// An image that was not read completely from the unit (a page that did not answer, a serial
// number that does not read as text) is never the source of a write: online, the forced code,
// the variant bit, archive loads and stores, Program Alarm and the serial number are refused
// until RetryUpload succeeds. UploadFailure says what went wrong.
//
// Writes are read back (see EEPROMClass.h); a ProgrammingAction reads back what a whole
// action wrote once it is over, and TakeWriteFailure names the words that did not read back as
// written. Online, the document keeps backups of the unit in the host's CBackupStore: after
// every complete upload, and before a write when the unit holds something that no backup has
// yet; a backup that cannot be written never stops a write (the host is told once).
//
// Display-free: messages go to the injected MessageBoxSeam, the upload dialog and the wait
// cursor to the ProgressSeam.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Archive.h"
#include "Backups.h"
#include "ChannelFunction.h"
#include "EEPROMClass.h"
#include "UnitLink.h"

namespace orvel {

// What the document reads and writes of the application object.
class EEPROMDocHost {
public:
    virtual ~EEPROMDocHost() = default;
    virtual bool IsOfflineMode() const = 0;
    virtual std::string GetCurrentAlphaCode() const = 0;
    virtual void SetCurrentAlphaCode(const std::string& code) = 0;
    // True when the current code is in the identification table (type from the entry); else
    // the unit is asked (type 0 offline or without a reply).
    virtual bool GetSystemType(int& ecuType) = 0;
    virtual bool HasStarterModule() const = 0;
    virtual bool HasVoiceModule() const = 0;
    virtual bool HasWindowModule() const = 0;
    // The application's window-channel count; the document clamps it to 15 in place.
    virtual int& WindowChannelCount() = 0;
    // The system identification table's answer for a code: false when the code is not a
    // known system; else variant is the entry's regional-variant flag.
    virtual bool LookupSystem(const std::string& code, bool& variant) const = 0;
    // Where the unit's backups go; null: none are kept.
    virtual CBackupStore* GetBackupStore() { return nullptr; }
    // A backup could not be written (told once, and again only after one was written).
    virtual void BackupNotWritten(const std::string& /*reason*/) {}
};

// Outcome of an archive operation.
enum class ArchiveResult {
    Ok,
    Rejected,     // the file is not an archive of this unit (the user was told why)
    WriteFailed,  // accepted, but the unit did not take every write
    FileError,    // the file could not be opened, read, written or renamed
    NotUploaded,  // the unit's image was not read completely: nothing was written
};

struct ArchiveOutcome {
    ArchiveResult result = ArchiveResult::Ok;
    std::string reason;  // one line for FileError (and for the other failures, a summary)
    bool ok() const { return result == ArchiveResult::Ok; }
};

class CEEPROMDoc {
public:
    static constexpr const char* kArchiveHeader = "Lorvan Orvel PRO";
    static constexpr const char* kNoEcuType = "Didn't find ECU type. PLEASE RESTART ORVEL";
    static constexpr const char* kInvalidFile =
        "INVALID FILE\n-----------\nIncorrect control unit or file type.";
    static constexpr const char* kInvalidCodeOnLoad =
        "Invalid alpha security code. Use different file.";
    static constexpr uint32_t kTypeQueryTimeoutMs = 1000;
    static constexpr int kMaxWindowModules = 15;
    static constexpr int kFeatureFirst = 48;  // words an archive load writes: 48..71
    static constexpr int kFeatureCount = 24;
    static constexpr int kAlarmFirst = 48;  // words Program Alarm writes: 48..63
    static constexpr int kAlarmCount = 16;

    // Runs the creation steps (type query, module images, upload, ...).
    CEEPROMDoc(EEPROMDocHost& app, const MemoryServices& services);
    ~CEEPROMDoc();
    CEEPROMDoc(const CEEPROMDoc&) = delete;
    CEEPROMDoc& operator=(const CEEPROMDoc&) = delete;

    // Stores or loads the EEPROM section. Loading with keepUnitValues puts the unit's valet
    // code, siren tones and siren options back after the file's words were written. A loaded
    // section whose size is wrong is refused like a foreign file, before anything is written.
    ArchiveResult SerializeEEPROM(CArchive& archive, bool keepUnitValues);

    // File forms of the archive commands. Storing writes a temporary file in the same folder
    // and renames it over the target, so a rejected or failed store leaves any existing file
    // as it was.
    ArchiveOutcome StoreArchiveFile(const std::string& path);
    ArchiveOutcome LoadArchiveFile(const std::string& path, bool keepUnitValues);
    // "Factory Defaults/<file>" under folder, loaded without keeping the unit's values. A file
    // that cannot be opened shows the text of its cause; false on any failure.
    bool LoadFactoryDefaults(const std::string& folder, const std::string& defaultsFile);

    // Words 48..63 of the image to the unit, then the settings-commit. False, with nothing
    // sent, while the image is not usable (see ImageUsable).
    bool ProgramAlarm();
    // Packs twelve characters two per word (earlier one high) into words 8.. and writes them.
    // False, with nothing sent, while the image is not usable.
    bool WriteSerialNumber(const std::string& twelveCharacters);

    // Holds the read-back of every image of the document from construction to Finish (or
    // destruction): what the action writes, its commit included, is read back once at its end.
    // Taking the write failure left by earlier writes, it starts the check afresh.
    class ProgrammingAction {
    public:
        explicit ProgrammingAction(CEEPROMDoc& doc);
        ~ProgrammingAction();
        ProgrammingAction(const ProgrammingAction&) = delete;
        ProgrammingAction& operator=(const ProgrammingAction&) = delete;
        // Reads back what was written; true when every page read back as written.
        bool Finish();

    private:
        std::vector<CBaseEEPROMClass*> m_held;
    };

    // The words that did not read back as written since the last call, one line each
    // ("word 52: written 5A04, read 0012", "starter module words 4 to 7: no answer when read
    // back"), at most twelve lines; empty when there are none. The check starts afresh.
    std::string TakeWriteFailure();
    // The same on one line, the items separated by "; ".
    std::string TakeWriteFailureLine();
    // The lines of one image's check, each starting with the image's name when it has one.
    static std::vector<std::string> DescribeWriteCheck(const WriteCheck& check,
                                                       const std::string& image);
    // Lines joined, at most twelve, then "and N more".
    static std::string WriteFailureText(const std::vector<std::string>& items);

    // A backup of the connected unit and what differs between it and the unit now.
    struct BackupChoice {
        BackupEntry entry;
        bool readable = false;
        std::string differences;  // features and modules that differ, or why it cannot be read
    };
    // The connected unit's backups, newest first; empty without a unit, an image or a store.
    std::vector<BackupChoice> ListBackups();
    // Writes to the unit and its modules every page of the backup that they do not hold, then
    // commits, all as one programming action. Refused (false, nothing written) unless the
    // backup is of this unit (its code and serial number), the image was read completely and
    // a unit is connected. notes: modules of the backup that are not fitted. written: the
    // pages sent. False with a reason when refused or when a page did not read back.
    bool RestoreBackup(const UnitBackup& backup, std::string& reason, int& written,
                       std::string& notes);
    // The backup written or found last; empty before the first.
    const std::string& LastBackupPath() const { return m_strLastBackup; }

    // Reads the control unit's image again after a failed upload and, when it is complete now,
    // runs the steps that follow the upload at creation (forced code, the unit's code, the
    // variant, the recognition check). True when the image is complete.
    bool RetryUpload();

    int GetEcuType() const { return m_nEcuType; }
    // Every page of the control unit's image was read and its serial number reads as text.
    bool UploadComplete() const { return m_bUploadComplete; }
    // Online with an image that was not read completely: one line saying what was not read
    // ("page 2 did not answer", ...). Empty otherwise (also offline and without an image).
    const std::string& UploadFailure() const { return m_strUploadFailure; }
    // Writes that start from the image may go to the unit: offline (they go nowhere), or online
    // after a complete upload.
    bool ImageUsable() const;

    // The remote channel functions of the identified system and the factory assignment of
    // each remote kind; empty for a system without remote assignments. Filled at start-up.
    std::vector<CChannelFunction> m_channelFunctions;
    CRemoteDefaultTables m_remoteDefaults;
    bool m_bArchiveLoaded = false;
    std::unique_ptr<CBaseEEPROMClass> m_pEEPROM;
    std::unique_ptr<CModuleEEPROMClass> m_pStarterEEPROM;
    std::unique_ptr<CModuleEEPROMClass> m_pVoiceEEPROM;
    std::array<std::unique_ptr<CModuleEEPROMClass>, 16> m_apWindowEEPROM;

    static constexpr const char* kNotUploaded =
        "the control unit's image was not read completely, so nothing was written";

private:
    // Writes the backups (see above): told of complete uploads and coming page writes.
    class BackupKeeper final : public UnitMemoryObserver {
    public:
        explicit BackupKeeper(CEEPROMDoc& doc) : m_doc(doc) {}
        void ImageRead(CBaseEEPROMClass&) override { Backup(); }
        void BeforeWrite(CBaseEEPROMClass&) override { Backup(); }
        // Writes a backup of what the unit holds unless the last one holds the same.
        void Backup();

    private:
        CEEPROMDoc& m_doc;
        UnitBackup m_last;
        bool m_bTold = false;
    };

    // Every image of the document with its name in messages ("" for the control unit).
    std::vector<std::pair<CBaseEEPROMClass*, std::string>> Images() const;
    // What the unit and its modules hold as a backup; false unless the unit's image is known.
    bool ComposeBackup(UnitBackup& backup) const;
    std::vector<std::string> TakeWriteFailureItems();
    void Create();
    // Upload and what follows it at creation (steps that read or write the unit's code and
    // variant); they run only on a complete image.
    void UploadAndIdentify();
    ArchiveResult StoreSection(CArchive& archive);
    ArchiveResult LoadSection(CArchive& archive, bool keepUnitValues);

    EEPROMDocHost& m_app;
    MemoryServices m_services;
    int m_nEcuType = 0;
    bool m_bUploadComplete = false;
    std::string m_strUploadFailure;
    std::string m_strLastBackup;
    BackupKeeper m_backups{*this};
};

// Text of a file-open failure by its cause (0 none ... 14 end of file).
const char* FileExceptionText(int cause);
// Cause of a failed open from its errno value.
int FileExceptionCause(int errnoValue);

}  // namespace orvel

/*
 * Keeps the memory images of an alarm control unit and its starter, voice and window modules, and
 * moves them between unit, archive files and backups. Construction finds the unit's type, creates
 * the matching images and uploads the control unit's. Online, an incomplete upload blocks storing,
 * loading, programming and restoring until a retry succeeds. Archive loads, alarm programming and
 * restores put their writes inside a ProgrammingAction, which holds the images and has them
 * checked together at its end. Mismatches stay with the images until the write-failure methods
 * collect them as text.
 */
#include "EEPROMDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FeatureCompare.h"

namespace orvel {

namespace {

// Payload of the type request that Create sends to the control unit; the type is taken from data
// byte 2 of the reply.
constexpr uint8_t kTypeQuery[] = {OP_QUERY, 0x13};

// One row of the table below. The code must have at least three characters, because
// UploadAndIdentify packs exactly three of them into the serial number words.
struct ForcedCode {
    int ecuType;
    const char* code;
};

// ECU type -> the alpha security code a unit of that type must carry.
constexpr ForcedCode kForcedCodes[] = {
    {17, "MGQ"}, {18, "MFQ"}, {19, "MDQ"}, {20, "MLQ"}, {21, "MNQ"},
    {22, "MKQ"}, {23, "MHQ"}, {24, "MBQ"}, {25, "MJQ"},
};

// Returns nullptr for a type without a row, which the caller takes to mean that the code read from
// the unit stands as it is.
const char* ForcedCodeFor(int ecuType) {
    for (const ForcedCode& row : kForcedCodes) {
        if (row.ecuType == ecuType)
            return row.code;
    }
    return nullptr;
}

// File-exception texts by cause.
constexpr const char* kFileExceptionTexts[] = {
    "No error occurred.",                                              // 0 none
    "   An unspecified error occurred.",                               // 1 generic
    "The file could not be located.",                                  // 2 file not found
    "All or part of the path is invalid.",                             // 3 bad path
    "The permitted number of open files was exceeded.",                // 4 too many open files
    "The file could not be accessed.",                                 // 5 access denied
    "There was an attempt to use an invalid file handle.",             // 6 invalid file
    "The current working directory cannot be removed.",                // 7 remove current dir
    "There are no more directory entries.",                            // 8 directory full
    "There was an error trying to set the file pointer.",              // 9 bad seek
    "There was a hardware error.",                                     // 10 hardware I/O
    "SHARE.EXE was not loaded, or a shared region was locked.",        // 11 sharing violation
    "There was an attempt to lock a region that was already locked.",  // 12 lock violation
    "The disk is full.",                                               // 13 disk full
    "The end of file was reached.",                                    // 14 end of file
};

// The pattern must hold exactly one %s. The result is cut to 255 characters, so callers append
// longer fixed text after the call.
std::string Format(const char* pattern, const std::string& value) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, value.c_str());
    return text;
}

// Pages hold four words and count from 0, so 128 words give (128 - 1) / 4 = 31. Callers that want
// the number of pages add one.
int LastPageOf(const CBaseEEPROMClass& memory) {
    return (memory.GetWordCount() - 1) / 4;
}

// "page 2 was not read", "pages 5, 2 and 0 were not read", "20 of the 32 pages were not read".
std::string DescribeFailedPages(const std::vector<int>& pages, int lastPage) {
    // An upload can fail without naming a page, and the text must still say something.
    if (pages.empty())
        return "the image was not read";
    std::string text = "the control unit's image is incomplete: ";
    if (pages.size() == 1)
        return text + "page " + std::to_string(pages.front()) + " was not read";
    // Up to six pages are named one by one; from seven on only the count is given, to keep the
    // message short.
    if (pages.size() > 6) {
        return text + std::to_string(pages.size()) + " of its " + std::to_string(lastPage + 1) +
               " pages were not read";
    }
    text += "pages ";
    for (size_t i = 0; i < pages.size(); ++i) {
        // The separator goes before each page but the first, and the last one gets "and": for
        // three pages, i = 1 adds a comma and i = 2 adds "and", since 2 + 1 equals the size.
        if (i > 0)
            text += i + 1 == pages.size() ? " and " : ", ";
        text += std::to_string(pages[i]);
    }
    return text + " were not read";
}

// Gives the words as four-digit hex with single spaces between them. The caller must keep first +
// count within the image.
std::string WordsText(const CBaseEEPROMClass& memory, int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        // Holds the longest piece, a space, four hex digits and the terminating zero, which takes
        // six bytes.
        char word[8];
        std::snprintf(word, sizeof word, "%s%04X", i == first ? "" : " ", memory.Word(i));
        text += word;
    }
    return text;
}

}  // namespace

// A cause outside the table, negative or too large, gets the generic text of entry 1, so the
// result is never null.
const char* FileExceptionText(int cause) {
    if (cause < 0 || cause >= static_cast<int>(std::size(kFileExceptionTexts))) {
        return kFileExceptionTexts[1];
    }
    return kFileExceptionTexts[cause];
}

// Maps an errno value to an index into kFileExceptionTexts, so the two must change together.
// Several errno values share one cause: a missing file gives 2, while a directory or a read-only
// file system gives 5, the access text.
int FileExceptionCause(int errnoValue) {
    switch (errnoValue) {
        case 0:
            return 0;
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return 5;
        case EBADF:
            return 6;
        case EIO:
            return 10;
        case ENOSPC:
        case EDQUOT:
            return 13;
        default:
            return 1;
    }
}

CEEPROMDoc::CEEPROMDoc(EEPROMDocHost& app, const MemoryServices& services)
    : m_app(app), m_services(services) {
    // The whole start-up runs inside the constructor, including the link traffic and any message
    // boxes, so the host and the services must be ready before the document is made.
    Create();
}

CEEPROMDoc::~CEEPROMDoc() = default;

// Modules are created before the control unit's image, so they exist even when the type has no
// memory layout. The observer is attached to all images before the upload starts.
void CEEPROMDoc::Create() {
    const bool online = !m_app.IsOfflineMode();
    MessageBoxSeam& messages = m_services.GetMessages();

    int ecuType = 0;
    if (online) {
        CLinkPacket request(NODE_CONTROL_UNIT, NODE_PROGRAM, kTypeQuery, sizeof kTypeQuery, 1);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        // A transaction that failed carries no type: it counts as an unknown one.
        if (m_services.Link().SendCommand(request, reply, kTypeQueryTimeoutMs) == LINK_OK) {
            // The byte is read as signed: 0x11 gives 17, which has a forced code, while 0xFE gives
            // -2 rather than 254.
            ecuType = static_cast<int8_t>(reply.Data(2));
        }
    } else {
        m_app.GetSystemType(ecuType);
    }
    m_nEcuType = ecuType;

    // The last constructor argument is the number of words in the image; RestoreBackup compares it
    // with the size of a backed-up module.
    if (m_app.HasStarterModule()) {
        m_pStarterEEPROM = std::make_unique<CModuleEEPROMClass>(m_services, 12);
    }
    if (m_app.HasVoiceModule()) {
        m_pVoiceEEPROM = std::make_unique<CModuleEEPROMClass>(m_services, 8);
        m_pVoiceEEPROM->SetNode(NODE_VOICE);
    }
    // This is a reference into the host, so the limit below also changes the host's own count. It
    // keeps the index of the loop within the array of window images.
    int& windows = m_app.WindowChannelCount();
    if (windows > kMaxWindowModules)
        windows = kMaxWindowModules;
    if (m_app.HasWindowModule()) {
        for (int i = 0; i < windows; ++i) {
            m_apWindowEEPROM[static_cast<size_t>(i)] =
                std::make_unique<CModuleEEPROMClass>(m_services, 128);
            m_apWindowEEPROM[static_cast<size_t>(i)]->SetNode(NODE_WINDOWS);
        }
    }

    m_pEEPROM = CreateEEPROMClass(ecuType, m_services);
    // Without a layout m_pEEPROM stays null for the life of the document. Every public operation
    // that needs the image tests for that first.
    if (!m_pEEPROM) {
        messages.Show(kNoEcuType);
        return;
    }
    // Images() hands out plain pointers; the document keeps ownership, and the observer is a
    // member that each image refers to from here on.
    for (const auto& [memory, name] : Images())
        memory->SetObserver(&m_backups);
    UploadAndIdentify();
}

// Reads the control unit's image, decides whether it can be trusted as a reading of the unit, and
// then settles the alpha code and the variant. Create and RetryUpload both use it, so it must be
// able to run more than once on the same image.
void CEEPROMDoc::UploadAndIdentify() {
    const bool online = !m_app.IsOfflineMode();
    m_bUploadComplete = m_pEEPROM->Upload();
    // Clears the reason of an earlier attempt, so that a successful retry leaves no old text
    // behind.
    m_strUploadFailure.clear();
    if (online) {
        if (!m_bUploadComplete) {
            // Complete pages are not enough online: the serial number must also be text, or the
            // image is treated like a failed upload and the words are quoted in the reason.
            m_strUploadFailure =
                DescribeFailedPages(m_pEEPROM->FailedPages(), LastPageOf(*m_pEEPROM));
        } else if (!m_pEEPROM->SerialNumberIsText()) {
            m_bUploadComplete = false;
            m_strUploadFailure = "the serial number reads " + WordsText(*m_pEEPROM, 8, 6) +
                                 ", which is not text: its pages were not read right";
        }
        // Nothing read from an incomplete image may reach the unit, nor replace the code that
        // identifies the system.
        if (!m_bUploadComplete)
            return;
        // The upload told the backups before it was known to be complete.
        m_backups.Backup();
    }
    MessageBoxSeam& messages = m_services.GetMessages();
    // The type found by Create is used again, so a retry does not query the unit for it.
    const int ecuType = m_nEcuType;

    if (online) {
        // The words are changed only when the code differs, so a unit that already carries its
        // forced code gets no write here.
        if (const char* forced = ForcedCodeFor(ecuType);
            forced != nullptr && m_pEEPROM->GetAlphaCode() != forced) {
            uint16_t* words = m_pEEPROM->GetWordPtr(0, false);
            // Two characters go into a word, the first in the high byte. For type 17, "MGQ" gives
            // word 8 = 0x4D47 and word 9 = 0x5100.
            words[8] = static_cast<uint16_t>((static_cast<uint8_t>(forced[0]) << 8) |
                                             static_cast<uint8_t>(forced[1]));
            words[9] = static_cast<uint16_t>(static_cast<uint8_t>(forced[2]) << 8);
            m_pEEPROM->WriteSerialPage();
        }
        // Must come after the forced code is in place and before the lookup below, which asks the
        // host for the current code. Offline the host's code is left as it was.
        m_app.SetCurrentAlphaCode(m_pEEPROM->GetAlphaCode());
    }

    // A code the host does not know leaves the variant in the image untouched.
    if (bool variant = false; m_app.LookupSystem(m_app.GetCurrentAlphaCode(), variant))
        m_pEEPROM->SetVariant(variant);

    if (online) {
        int type = 0;
        if (!m_app.GetSystemType(type)) {
            messages.Show(Format("Did not recognize alarm system. Verify serial number (%s) ",
                                 m_app.GetCurrentAlphaCode()) +
                              "is correct.",
                          MbIcon::Exclamation);
        }
    }
}

// Repeats the complete upload and identification, not just the pages that failed. Returns false at
// once when the unit's type has no layout, since there is nothing to read into.
bool CEEPROMDoc::RetryUpload() {
    if (!m_pEEPROM)
        return false;
    UploadAndIdentify();
    return m_bUploadComplete;
}

// Offline the image counts as usable whatever the upload returned, because no unit is involved.
// Online it takes a complete upload whose serial number was text.
bool CEEPROMDoc::ImageUsable() const {
    return m_pEEPROM != nullptr && (m_app.IsOfflineMode() || m_bUploadComplete);
}

// The direction comes from the archive itself. keepUnitValues matters only when loading and is
// ignored when storing.
ArchiveResult CEEPROMDoc::SerializeEEPROM(CArchive& archive, bool keepUnitValues) {
    return archive.IsStoring() ? StoreSection(archive) : LoadSection(archive, keepUnitValues);
}

// Writes the header, the alpha code and then every word in index order; LoadSection reads exactly
// this sequence. Header and code go out before the code is checked, so a Rejected result leaves a
// partial section in the archive. StoreArchiveFile therefore builds it in memory first.
ArchiveResult CEEPROMDoc::StoreSection(CArchive& archive) {
    // An archive of words that were never read would later be loaded into a unit.
    if (m_pEEPROM && !ImageUsable())
        return ArchiveResult::NotUploaded;
    const std::string code = m_app.GetCurrentAlphaCode();
    archive.WriteString(kArchiveHeader);
    archive.WriteString(code);
    bool variant = false;
    if (!m_app.LookupSystem(code, variant)) {
        m_services.GetMessages().Show(Format("Current alpha security code (%s) is invalid.", code) +
                                          "Edit serial number before creating configuration file.",
                                      MbIcon::Exclamation);
        return ArchiveResult::Rejected;
    }
    if (!m_pEEPROM)
        return ArchiveResult::Rejected;
    // The variant bit follows the table; the archive is right whether or not the unit took it.
    m_pEEPROM->SetVariant(variant);
    // The words are taken after the variant is set, so the archive carries the variant of the
    // table.
    const uint16_t* words = m_pEEPROM->GetWordPtr(0, false);
    for (int i = 0; i < m_pEEPROM->GetWordCount(); ++i)
        archive.WriteWord(words[i]);
    return archive.Good() ? ArchiveResult::Ok : ArchiveResult::FileError;
}

// Checks the whole archive before it changes anything: a wrong header, another system's code,
// missing words or trailing bytes leave image and unit as they were. With keepUnitValues the unit
// keeps its valet code and siren settings; without it they follow the file.
ArchiveResult CEEPROMDoc::LoadSection(CArchive& archive, bool keepUnitValues) {
    MessageBoxSeam& messages = m_services.GetMessages();
    if (!m_pEEPROM)
        return ArchiveResult::Rejected;
    // The unit's own values would come from words that were never read.
    if (!ImageUsable())
        return ArchiveResult::NotUploaded;

    // These must be fetched before the file's words overwrite the image, because the image is
    // their only source.
    uint16_t valet = 0;
    SirenTones tones{};
    uint8_t options = 0;
    if (keepUnitValues) {
        valet = m_pEEPROM->GetValetCode();
        tones = m_pEEPROM->GetSirenTones();
        options = m_pEEPROM->GetSirenOptions();
    }

    // Reports a bad file and clears the loaded flag. Refusals that are not about the file's form,
    // such as an unusable image, return directly and leave the flag alone.
    auto refuse = [&] {
        messages.Show(kInvalidFile, MbIcon::Exclamation);
        m_bArchiveLoaded = false;
        return ArchiveResult::Rejected;
    };

    std::string header;
    std::string code;
    const bool stringsRead = archive.ReadString(header) && archive.ReadString(code);
    if (!stringsRead || code != m_app.GetCurrentAlphaCode() || header != kArchiveHeader) {
        return refuse();
    }

    WaitCursorScope wait(m_services.GetProgress());
    const int count = m_pEEPROM->GetWordCount();
    // The words go to a separate buffer, so a file that ends halfway has not touched the image.
    std::vector<uint16_t> buffer(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!archive.ReadWord(buffer[static_cast<size_t>(i)]))
            return refuse();  // truncated
    }
    if (!archive.AtEnd())
        return refuse();  // longer than an archive

    bool variant = false;
    if (!m_app.LookupSystem(code, variant)) {
        messages.Show(kInvalidCodeOnLoad, MbIcon::Exclamation);
        return ArchiveResult::Rejected;
    }
    // The file's words and the unit's own values are read back once, after all of them.
    ProgrammingAction action(*this);
    bool written = m_pEEPROM->SetVariant(variant);

    const int last = std::min(kFeatureFirst + kFeatureCount, count);
    uint16_t* words = m_pEEPROM->GetWordPtr(0, false);
    for (int i = kFeatureFirst; i < last; ++i)
        words[i] = buffer[static_cast<size_t>(i)];
    // The call stands before "&& written", so it runs even if setting the variant failed; the
    // earlier failure is still kept in the result. The other words of the file are not applied,
    // they only count towards its length.
    written =
        m_pEEPROM->WriteRange(kFeatureFirst, &buffer[kFeatureFirst], kFeatureCount) && written;
    m_bArchiveLoaded = true;

    // The kept values are written last, over what the file brought, so swapping this block with
    // the range write would lose them.
    if (keepUnitValues) {
        written = m_pEEPROM->SetValetCode(valet) && written;
        written = m_pEEPROM->SetSirenOptions(options) && written;
        written = m_pEEPROM->SetSirenTones(tones) && written;
    }
    // The read-back result is part of the return value: all writes may have been accepted and the
    // load still ends as WriteFailed if a word reads back differently.
    written = action.Finish() && written;
    return written ? ArchiveResult::Ok : ArchiveResult::WriteFailed;
}

// Builds the archive in memory, writes it to a temporary file in the same folder and renames that
// over the target. An existing file at the path therefore stays whole until the new one is
// complete, and a refused archive creates no file at all.
ArchiveOutcome CEEPROMDoc::StoreArchiveFile(const std::string& path) {
    ArchiveOutcome outcome;
    std::ostringstream bytes;
    CArchive archive(bytes);
    outcome.result = SerializeEEPROM(archive, true);
    switch (outcome.result) {
        case ArchiveResult::Ok:
            break;
        case ArchiveResult::Rejected:
            outcome.reason = "the current alpha security code is not a known system";
            return outcome;
        case ArchiveResult::NotUploaded:
            outcome.reason = "the control unit's image was not read completely";
            return outcome;
        default:
            outcome.reason = "the archive could not be built";
            return outcome;
    }
    const std::string data = bytes.str();

    // Takes the errno value as an argument, because unlink may change errno before the text is
    // made. An empty temp means there is no file to remove.
    auto fail = [&](const std::string& what, int error, const std::string& temp) {
        if (!temp.empty())
            ::unlink(temp.c_str());
        outcome.result = ArchiveResult::FileError;
        outcome.reason = what + " " + path + ": " + std::strerror(error);
        return outcome;
    };

    // Mode of the new file: the old file's, else what the user's umask gives.
    mode_t mode = 0666;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        // Keeps only the permission bits and drops the file type, which st_mode also carries.
        mode = existing.st_mode & 07777;
    } else {
        // umask can be read only by setting it, so it is set to 0 and put back at once. With a
        // umask of 022 the new file gets 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // mkstemp replaces the six X characters in place, so from here temp holds the real name. Being
    // beside the target keeps both on one file system, which rename needs.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail("cannot create a file beside", errno, std::string());
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved before close, which may set errno itself.
            const int error = errno;
            ::close(fd);
            return fail("cannot write", error, temp);
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp creates the file readable by its owner only, hence the explicit mode. The data is
    // synced before the rename, so that the new name does not come to stand for contents still on
    // their way to the disk.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("cannot write", error, temp);
    }
    if (::close(fd) != 0)
        return fail("cannot write", errno, temp);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("cannot replace", errno, temp);
    return outcome;
}

// Turns the result of the load into a reason the user can read. The reason stays empty on success,
// and message boxes raised by LoadSection appear in addition to it.
ArchiveOutcome CEEPROMDoc::LoadArchiveFile(const std::string& path, bool keepUnitValues) {
    ArchiveOutcome outcome;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        outcome.result = ArchiveResult::FileError;
        outcome.reason = "cannot open " + path + ": " + std::strerror(errno);
        return outcome;
    }
    CArchive archive(in);
    outcome.result = SerializeEEPROM(archive, keepUnitValues);
    switch (outcome.result) {
        case ArchiveResult::Ok:
            break;
        case ArchiveResult::Rejected:
            outcome.reason = path + " is not an archive of this unit";
            break;
        case ArchiveResult::WriteFailed:
            outcome.reason = "the control unit did not take every write";
            break;
        case ArchiveResult::FileError:
            outcome.reason = "cannot read " + path;
            break;
        case ArchiveResult::NotUploaded:
            outcome.reason = kNotUploaded;
            break;
    }
    return outcome;
}

// Loads a defaults file like an archive but with keepUnitValues false, so valet code and siren
// settings come from the file too. A file that cannot be opened is reported by message box in the
// file-exception wording.
bool CEEPROMDoc::LoadFactoryDefaults(const std::string& folder, const std::string& defaultsFile) {
    const std::filesystem::path path =
        std::filesystem::path(folder) / "Factory Defaults" / defaultsFile;
    int cause = 0;
    // A first open with the system call gives a dependable errno for the message. Opening a
    // directory for reading succeeds, so that case needs the check on the descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        cause = FileExceptionCause(errno);
    } else {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
            cause = FileExceptionCause(EISDIR);
        ::close(fd);
    }
    if (cause != 0) {
        m_services.GetMessages().Show(FileExceptionText(cause), MbIcon::Exclamation);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_services.GetMessages().Show(FileExceptionText(FileExceptionCause(errno)),
                                      MbIcon::Exclamation);
        return false;
    }
    CArchive archive(in);
    return SerializeEEPROM(archive, false) == ArchiveResult::Ok;
}

// Writes the alarm range of the image as it stands to the unit and commits it. Commit runs even
// when the range write failed, and the result is true only if write, commit and read-back all
// succeeded.
bool CEEPROMDoc::ProgramAlarm() {
    if (!ImageUsable())
        return false;
    ProgrammingAction action(*this);
    const uint16_t* words = m_pEEPROM->GetWordPtr(0, false);
    bool ok = m_pEEPROM->WriteRange(kAlarmFirst, &words[kAlarmFirst], kAlarmCount);
    ok = m_pEEPROM->Commit() && ok;
    return action.Finish() && ok;
}

// Takes exactly twelve characters, any other length is refused. They fill words 8 to 13, two to a
// word with the first in the high byte, so "AB" becomes 0x4142.
bool CEEPROMDoc::WriteSerialNumber(const std::string& twelveCharacters) {
    if (!ImageUsable() || twelveCharacters.size() != 12)
        return false;
    uint16_t words[6];
    for (size_t i = 0; i < 6; ++i) {
        words[i] = static_cast<uint16_t>((static_cast<uint8_t>(twelveCharacters[2 * i]) << 8) |
                                         static_cast<uint8_t>(twelveCharacters[2 * i + 1]));
    }
    return m_pEEPROM->WriteRange(8, words, 6);
}

// ---------------------------------------------------------------------------------------------
// Read-back of programming actions, backups and their restore

CEEPROMDoc::ProgrammingAction::ProgrammingAction(CEEPROMDoc& doc) {
    for (const auto& [memory, name] : doc.Images()) {
        memory->TakeWriteCheck();
        memory->Hold();
        m_held.push_back(memory);
    }
}

// Covers a return without Finish, so no image stays held. After an explicit Finish the list is
// empty and this does nothing.
CEEPROMDoc::ProgrammingAction::~ProgrammingAction() {
    Finish();
}

bool CEEPROMDoc::ProgrammingAction::Finish() {
    bool matched = true;
    // Each image is released even after one has failed, since Release stands before "&& matched".
    for (CBaseEEPROMClass* memory : m_held)
        matched = memory->Release() && matched;
    m_held.clear();
    return matched;
}

// Lists the images that exist, the control unit first with an empty name, which later means no
// prefix in failure texts. The pointers are not owned and are valid only as long as the document
// keeps its images.
std::vector<std::pair<CBaseEEPROMClass*, std::string>> CEEPROMDoc::Images() const {
    std::vector<std::pair<CBaseEEPROMClass*, std::string>> images;
    if (m_pEEPROM)
        images.emplace_back(m_pEEPROM.get(), "");
    if (m_pStarterEEPROM)
        images.emplace_back(m_pStarterEEPROM.get(), "starter module");
    if (m_pVoiceEEPROM)
        images.emplace_back(m_pVoiceEEPROM.get(), "voice module");
    for (size_t i = 0; i < m_apWindowEEPROM.size(); ++i) {
        if (m_apWindowEEPROM[i])
            images.emplace_back(m_apWindowEEPROM[i].get(), "window module " + std::to_string(i + 1));
    }
    return images;
}

// Gives one item per word that differs, or one per page that did not answer. Page 2 starts at word
// 8, so a mismatch at k = 1 is reported as word 9.
std::vector<std::string> CEEPROMDoc::DescribeWriteCheck(const WriteCheck& check,
                                                       const std::string& image) {
    std::vector<std::string> items;
    const std::string prefix = image.empty() ? "" : image + " ";
    for (const PageMismatch& page : check.pages) {
        const int first = 4 * page.page;
        if (!page.read) {
            items.push_back(prefix + "words " + std::to_string(first) + " to " +
                            std::to_string(first + 3) + ": no answer when read back");
            continue;
        }
        for (size_t k = 0; k < 4; ++k) {
            if (page.written[k] == page.words[k])
                continue;
            char text[80];
            std::snprintf(text, sizeof text, "word %d: written %04X, read %04X",
                          first + static_cast<int>(k), page.written[k], page.words[k]);
            items.push_back(prefix + text);
        }
    }
    return items;
}

// Collects the checks of all images and takes them away, so a second call in a row has nothing of
// the same writes left to report.
std::vector<std::string> CEEPROMDoc::TakeWriteFailureItems() {
    std::vector<std::string> items;
    for (const auto& [memory, name] : Images()) {
        for (std::string& item : DescribeWriteCheck(memory->TakeWriteCheck(), name))
            items.push_back(std::move(item));
    }
    return items;
}

std::string CEEPROMDoc::TakeWriteFailure() {
    return WriteFailureText(TakeWriteFailureItems());
}

// Shows at most twelve items, one to a line: fifteen items give twelve lines and then "and 3
// more". No items give an empty text.
std::string CEEPROMDoc::WriteFailureText(const std::vector<std::string>& items) {
    constexpr size_t kShown = 12;
    std::string text;
    for (size_t i = 0; i < items.size() && i < kShown; ++i)
        text += (i == 0 ? "" : "\n") + items[i];
    if (items.size() > kShown)
        text += "\nand " + std::to_string(items.size() - kShown) + " more";
    return text;
}

// Joins all items on one line without a limit, and takes the checks just as TakeWriteFailure does,
// so only one of the two can report a given failure.
std::string CEEPROMDoc::TakeWriteFailureLine() {
    std::string text;
    for (const std::string& item : TakeWriteFailureItems())
        text += (text.empty() ? "" : "; ") + item;
    return text;
}

// Succeeds only online, after a complete upload and with the unit's content known; otherwise the
// backup is left untouched. Modules whose content is not known are left out rather than failing
// the whole backup.
bool CEEPROMDoc::ComposeBackup(UnitBackup& backup) const {
    if (!m_pEEPROM || m_app.IsOfflineMode() || !m_bUploadComplete ||
        !m_pEEPROM->UnitImageKnown()) {
        return false;
    }
    backup.words = m_pEEPROM->UnitImage();
    backup.alphaCode = CBackupStore::AlphaCodeOf(backup.words);
    backup.modules.clear();
    auto add = [&](const CModuleEEPROMClass* module, const char* name, int channel) {
        if (module != nullptr && module->UnitImageKnown())
            backup.modules.push_back({name, module->GetNode(), channel, module->UnitImage()});
    };
    add(m_pStarterEEPROM.get(), "starter", 0);
    add(m_pVoiceEEPROM.get(), "voice", 0);
    // Window channels are numbered from 1; starter and voice use 0, which the texts elsewhere take
    // as having no number.
    for (size_t i = 0; i < m_apWindowEEPROM.size(); ++i)
        add(m_apWindowEEPROM[i].get(), "window", static_cast<int>(i + 1));
    return true;
}

void CEEPROMDoc::BackupKeeper::Backup() {
    CBackupStore* store = m_doc.m_app.GetBackupStore();
    UnitBackup backup;
    // Until the upload is marked complete ComposeBackup refuses, so notices during a first read
    // write nothing. Content equal to the last attempt is skipped.
    if (store == nullptr || !m_doc.ComposeBackup(backup) || backup == m_last)
        return;
    // Tried once per content: a failed backup is not tried again at every page of a write.
    m_last = backup;
    std::string path;
    std::string error;
    if (store->Write(backup, std::chrono::system_clock::now(), path, error) ==
        CBackupStore::WriteResult::Failed) {
        // The host is told once for a run of failures; the next backup that does not fail arms the
        // notice again.
        if (!m_bTold)
            m_doc.m_app.BackupNotWritten(error);
        m_bTold = true;
        return;
    }
    m_bTold = false;
    m_doc.m_strLastBackup = path;
}

// Lists the stored backups for the connected unit's code and serial number, each with its
// differences from the present content. An unreadable backup stays in the list, marked as such
// with its reason.
std::vector<CEEPROMDoc::BackupChoice> CEEPROMDoc::ListBackups() {
    std::vector<BackupChoice> choices;
    CBackupStore* store = m_app.GetBackupStore();
    if (store == nullptr || !m_pEEPROM)
        return choices;
    std::vector<uint16_t> unit = m_pEEPROM->UnitImage();
    // When the unit's content is not fully known, the working image stands in for it, so that code
    // and serial number can still be looked up.
    if (!m_pEEPROM->UnitImageKnown()) {
        const uint16_t* image = m_pEEPROM->GetWordPtr(0, false);
        unit.assign(image, image + m_pEEPROM->GetWordCount());
    }
    UnitBackup now;
    // The result is ignored on purpose of the comparison: if it refuses, now has no modules and
    // each module in a backup counts as different.
    ComposeBackup(now);
    for (const BackupEntry& entry :
         store->List(CBackupStore::AlphaCodeOf(unit), CBackupStore::SerialNumberOf(unit))) {
        BackupChoice choice{entry, false, std::string()};
        UnitBackup backup;
        std::string reason;
        if (!CBackupStore::Read(entry.path, backup, reason)) {
            choice.differences = "cannot be read: " + reason;
            choices.push_back(choice);
            continue;
        }
        choice.readable = true;
        ImageDifference difference = CompareFeatures(m_nEcuType, backup.words, unit);
        for (const ModuleImage& module : backup.modules) {
            // A module is matched by name and channel together, because all window modules share
            // one name.
            const auto held = std::find_if(now.modules.begin(), now.modules.end(),
                                           [&](const ModuleImage& m) {
                                               return m.name == module.name &&
                                                      m.channel == module.channel;
                                           });
            if (held == now.modules.end() || held->words != module.words) {
                difference.features.push_back(
                    module.name + " module" +
                    (module.channel > 0 ? " " + std::to_string(module.channel) : ""));
            }
        }
        choice.differences = difference.Describe();
        choices.push_back(choice);
    }
    return choices;
}

// Writes back only the pages that differ from what the unit is known to hold. On return, written
// is the number of pages sent, including any that failed, and notes names modules that were left
// out; such a module does not make the result false.
bool CEEPROMDoc::RestoreBackup(const UnitBackup& backup, std::string& reason, int& written,
                               std::string& notes) {
    written = 0;
    notes.clear();
    if (!m_pEEPROM) {
        reason = "the control unit's type has no memory layout";
        return false;
    }
    if (m_app.IsOfflineMode()) {
        reason = "there is no control unit (offline)";
        return false;
    }
    if (!ImageUsable()) {
        reason = kNotUploaded;
        return false;
    }
    const std::vector<uint16_t> unit = m_pEEPROM->UnitImage();
    // The sizes must agree before the serial words are compared and before the page loop indexes
    // both images.
    if (backup.words.size() != unit.size()) {
        reason = "the backup holds " + std::to_string(backup.words.size()) +
                 " words, the control unit " + std::to_string(unit.size());
        return false;
    }
    const std::string serial = CBackupStore::SerialNumberOf(backup.words);
    const std::string unitSerial = CBackupStore::SerialNumberOf(unit);
    // Alpha code, serial text and the raw words 8 to 13 must all match, so a backup cannot be
    // written into another unit.
    if (backup.alphaCode != m_app.GetCurrentAlphaCode() || serial != unitSerial ||
        !std::equal(&backup.words[8], &backup.words[14], &unit[8])) {
        reason = "the backup is of the unit " + backup.alphaCode + " " + serial +
                 ", the connected one is " + m_app.GetCurrentAlphaCode() + " " + unitSerial;
        return false;
    }

    // Every run of pages the memory does not hold (or whose content is not known) is written
    // as one range, from the highest page down.
    auto restore = [&written](CBaseEEPROMClass& memory, const std::vector<uint16_t>& words) {
        // A copy taken before the first write, so the comparison is not disturbed by what the loop
        // itself sends.
        const std::vector<uint16_t> held = memory.UnitImage();
        const int pages = memory.GetWordCount() / 4;
        bool ok = true;
        int page = 0;
        while (page < pages) {
            auto differs = [&](int p) {
                return !memory.UnitPageKnown(p) ||
                       !std::equal(&words[static_cast<size_t>(4 * p)],
                                   &words[static_cast<size_t>(4 * p + 4)],
                                   &held[static_cast<size_t>(4 * p)]);
            };
            if (!differs(page)) {
                ++page;
                continue;
            }
            const int low = page;
            // Extends the run to the first page that matches. If pages 3, 4 and 7 differ, the
            // ranges are words 12 to 19 and 28 to 31, and written grows by 3.
            while (page < pages && differs(page))
                ++page;
            ok = memory.WriteRange(4 * low, &words[static_cast<size_t>(4 * low)], 4 * (page - low)) &&
                 ok;
            written += page - low;
        }
        return ok;
    };

    ProgrammingAction action(*this);
    bool ok = restore(*m_pEEPROM, backup.words);
    // Taken before the modules add to the counter, because the commit below depends only on pages
    // of the control unit.
    const int unitPages = written;
    for (const ModuleImage& module : backup.modules) {
        CModuleEEPROMClass* memory = nullptr;
        if (module.name == "starter") {
            memory = m_pStarterEEPROM.get();
        } else if (module.name == "voice") {
            memory = m_pVoiceEEPROM.get();
        }
        const std::string name =
            module.name + " module" + (module.channel > 0 ? " " + std::to_string(module.channel) : "");
        if (module.name == "window") {
            // Page commands carry no channel: they go to the window module addressed last.
            notes += (notes.empty() ? "" : ", ") + name + " not restored (no channel to address)";
            continue;
        }
        // Also catches a module name that is neither starter nor voice, and a fitted module whose
        // size differs from the backup's.
        if (memory == nullptr || memory->GetWordCount() != static_cast<int>(module.words.size())) {
            notes += (notes.empty() ? "" : ", ") + name + " not fitted";
            continue;
        }
        ok = restore(*memory, module.words) && ok;
    }
    if (unitPages > 0)
        ok = m_pEEPROM->Commit() && ok;
    // Must come before the failure text is collected, since the read-back at release is what finds
    // the mismatches.
    ok = action.Finish() && ok;
    if (!ok) {
        const std::string failure = TakeWriteFailureLine();
        reason = failure.empty() ? "the control unit did not take every write" : failure;
    }
    return ok;
}

}  // namespace orvel

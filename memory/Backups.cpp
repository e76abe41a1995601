/*
 * Stores the images of control units as time-stamped archive files, with a text file beside an
 * archive when modules are known, and reads both back. Write finds the unit's folder from the
 * backup itself, compares the content with the newest backup there, places the new pair of files
 * and then removes the oldest ones. File names are the only index: listing, the choice of the
 * newest and the removal depend on the time and number in a name, not on file dates. Read reverses
 * Write, and Write itself uses it for the comparison, so the formatting and parsing of the side
 * file must stay in step.
 */
#include "Backups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Archive.h"
#include "DataFolders.h"
#include "Settings.h"
#include "WholeFile.h"

namespace orvel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kArchiveHeader = "Lorvan Orvel PRO";
constexpr const char* kExtension = ".orx";
constexpr int kImageWords = 128;
constexpr size_t kMaxModules = 17;  // starter, voice and 15 window modules
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

// "YYYY-MM-DD_HH-MM-SS-mmm", optionally followed by "-N" (up to six digits), then ".orx".
bool IsBackupName(const std::string& name) {
    // In the pattern a "d" stands for one digit and any other character for itself. sizeof counts
    // the terminator, hence the minus one, which gives 23 characters.
    static const char kPattern[] = "dddd-dd-dd_dd-dd-dd-ddd";
    const size_t stem = sizeof kPattern - 1;
    const size_t extension = std::strlen(kExtension);
    // The length test comes first: it keeps the subtraction from wrapping and the indexing in the
    // loop below inside the name.
    if (name.size() < stem + extension ||
        name.compare(name.size() - extension, extension, kExtension) != 0) {
        return false;
    }
    for (size_t i = 0; i < stem; ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        if (kPattern[i] == 'd' ? !digit : name[i] != kPattern[i])
            return false;
    }
    const std::string rest = name.substr(stem, name.size() - extension - stem);
    if (rest.empty())
        return true;
    // A dash and one to six digits. The upper bound also keeps std::stol in WrittenBefore within
    // range.
    if (rest.size() < 2 || rest.size() > 7 || rest[0] != '-')
        return false;
    return std::all_of(rest.begin() + 1, rest.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Backups in the order they were written: by time, then by the number that tells apart two
// of one millisecond ("...-123.orx" before "...-123-1.orx").
bool WrittenBefore(const std::string& a, const std::string& b) {
    // The 23 characters of the time are padded with zeros and run from year to millisecond, so
    // comparing them as text compares the times.
    constexpr size_t stem = 23;
    const int order = a.compare(0, stem, b, 0, stem);
    if (order != 0)
        return order < 0;
    // The number after the time: "-12.orx" gives 12, and a name without one gives 0. Compared as
    // numbers, 2 comes before 10, which a text comparison would turn round. Names must have passed
    // IsBackupName, since std::stol throws on text without digits.
    auto number = [](const std::string& name) {
        const size_t end = name.size() - std::strlen(kExtension);
        return end > stem + 1 ? std::stol(name.substr(stem + 1, end - stem - 1)) : 0L;
    };
    return number(a) < number(b);
}

std::string TimeStem(std::chrono::system_clock::time_point now) {
    const auto sinceEpoch = now.time_since_epoch();
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
    // The remainder takes the sign of the count, so a time before the epoch can give a negative
    // value; it is printed as 0 to keep the field three digits wide.
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d-%03ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  millis < 0 ? 0 : millis);
    return text;
}

// "2026-12-16 13:41:24" from a backup's name.
std::string TimeOfName(const std::string& name) {
    // Takes "2026-12-16_13-41-24" from the front of the name and replaces the separators at 10, 13
    // and 16. The name must have at least 19 characters, which IsBackupName ensures for the names
    // List passes.
    std::string time = name.substr(0, 19);
    time[10] = ' ';
    time[13] = ':';
    time[16] = ':';
    return time;
}

// x.orx -> x.modules (any other name: the suffix is appended).
std::string SideFileOf(const std::string& archivePath) {
    // "a.orx" gives "a.modules" and "a.bin" gives "a.bin.modules". A name that is nothing but the
    // extension counts as any other name.
    const size_t extension = std::strlen(kExtension);
    const bool named = archivePath.size() > extension &&
                       archivePath.compare(archivePath.size() - extension, extension, kExtension) == 0;
    return (named ? archivePath.substr(0, archivePath.size() - extension) : archivePath) +
           CBackupStore::kSideFileSuffix;
}

// Creates folder and its missing parents with mode 0700; false with a reason.
bool MakeFolders(const fs::path& folder, std::string& error) {
    // Climbs until it meets an existing folder, then creates the missing ones on the way back
    // down. Folders that already exist keep their mode.
    std::error_code code;
    if (fs::is_directory(folder, code))
        return true;
    // The root is its own parent and a relative path ends in an empty one; these two tests end the
    // recursion there.
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakeFolders(folder.parent_path(), error)) {
        return false;
    }
    // EEXIST is no failure yet, as another process may have created the folder since the test
    // above. A plain file of that name gives EEXIST too, which the next test sorts out.
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        error = "cannot create the folder " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!fs::is_directory(folder, code)) {
        error = "cannot create the folder " + folder.string() + ": it is not a folder";
        return false;
    }
    return true;
}

// Replaces each byte that is not an ASCII letter or digit, so "AB/1" becomes "AB_1" and no
// separator or dot from an image can lead to another folder. The test above 0x7F holds even where
// the locale counts such bytes as letters.
std::string Clean(const std::string& part) {
    if (part.empty())
        return "unknown";
    std::string clean = part;
    for (char& c : clean) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 || static_cast<unsigned char>(c) > 0x7F)
            c = '_';
    }
    return clean;
}

// A side file holds a few module images; a pipe or a device in its place is refused before it
// could block the read.
constexpr size_t kMaxSideFileBytes = 64 * 1024;

bool ReadWhole(const std::string& path, std::string& text, std::string& reason) {
    return ReadWholeFile(path, text, kMaxSideFileBytes, reason);
}

// Takes exactly four digits of either case, without sign, prefix or blanks, and sets value only on
// success.
bool ParseHexWord(const std::string& text, uint16_t& value) {
    if (text.size() != 4)
        return false;
    unsigned result = 0;
    for (const char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                                                                      : -1;
        if (digit < 0)
            return false;
        // "1A2B" runs through 1, 26 and 418 to 6699. Four digits cannot exceed 0xFFFF, so the cast
        // below loses nothing.
        result = result * 16 + static_cast<unsigned>(digit);
    }
    value = static_cast<uint16_t>(result);
    return true;
}

// At most four digits are accepted, so std::stoi cannot overflow. A number outside low..high is
// still stored in value before false is returned.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return false;
    }
    value = std::stoi(text);
    return value >= low && value <= high;
}

}  // namespace

// A count below 1 is raised to 1, because with 0 the removal at the end of Write would take the
// whole list, the new backup included.
CBackupStore::CBackupStore(std::string folder, int kept)
    : m_folder(std::move(folder)), m_kept(kept < 1 ? 1 : kept) {}

std::string CBackupStore::DefaultFolder() {
    const std::string user = DataFolders::DefaultUserFolder();
    // An empty user folder stays empty instead of turning into "/backups" at the root; Write tests
    // for that and reports it.
    return user.empty() ? user : user + "/backups";
}

CBackupStore CBackupStore::FromSettings(const Settings& settings) {
    const std::string folder = settings.Get("program", "backup_folder", DefaultFolder());
    int kept = kDefaultKept;
    const std::string text = settings.Get("program", "backups_kept", "");
    // The default is assigned again because ParseNumber may have changed kept: the text "0" leaves
    // 0 there and returns false.
    if (!ParseNumber(text, 1, 9999, kept))
        kept = kDefaultKept;
    return CBackupStore(folder, kept);
}

std::string CBackupStore::SerialNumberOf(const std::vector<uint16_t>& words) {
    std::string serial;
    // At most 12 characters result. The words 0x4C56 and 0x3100 give "LV1", ended by the zero
    // byte. An image shorter than 14 words gives what it holds of the range.
    for (size_t i = 8; i <= 13 && i < words.size(); ++i) {
        for (const uint8_t byte : {static_cast<uint8_t>(words[i] >> 8), static_cast<uint8_t>(words[i])}) {
            if (byte == 0)
                return serial;
            serial.push_back(static_cast<char>(byte));
        }
    }
    return serial;
}

std::string CBackupStore::AlphaCodeOf(const std::vector<uint16_t>& words) {
    std::string code = SerialNumberOf(words).substr(0, 3);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which image bytes above 0x7F would be where char is signed.
    for (char& c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

// Write passes the backup's alpha code and the serial number from its words; List finds the same
// folder only when given the same pair.
std::string CBackupStore::UnitFolder(const std::string& alphaCode,
                                     const std::string& serial) const {
    return (fs::path(m_folder) / (Clean(alphaCode) + "-" + Clean(serial))).string();
}

std::vector<std::string> CBackupStore::BackupNames(const std::string& unitFolder) const {
    std::vector<std::string> names;
    std::error_code code;
    // The error code keeps the iterator from throwing: a missing folder gives an empty list, and
    // an error on the way ends the list with the names found so far.
    for (fs::directory_iterator it(unitFolder, code), end; !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        if (IsBackupName(name) && it->is_regular_file(code))
            names.push_back(name);
    }
    // A directory has no defined order. Write relies on the last name being the newest and the
    // first ones being the oldest.
    std::sort(names.begin(), names.end(), WrittenBefore);
    return names;
}

CBackupStore::WriteResult CBackupStore::Write(const UnitBackup& backup,
                                              std::chrono::system_clock::time_point now,
                                              std::string& path, std::string& error) {
    if (m_folder.empty()) {
        error = "there is no folder for backups (neither XDG_DATA_HOME nor HOME is set)";
        return WriteResult::Failed;
    }
    const std::string folder = UnitFolder(backup.alphaCode, SerialNumberOf(backup.words));
    if (!MakeFolders(folder, error))
        return WriteResult::Failed;

    std::vector<std::string> names = BackupNames(folder);
    if (!names.empty()) {
        UnitBackup newest;
        std::string ignored;
        const std::string newestPath = (fs::path(folder) / names.back()).string();
        // Code, words and modules are all compared, so a change in one module's image is enough
        // for a new backup. A newest backup that cannot be read counts as different, and its
        // reason is dropped.
        if (Read(newestPath, newest, ignored) && newest == backup) {
            path = newestPath;
            return WriteResult::SameAsNewest;
        }
    }

    // The archive is built once in memory; the attempts below differ only in the name.
    std::ostringstream archive;
    WriteArchiveSection(archive, kArchiveHeader, backup.alphaCode, backup.words.data(),
                        static_cast<int>(backup.words.size()));
    const std::string stem = TimeStem(now);
    std::string name;
    // Tries the plain time first, then "-1", "-2" and so on up to "-100", for backups that fall
    // into the same millisecond. NeverReplace makes a taken name fail instead of losing the older
    // file.
    for (int attempt = 0;; ++attempt) {
        name = stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + kExtension;
        const std::string candidate = (fs::path(folder) / name).string();
        // The side file goes first: an archive in place always has its modules beside it.
        const std::string side = SideFileOf(candidate);
        if (!backup.modules.empty() &&
            !WriteWholeFile(side, FormatSideFile(backup.modules), kFileMode,
                            Placement::NeverReplace, error)) {
            // A side file found after the failure means the name is taken, so the next number is
            // tried. Without one the write itself failed, and another name would not help.
            if (fs::exists(side) && attempt < 100)
                continue;
            return WriteResult::Failed;
        }
        if (WriteWholeFile(candidate, archive.str(), kFileMode, Placement::NeverReplace, error)) {
            path = candidate;
            break;
        }
        // The side file written in this attempt must go before the next number is tried: if the
        // taken archive had none, Read would take these modules for that older backup's.
        const bool taken = fs::exists(candidate);
        if (!backup.modules.empty())
            ::unlink(side.c_str());
        if (!taken || attempt >= 100)
            return WriteResult::Failed;
    }

    names.push_back(name);
    std::sort(names.begin(), names.end(), WrittenBefore);
    // With 52 names and 50 kept, the names 0 and 1 are removed. The sum on the left avoids size
    // minus kept, which would wrap when there are fewer names than that.
    for (size_t i = 0; i + static_cast<size_t>(m_kept) < names.size(); ++i) {
        // The side file is removed before its archive. If the work stops in between, the archive
        // is still listed and a later Write can remove it.
        const std::string old = (fs::path(folder) / names[i]).string();
        ::unlink(SideFileOf(old).c_str());
        ::unlink(old.c_str());
    }
    return WriteResult::Written;
}

std::vector<BackupEntry> CBackupStore::List(const std::string& alphaCode,
                                            const std::string& serial) const {
    const std::string folder = UnitFolder(alphaCode, serial);
    std::vector<std::string> names = BackupNames(folder);
    std::vector<BackupEntry> entries;
    // BackupNames puts the oldest first, so walking it backwards gives the newest first.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        entries.push_back({(fs::path(folder) / *it).string(), TimeOfName(*it)});
    return entries;
}

bool CBackupStore::Read(const std::string& path, UnitBackup& backup, std::string& reason) {
    ArchiveContents contents;
    if (!ReadArchiveFile(path, contents, reason, kImageWords))
        return false;
    if (contents.header != kArchiveHeader) {
        reason = path + " is not an archive (header \"" + contents.header + "\")";
        return false;
    }
    // The caller's backup is replaced only once the header is accepted. When the side file then
    // fails, it already holds the archive's code and words, so only the result tells whether it is
    // whole.
    backup = UnitBackup{contents.code, contents.words, {}};
    const std::string side = SideFileOf(path);
    std::error_code code;
    // A backup without a side file is valid: Write creates none when there are no modules.
    if (!fs::exists(side, code))
        return true;
    std::string text;
    if (!ReadWhole(side, text, reason))
        return false;
    if (!ParseSideFile(text, backup.modules, reason)) {
        reason = side + ": " + reason;
        return false;
    }
    return true;
}

// ParseSideFile takes this text back only if the modules keep its limits: a known name, a channel
// from 0 to 15 and 1 to 128 words.
std::string CBackupStore::FormatSideFile(const std::vector<ModuleImage>& modules) {
    std::string text = std::string(kSideFileHeader) + "\n";
    for (const ModuleImage& module : modules) {
        char line[64];
        std::snprintf(line, sizeof line, "%s %02X %d %zu\n", module.name.c_str(), module.node,
                      module.channel, module.words.size());
        text += line;
        for (size_t i = 0; i < module.words.size(); ++i) {
            char word[8];
            std::snprintf(word, sizeof word, "%04X", module.words[i]);
            text += word;
            // A line ends after eight words and after the last one, so ten words make lines of
            // eight and two, and eight words make a single line.
            text += (i % 8 == 7 || i + 1 == module.words.size()) ? "\n" : " ";
        }
    }
    return text;
}

bool CBackupStore::ParseSideFile(const std::string& text, std::vector<ModuleImage>& modules,
                                 std::string& reason) {
    // Records are added as they are read; after a false return modules holds those before the
    // faulty one.
    modules.clear();
    std::istringstream in(text);
    std::string line;
    int number = 1;
    if (!std::getline(in, line) || line != kSideFileHeader) {
        reason = "line 1 is not \"" + std::string(kSideFileHeader) + "\"";
        return false;
    }
    while (std::getline(in, line)) {
        ++number;
        if (line.empty())
            continue;
        std::istringstream fields(line);
        std::string name, nodeText, channelText, countText, extra;
        // A missing field leaves its string empty, which the tests below refuse, so the extraction
        // itself needs no test.
        fields >> name >> nodeText >> channelText >> countText;
        int node = 0, channel = 0, count = 0;
        const bool knownName = name == "starter" || name == "voice" || name == "window";
        uint16_t nodeWord = 0;
        // The two leading zeros let ParseHexWord read a two-digit node: "1A" becomes 0x001A. A
        // fifth field on the line is refused as well.
        if (!knownName || !ParseHexWord("00" + nodeText, nodeWord) || nodeText.size() != 2 ||
            !ParseNumber(channelText, 0, 15, channel) || !ParseNumber(countText, 1, 128, count) ||
            (fields >> extra)) {
            reason = "line " + std::to_string(number) + " is not a module record";
            return false;
        }
        node = nodeWord;
        if (modules.size() == kMaxModules) {
            reason = "more than " + std::to_string(kMaxModules) + " module records";
            return false;
        }
        ModuleImage module{name, static_cast<uint8_t>(node), channel, {}};
        // A record may be split otherwise than FormatSideFile does it: ten words pass as 5 and 5
        // too. Only more than eight on a line or more than count in all are refused.
        while (static_cast<int>(module.words.size()) < count) {
            if (!std::getline(in, line)) {
                reason = "the words of " + name + " end early";
                return false;
            }
            ++number;
            std::istringstream words(line);
            std::string word;
            int onLine = 0;
            while (words >> word) {
                uint16_t value = 0;
                if (!ParseHexWord(word, value) || static_cast<int>(module.words.size()) >= count ||
                    ++onLine > 8) {
                    reason = "line " + std::to_string(number) + " is not a line of words";
                    return false;
                }
                module.words.push_back(value);
            }
            // Blank lines are skipped between records but refused here, inside the words of one.
            if (onLine == 0) {
                reason = "line " + std::to_string(number) + " is not a line of words";
                return false;
            }
        }
        modules.push_back(std::move(module));
    }
    return true;
}

}  // namespace orvel

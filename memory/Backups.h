#pragma once
// Backups of control units: the whole image of a unit as an ordinary configuration archive
// (*.orx), with the images of its add-on modules in a side file of the same name ending in
// ".modules", kept per unit under
//
//   <folder>/<alpha code>-<serial number>/<YYYY-MM-DD_HH-MM-SS-mmm>.orx
//
// Every file is written whole (a temporary file put in place in one step), mode 0600 in
// folders of mode 0700: an image holds the valet code. The newest `kept` backups of a unit
// stay; older ones are removed. A backup identical to the unit's newest one is not written
// again. Files in those folders that are not named like backups are never touched.
//
// Side file, text, one record per module:
//
//   Orvel module images 1
//   <name> <node, 2 hex digits> <channel> <word count>
//   <the words, 4 hex digits each, 8 to a line>
//   ...
//
// Display-free; used from one thread at a time.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orvel {

class Settings;

// The image of one add-on module.
struct ModuleImage {
    std::string name;  // "starter", "voice" or "window"
    uint8_t node = 0;
    int channel = 0;  // window modules 1..15; 0 for the others
    std::vector<uint16_t> words;

    bool operator==(const ModuleImage&) const = default;
};

// What one backup holds.
struct UnitBackup {
    std::string alphaCode;             // the code the archive carries
    std::vector<uint16_t> words;       // the control unit's image
    std::vector<ModuleImage> modules;  // the modules whose images were known

    bool operator==(const UnitBackup&) const = default;
};

// One backup file of a unit.
struct BackupEntry {
    std::string path;  // the .orx file
    std::string time;  // "2026-12-16 13:41:24", from the file's name
};

class CBackupStore {
public:
    static constexpr int kDefaultKept = 50;
    static constexpr const char* kSideFileHeader = "Orvel module images 1";
    static constexpr const char* kSideFileSuffix = ".modules";

    // folder: the root of all units' backups; kept: how many backups a unit keeps (at least 1).
    CBackupStore(std::string folder, int kept);

    // $XDG_DATA_HOME/orvel/backups, else ~/.local/share/orvel/backups; empty when neither
    // can be made out.
    static std::string DefaultFolder();
    // [program] backup_folder (default DefaultFolder()) and [program] backups_kept (default
    // 50; a value that is not a number from 1 up gives the default).
    static CBackupStore FromSettings(const Settings& settings);

    // The serial number of an image: words 8..13, two characters a word (earlier one high), up
    // to the first zero byte.
    static std::string SerialNumberOf(const std::vector<uint16_t>& words);
    // The alpha security code of an image: the first three characters of its serial number in
    // upper case, up to the first zero byte.
    static std::string AlphaCodeOf(const std::vector<uint16_t>& words);
    // <folder>/<code>-<serial>; characters other than letters and digits become "_", an empty
    // part "unknown".
    std::string UnitFolder(const std::string& alphaCode, const std::string& serial) const;

    enum class WriteResult { Written, SameAsNewest, Failed };
    // Writes the backup of the unit its image names, named after `now` (local time), unless the
    // unit's newest backup holds the same; then removes the oldest beyond the kept count.
    // Failed: nothing new is in place, error says why in one line. path: the backup that holds
    // this content afterwards (the new one or the newest).
    WriteResult Write(const UnitBackup& backup, std::chrono::system_clock::time_point now,
                      std::string& path, std::string& error);

    // The unit's backups, newest first.
    std::vector<BackupEntry> List(const std::string& alphaCode, const std::string& serial) const;

    // Reads a backup: the archive (header, code, 128 words) and its side file when there is
    // one. False with a one-line reason for a file that is not a whole archive or a malformed
    // side file.
    static bool Read(const std::string& path, UnitBackup& backup, std::string& reason);
    // The side file's text and its reading (false with a reason when malformed).
    static std::string FormatSideFile(const std::vector<ModuleImage>& modules);
    static bool ParseSideFile(const std::string& text, std::vector<ModuleImage>& modules,
                              std::string& reason);

    const std::string& Folder() const { return m_folder; }
    int Kept() const { return m_kept; }

private:
    std::vector<std::string> BackupNames(const std::string& unitFolder) const;

    std::string m_folder;
    int m_kept;
};

}  // namespace orvel

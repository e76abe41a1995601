#include "UserDefaultsFile.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "EEPROMDoc.h"

namespace orvel {
namespace {

constexpr const char* kNoteSuffix = ".channels";

// Texts of a failed file operation, by cause.
constexpr std::array<const char*, 15> kFileErrorTexts = {
    "",                                                                // none
    "An unspecified error occurred.",                                  // generic
    "The file could not be located.",                                  // file not found
    "All or part of the path is invalid.",                             // bad path
    "The permitted number of open files was exceeded.",                // too many open files
    "The file could not be accessed.",                                 // access denied
    "There was an attempt to use an invalid file handle.",             // invalid file
    "The current working directory cannot be removed.",                // remove current dir
    "There are no more directory entries.",                            // directory full
    "There was an error trying to set the file pointer.",              // bad seek
    "There was a hardware error.",                                     // hardware I/O
    "SHARE.EXE was not loaded, or a shared region was locked.",        // sharing violation
    "There was an attempt to lock a region that was already locked.",  // lock violation
    "The disk is full.",                                               // disk full
    "The end of file was reached. ",                                   // end of file
};

std::string ErrorTextOf(int errnoValue) {
    return DefaultsFileErrorText(FileExceptionCause(errnoValue));
}

std::string RowList(const std::vector<int>& rows) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            text += i + 1 == rows.size() ? " and " : ", ";
        text += std::to_string(rows[i] + 1);
    }
    return text;
}

// The whole file when it is no longer than limit bytes (longer files: limit + 1 bytes).
bool ReadAtMost(const std::string& path, size_t limit, std::string& bytes, int& error) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno != 0 ? errno : ENOENT;
        return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = EISDIR;
        return false;
    }
    bytes.assign(limit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        error = EIO;
        return false;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    return true;
}

}  // namespace

std::string EncodeUserDefaults(const std::vector<int>& selections) {
    std::string bytes;
    bytes.reserve(selections.size() * 4);
    for (int selection : selections) {
        const uint32_t value = static_cast<uint32_t>(selection);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

DecodedUserDefaults DecodeUserDefaults(const uint8_t* data, size_t size, int rowCount,
                                       int listSize) {
    DecodedUserDefaults decoded;
    if (rowCount <= 0 || size != static_cast<size_t>(rowCount) * 4)
        return decoded;
    decoded.accepted = true;
    for (int row = 0; row < rowCount; ++row) {
        const uint8_t* p = data + static_cast<size_t>(row) * 4;
        const int32_t index = static_cast<int32_t>(
            static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
            (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
        if (index >= 0 && index < listSize) {
            decoded.selections.push_back(index);
            continue;
        }
        decoded.selections.push_back(-1);
        if (index != -1)
            decoded.invalidRows.push_back(row);
    }
    return decoded;
}

std::string ChannelNote(const std::vector<CChannelFunction>& list) {
    std::string note = "channels:";
    for (const CChannelFunction& function : list)
        note += " " + std::to_string(function.value);
    return note + "\n";
}

std::string DefaultsFileErrorText(int cause) {
    if (cause < 0 || cause >= static_cast<int>(kFileErrorTexts.size()))
        return kFileErrorTexts[1];
    return kFileErrorTexts[static_cast<size_t>(cause)];
}

CUserDefaultsStore::CUserDefaultsStore(DataFolders folders) : m_folders(std::move(folders)) {}

std::string CUserDefaultsStore::PathToSave(const std::string& fileName) const {
    return m_folders.PathToSave(std::string(kFolderName) + "/" + fileName);
}

std::string CUserDefaultsStore::PathToRead(const std::string& fileName) const {
    return m_folders.PathToRead(std::string(kFolderName) + "/" + fileName);
}

CUserDefaultsStore::Result CUserDefaultsStore::Save(
    const std::string& fileName, const std::vector<int>& selections,
    const std::vector<CChannelFunction>& list) const {
    Result result;
    const std::string name = std::string(kFolderName) + "/" + fileName;
    int error = 0;
    if (!m_folders.MakeFoldersFor(name, error)) {
        char text[32];
        std::snprintf(text, sizeof text, "ERROR: %d", error);
        result.message = text;
        return result;
    }
    std::string reason;
    if (!m_folders.Save(name, EncodeUserDefaults(selections), reason, &error)) {
        result.message = ErrorTextOf(error);
        return result;
    }
    // A note that cannot be written must not vouch for the new file: remove the old one.
    if (!m_folders.Save(name + kNoteSuffix, ChannelNote(list), reason))
        ::remove(m_folders.PathToSave(name + kNoteSuffix).c_str());
    result.ok = true;
    return result;
}

CUserDefaultsStore::Result CUserDefaultsStore::Load(const std::string& fileName, int rowCount,
                                                    const std::vector<CChannelFunction>& list,
                                                    std::vector<int>& selections) const {
    Result result;
    // The note is read beside the file taken, so a file and its note always go together.
    const std::string path = PathToRead(fileName);
    std::string bytes;
    int error = 0;
    const size_t expected = static_cast<size_t>(rowCount > 0 ? rowCount : 0) * 4;
    if (!ReadAtMost(path, expected, bytes, error)) {
        result.message = ErrorTextOf(error);
        return result;
    }
    const DecodedUserDefaults decoded =
        DecodeUserDefaults(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rowCount,
                           static_cast<int>(list.size()));
    if (!decoded.accepted) {
        result.message =
            "The file \"" + fileName + "\" does not hold the defaults of this remote: " +
            (bytes.size() > expected ? std::string("it is longer than ")
                                     : std::to_string(bytes.size()) + " bytes instead of ") +
            std::to_string(expected) + " bytes. Nothing was changed.";
        return result;
    }
    std::string note;
    int noteError = 0;
    if (ReadAtMost(path + kNoteSuffix, 4096, note, noteError) && note != ChannelNote(list)) {
        result.message = "The file \"" + fileName +
                         "\" holds defaults saved for a system with other channel functions. "
                         "Nothing was changed.";
        return result;
    }
    selections = decoded.selections;
    result.ok = true;
    if (!decoded.invalidRows.empty()) {
        result.message = "The file \"" + fileName +
                         "\" names functions this system does not have. " +
                         (decoded.invalidRows.size() == 1 ? "Row " : "Rows ") +
                         RowList(decoded.invalidRows) + " now show \"Not Used\".";
    }
    return result;
}

}  // namespace orvel

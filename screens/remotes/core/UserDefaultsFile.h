#pragma once
// User defaults of an assignment dialog ("*.def" in the folder "Remote Defaults"): the list
// index each row shows, one 32-bit little-endian signed integer per row from the top, nothing
// else (24, 40 or 64 bytes). A row without a selection is stored as -1.
//
// The indices only mean something with the channel-function list they were saved with. Beside
// each file we keep "<file>.channels", a line with the channel values of that list; a file
// whose note names other channels is refused. Files without a note (older ones, or copied
// without it) are taken as they are, with indices outside the list shown as "Not Used".

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ChannelFunction.h"
#include "DataFolders.h"

namespace orvel {

// The bytes of a defaults file for these row selections.
std::string EncodeUserDefaults(const std::vector<int>& selections);

struct DecodedUserDefaults {
    bool accepted = false;         // false: the file does not fit; take nothing from it
    std::vector<int> selections;   // one per row; -1 where the file names no valid index
    std::vector<int> invalidRows;  // rows (from 0) whose stored index is not -1 and not a list
                                   // index
};

// Reads the bytes of a defaults file for a dialog with rowCount rows and a list of listSize
// records. Refused when the length is not exactly 4 bytes per row.
DecodedUserDefaults DecodeUserDefaults(const uint8_t* data, size_t size, int rowCount,
                                       int listSize);

// The note kept beside a defaults file: the list's channel values in list order.
std::string ChannelNote(const std::vector<CChannelFunction>& list);

// Text of a file error by its cause (the causes of FileExceptionCause); empty for none.
std::string DefaultsFileErrorText(int cause);

// The folder "Remote Defaults" and the files in it: saved in the user's folder, read from there
// or, when the user has not saved one, from the program's data folder.
class CUserDefaultsStore {
public:
    static constexpr const char* kFolderName = "Remote Defaults";

    explicit CUserDefaultsStore(DataFolders folders);

    struct Result {
        bool ok = false;
        std::string message;  // for the user when not ok (or ok with rows cleared)
    };

    // Writes the selections as fileName (and its note) in the user's folder, which is created
    // when missing. An existing file is replaced only once the new one is complete.
    Result Save(const std::string& fileName, const std::vector<int>& selections,
                const std::vector<CChannelFunction>& list) const;
    // Reads fileName (the user's, else the shipped one, with the note beside it) for a dialog
    // with rowCount rows on list. On success selections holds one
    // index per row (-1 for rows the file leaves without a valid selection) and message names
    // any such rows; on failure selections is untouched.
    Result Load(const std::string& fileName, int rowCount,
                const std::vector<CChannelFunction>& list, std::vector<int>& selections) const;

    // Where fileName is saved, and where it is read from.
    std::string PathToSave(const std::string& fileName) const;
    std::string PathToRead(const std::string& fileName) const;

private:
    DataFolders m_folders;
};

}  // namespace orvel

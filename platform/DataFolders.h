#pragma once
// Where the program's files are. Two folders hold them under the same relative names:
//
//   the data folder   ([program] data_folder) what ships with the program: "Factory Defaults",
//                     "res", "Test Inputs", and any "Remote Defaults" shipped with it. An
//                     installed program finds it read-only.
//   the user folder   what the user saves: $XDG_DATA_HOME/orvel, else ~/.local/share/orvel
//                     (the backups live in its "backups").
//
// A file the user may save ("Remote Defaults/3-BtnDefaults.def", "Test Inputs/TestOrder.dat")
// is saved in the user folder, and read from there when it is there, else from the data folder,
// so that what ships still serves until the user saves their own. Without a user folder (no
// absolute XDG_DATA_HOME or HOME) saves go to the data folder.

#include <sys/types.h>

#include <string>

namespace orvel {

class DataFolders {
public:
    // $XDG_DATA_HOME/orvel when XDG_DATA_HOME is an absolute path, else $HOME/.local/share/orvel
    // when HOME is; empty when neither is.
    static std::string DefaultUserFolder();

    DataFolders() = default;
    DataFolders(std::string dataFolder, std::string userFolder);

    const std::string& DataFolder() const { return m_dataFolder; }
    const std::string& UserFolder() const { return m_userFolder; }
    // The folder saves go to: the user folder, or the data folder when there is none.
    const std::string& SaveFolder() const;

    // name (relative, "/" between folders) in the save folder.
    std::string PathToSave(const std::string& name) const;
    // The user's file when there is one (whatever it is: a file that cannot be read is reported
    // by its reader, not passed over), else the data folder's.
    std::string PathToRead(const std::string& name) const;

    // Makes the folders that PathToSave(name) lies in, where missing; new ones are the user's
    // alone (0700). False with the errno value in error.
    bool MakeFoldersFor(const std::string& name, int& error) const;
    // Saves content as name: the folders are made where missing and the file is written whole
    // (a temporary file renamed over the old one), so a failed save leaves the old file as it
    // was. A replaced file keeps its permissions; a new one gets 0666 less the umask. False with
    // a reason ("cannot write PATH: ...") and, when errorNumber is given, the errno value.
    bool Save(const std::string& name, const std::string& content, std::string& reason,
              int* errorNumber = nullptr) const;

private:
    std::string m_dataFolder = ".";
    std::string m_userFolder;
};

}  // namespace orvel

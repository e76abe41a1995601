#pragma once
// The kinds of remote transmitter and their button-assignment dialogs: the dialog template,
// the rows (button combination and its button code), the row pictures, the defaults file, the
// factory arm code and where the factory row selections come from.

#include <string>
#include <vector>

#include "ChannelFunction.h"

namespace orvel {

enum class RemoteDialog {
    None,
    FiveButton,    // CProgramRanoxRemote (138)
    FourButton,    // CProgramOEMRemote (139)
    ThreeButton,   // CProgramLyratRemote (140)
    Pacera,        // CProgramPaceraRemote (194)
    PaceraDealer,  // CProgramPaceraDealerRemote (195): no rows
};

// Where a dialog's factory row selections come from.
enum class FactorySource { DocumentFiveButton, DocumentFourButton, DocumentThreeButton, Fixed };

struct RemoteKindTable {
    RemoteDialog dialog;
    int templateId;
    const char* defaultsFile;
    int factoryArmCode;
    FactorySource factorySource;
    std::vector<int> fixedFactorySelections;  // FactorySource::Fixed only
    std::vector<CChannelFunction> rows;       // name = button combination, value = button code
    std::vector<int> pictures;                // one bitmap per row; the 5-button dialog's by type
};

// The table of a dialog with rows; null for None and PaceraDealer.
const RemoteKindTable* FindKindTable(RemoteDialog dialog);

// Row pictures of the 5-button dialog: one per row, four per bank group.
std::vector<int> FiveButtonPictures(int systemType);

// Types 17 to 25 show other remote pictures.
bool HasLaterRemotePictures(int systemType);

// Types 7 and 8 use the Pacera remote.
bool IsPaceraSystem(int systemType);

// The factory selections of a dialog from the document's default tables.
std::vector<int> FactorySelections(const RemoteKindTable& table,
                                   const CRemoteDefaultTables& defaults);

}  // namespace orvel

#pragma once
// CRemoteAssignment: what a button-assignment dialog does, without a display. One object per
// dialog, for one remote kind and one bank: it reads the bank's assignments from the control
// unit's image into one list selection per row, applies the user's changes with the dialog's
// rules (the arm row stays, an overwrite is confirmed, a function lives on one row only),
// resets to the factory or the user's defaults, keeps the user's defaults file and programs
// the 13 assignment words.
//
// Offline it is a demonstration: it starts from the factory assignment and never writes the
// image or the unit. A system without a channel-function list (or a bank outside 0..3) has
// nothing to assign: every row shows nothing and nothing is ever written.
//
// Lifetime: as long as its dialog; the memory object, the list and the message seam outlive it.

#include <string>
#include <vector>

#include "AssignmentWords.h"
#include "ChannelFunction.h"
#include "RemoteKinds.h"
#include "UserDefaultsFile.h"

namespace orvel {

class CBaseEEPROMClass;
class MessageBoxSeam;

struct RemoteAssignmentSetup {
    RemoteDialog dialog = RemoteDialog::FiveButton;
    const std::vector<CChannelFunction>* list = nullptr;  // the EEPROM document's list
    const CRemoteDefaultTables* defaults = nullptr;       // the EEPROM document's tables
    CBaseEEPROMClass* eeprom = nullptr;                   // the control unit's memory
    int systemType = 0;
    bool offline = false;
    MessageBoxSeam* messages = nullptr;  // null: the process-wide seam
    DataFolders folders;                 // where "Remote Defaults" is read and saved
};

class CRemoteAssignment {
public:
    static constexpr const char* kOverwrite = "Are you sure you want to overwrite %s?";
    static constexpr const char* kSaveChanges = "Do you want to save changes?";
    static constexpr const char* kSaveChangesCaption = "Save Changes";
    static constexpr const char* kNotProgrammed =
        "The control unit was not programmed.\nCheck the cable and try again.";

    explicit CRemoteAssignment(const RemoteAssignmentSetup& setup);

    // Set by the caller before Open.
    void SetBank(int bank) { m_nBank = bank; }
    int Bank() const { return m_nBank; }
    void SetOpenedAfterLearning(bool on) { m_bOpenedAfterLearning = on; }

    // Reads the bank's assignments; offline or after learning, then applies the factory
    // assignment and programs it. False when that programming failed (the user was told).
    bool Open();

    // There is something to assign: a channel-function list, a bank 0..3 and an image.
    bool CanAssign() const;
    const RemoteKindTable& Kind() const { return *m_pKind; }
    int RowCount() const { return static_cast<int>(m_pKind->rows.size()); }
    const CChannelFunction& Row(int row) const { return m_pKind->rows[static_cast<size_t>(row)]; }
    // Bitmap of each row.
    const std::vector<int>& Pictures() const { return m_pictures; }
    const std::vector<CChannelFunction>& List() const { return m_list; }
    int NotUsedIndex() const { return static_cast<int>(m_list.size()) - 1; }
    // List index a row shows; -1 for none.
    int Selection(int row) const { return m_selections[static_cast<size_t>(row)]; }
    const std::vector<int>& Selections() const { return m_selections; }
    int ArmCode() const { return m_nArmCode; }
    bool Modified() const { return m_bModified; }
    const AssignmentEntries& Entries() const { return m_entries; }

    // The user picked list index newIndex in a row's drop-down.
    void ChooseFunction(int row, int newIndex);
    // "Factory Reset".
    void FactoryReset();
    // "Save As User Default": false when the file was not written (the user was told).
    bool SaveUserDefaults();
    // "User Reset".
    void LoadUserDefaults();
    // Writes the rows into the bank's assignment words and commits. True when the unit took
    // every write (offline, or with nothing to assign: true without writing anything).
    bool Program();
    // "Done": asks whether to save a modified assignment and programs on Yes. True when the
    // dialog may close; false when programming failed (the user was told, nothing is lost).
    bool Done();

private:
    MessageBoxSeam& Boxes() const;
    void ApplyFactoryDefaults();
    void LoadAssignments();
    // Another row than `row` that shows index, searched from the top; -1 for none.
    int FindRowShowing(int index, int row) const;
    std::vector<int> RowCodes() const;
    // The arm code follows the row that shows the arm function, when one does.
    void TakeArmCodeFromRows();

    RemoteAssignmentSetup m_setup;
    const RemoteKindTable* m_pKind;
    std::vector<CChannelFunction> m_list;
    std::vector<int> m_pictures;
    std::vector<int> m_selections;
    AssignmentEntries m_entries{};
    CUserDefaultsStore m_store;
    int m_nBank = -1;
    int m_nArmCode = 0;
    bool m_bOpenedAfterLearning = false;
    bool m_bModified = false;
};

}  // namespace orvel

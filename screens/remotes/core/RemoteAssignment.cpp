/*
 * Runs one button-assignment dialog for one remote kind and one bank. Open fills the row
 * selections from the image or from the factory tables, the user's actions change those selections
 * and the arm code in memory, and Program encodes both into the assignment words. SetBank must
 * come before Open, because without a valid bank nothing is loaded or written. m_bModified records
 * whether Done has to ask about saving.
 */
#include "RemoteAssignment.h"

#include <cstdio>

#include "EEPROMClass.h"
#include "MessageBox.h"

namespace orvel {
namespace {

// A position in the list, not a channel; it works because each channel-function list starts with
// channel 0.
constexpr int kArmIndex = 0;
// On the Pacera systems the second function (unlock and disarm) is as fixed as the first.
constexpr int kPaceraFixedIndex = 1;

// The pattern must contain exactly one %s. A result longer than 255 characters is cut.
std::string WithName(const char* pattern, const std::string& name) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, name.c_str());
    return text;
}

}  // namespace

// The list is copied, so later changes to the document's list do not reach an open dialog.
CRemoteAssignment::CRemoteAssignment(const RemoteAssignmentSetup& setup)
    : m_setup(setup), m_pKind(FindKindTable(setup.dialog)), m_store(setup.folders) {
    // FindKindTable gives null for a dialog without rows; falling back to the 5-button table keeps
    // m_pKind usable everywhere else.
    if (m_pKind == nullptr)
        m_pKind = FindKindTable(RemoteDialog::FiveButton);
    if (setup.list != nullptr)
        m_list = *setup.list;
    m_pictures = m_pKind->dialog == RemoteDialog::FiveButton ? FiveButtonPictures(setup.systemType)
                                                             : m_pKind->pictures;
    m_selections.assign(m_pKind->rows.size(), -1);
}

MessageBoxSeam& CRemoteAssignment::Boxes() const {
    return m_setup.messages ? *m_setup.messages : Messages();
}

// The image must hold 115 + 13 = 128 words, which is what EntriesFromImage reads up to through a
// bare pointer.
bool CRemoteAssignment::CanAssign() const {
    return !m_list.empty() && m_nBank >= 0 && m_nBank < kBankCount && m_setup.eeprom != nullptr &&
           m_setup.eeprom->GetWordCount() >= kAssignmentFirstWord + kAssignmentWordCount;
}

// Codes come in row order, so position r means the same row here and in m_selections.
std::vector<int> CRemoteAssignment::RowCodes() const {
    std::vector<int> codes;
    for (const CChannelFunction& row : m_pKind->rows)
        codes.push_back(row.value);
    return codes;
}

bool CRemoteAssignment::Open() {
    // Loading comes first even when the factory assignment replaces the rows, because m_entries
    // must hold the other banks' bits before Program encodes this one.
    LoadAssignments();
    if (!CanAssign())
        return true;
    if (m_setup.offline || m_bOpenedAfterLearning) {
        ApplyFactoryDefaults();
        if (!Program()) {
            Boxes().Show(kNotProgrammed, MbIcon::Exclamation);
            m_bModified = true;  // the factory assignment is still to be written
            return false;
        }
    }
    return true;
}

void CRemoteAssignment::LoadAssignments() {
    m_selections.assign(m_pKind->rows.size(), -1);
    if (!CanAssign())
        return;
    m_entries = EntriesFromImage(m_setup.eeprom->GetWordPtr(0, false));
    // The qualifier is needed: inside the class, plain ArmCode would find the member without
    // parameters.
    m_nArmCode = orvel::ArmCode(m_entries, m_nBank);
    m_selections = SelectionsFromEntries(m_entries, m_nBank, RowCodes(), m_list);
}

void CRemoteAssignment::ApplyFactoryDefaults() {
    if (m_list.empty())
        return;
    m_nArmCode = m_pKind->factoryArmCode;
    // Without default tables the document-based kinds get an empty vector, and each row then falls
    // back to "Not Used".
    const std::vector<int> factory =
        FactorySelections(*m_pKind, m_setup.defaults ? *m_setup.defaults : CRemoteDefaultTables{});
    for (size_t r = 0; r < m_selections.size(); ++r) {
        const int index = r < factory.size() ? factory[r] : NotUsedIndex();
        // An index beyond this system's list also becomes "Not Used", so Program never meets a
        // factory value it cannot look up.
        m_selections[r] =
            (index >= 0 && index < static_cast<int>(m_list.size())) ? index : NotUsedIndex();
    }
}

int CRemoteAssignment::FindRowShowing(int index, int row) const {
    for (size_t r = 0; r < m_selections.size(); ++r) {
        if (static_cast<int>(r) != row && m_selections[r] == index)
            return static_cast<int>(r);
    }
    return -1;
}

// When no row shows the arm function, the arm code stays as it was.
void CRemoteAssignment::TakeArmCodeFromRows() {
    for (size_t r = 0; r < m_selections.size(); ++r) {
        if (m_selections[r] == kArmIndex) {
            m_nArmCode = m_pKind->rows[r].value;
            return;
        }
    }
}

void CRemoteAssignment::ChooseFunction(int row, int newIndex) {
    if (!CanAssign() || row < 0 || row >= RowCount() || newIndex < 0 ||
        newIndex >= static_cast<int>(m_list.size())) {
        return;
    }
    // Set before the checks below, so Done asks about saving even if the same function was picked
    // again or the overwrite was declined.
    m_bModified = true;
    const int previous = Selection(row);
    if (newIndex == previous)
        return;
    if (previous == kArmIndex)
        return;  // the arm row keeps its function
    if (IsPaceraSystem(m_setup.systemType) && previous == kPaceraFixedIndex)
        return;
    // A row showing nothing or "Not Used" has nothing to lose, so no question is asked.
    if (previous >= 0 && previous != NotUsedIndex()) {
        const std::string& name = m_list[static_cast<size_t>(previous)].name;
        if (Boxes().Show(WithName(kOverwrite, name), std::string(), MbButtons::YesNo,
                         MbIcon::Question) != MbAnswer::Yes) {
            return;
        }
    }
    m_selections[static_cast<size_t>(row)] = newIndex;
    // The function moves: if row 3 shows index 4 and the user picks 4 on row 1, row 3 becomes "Not
    // Used". Picking "Not Used" changes no other row, since any row found already shows it.
    const int other = FindRowShowing(newIndex, row);
    if (other >= 0)
        m_selections[static_cast<size_t>(other)] = NotUsedIndex();
    // Program gives the arm code to every unclaimed channel, so it has to follow the arm function
    // to its new row.
    if (newIndex == kArmIndex)
        m_nArmCode = Row(row).value;
}

void CRemoteAssignment::FactoryReset() {
    ApplyFactoryDefaults();
    m_bModified = true;
}

bool CRemoteAssignment::SaveUserDefaults() {
    const CUserDefaultsStore::Result result =
        m_store.Save(m_pKind->defaultsFile, m_selections, m_list);
    if (!result.ok)
        Boxes().Show(result.message, MbIcon::Exclamation);
    return result.ok;
}

void CRemoteAssignment::LoadUserDefaults() {
    m_bModified = true;
    std::vector<int> loaded;
    const CUserDefaultsStore::Result result =
        m_store.Load(m_pKind->defaultsFile, RowCount(), m_list, loaded);
    // The message is shown whether or not loading succeeded; only the result's ok decides if the
    // rows change.
    if (!result.message.empty())
        Boxes().Show(result.message, MbIcon::Exclamation);
    if (!result.ok || !CanAssign())
        return;
    // Relies on a successful Load giving one index per row. A negative one becomes "Not Used".
    for (size_t r = 0; r < m_selections.size(); ++r)
        m_selections[r] = loaded[r] >= 0 ? loaded[r] : NotUsedIndex();
    TakeArmCodeFromRows();
}

bool CRemoteAssignment::Program() {
    if (!CanAssign() || m_setup.offline)
        return true;
    // Encoding rebuilds all of this bank's bits from the selections, so trying again after a
    // failed write gives the same words.
    m_entries = EncodeAssignments(m_entries, m_nBank, m_nArmCode, RowCodes(), m_selections, m_list);
    const AssignmentWords words = WordsFromEntries(m_entries);
    const bool written =
        m_setup.eeprom->WriteRange(kAssignmentFirstWord, words.data(), kAssignmentWordCount);
    // Commit runs even after a failed write, and both must succeed for the result to be true.
    const bool committed = m_setup.eeprom->Commit();
    return written && committed;
}

// Answering No closes the dialog without writing. After a failed write m_bModified stays set, so
// the next Done asks and tries again.
bool CRemoteAssignment::Done() {
    if (!m_bModified)
        return true;
    if (Boxes().Show(kSaveChanges, kSaveChangesCaption, MbButtons::YesNo, MbIcon::Question) !=
        MbAnswer::Yes) {
        return true;
    }
    if (Program()) {
        m_bModified = false;
        return true;
    }
    Boxes().Show(kNotProgrammed, MbIcon::Exclamation);
    return false;
}

}  // namespace orvel

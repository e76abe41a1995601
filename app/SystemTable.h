#pragma once
// CSystemTable: the control units the program supports, keyed by the alpha security code (the
// first three characters of the unit's serial number). Each entry gives the system's display
// name, its ECU type, the regional-variant flag (such systems demand the valet code at start-up
// and set the variant bit of their layout) and the file name of its factory-defaults archive.
// Built once, never changed.

#include <string>
#include <vector>

namespace orvel {

struct CSystemEntry {
    std::string key;  // three characters, upper case
    std::string displayName;
    int ecuType = 0;
    int variant = 0;           // 0 or 1
    std::string defaultsFile;  // archive in "Factory Defaults"
};

class CSystemTable {
public:
    CSystemTable();

    // Exact, case-sensitive lookup; null when the key is not in the table.
    const CSystemEntry* Lookup(const std::string& key) const;
    // The entry whose display name is exactly name; null when none.
    const CSystemEntry* FindByDisplayName(const std::string& name) const;
    // Every entry (in the order the table lists them).
    const std::vector<CSystemEntry>& Entries() const { return m_entries; }

private:
    std::vector<CSystemEntry> m_entries;
};

// The table the whole program shares.
const CSystemTable& SystemTable();

// Twelve or thirteen characters: a table key (any case), five digits, a letter A..X (any
// case), a digit, then two (length 12) or three (length 13) letters.
bool IsValidSerialNumber(const CSystemTable& table, const std::string& text);

}  // namespace orvel

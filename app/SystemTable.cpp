/*
 * Turns a fixed list of rows into the shared system table and checks serial numbers against it.
 * The constructor copies the rows into m_entries, and both lookups scan that vector and return
 * pointers into it. SystemTable hands out one instance, which COrvelApp uses to get from an alpha
 * code to a name, ECU type and defaults file. IsValidSerialNumber takes the table as a parameter
 * and looks up the first three characters before checking the rest by position.
 */
#include "SystemTable.h"

#include <cctype>

namespace orvel {

namespace {

// Plain pointers and integers let the list be constexpr; the strings are made when the constructor
// copies it.
struct Row {
    const char* key;
    const char* displayName;
    // A new type also needs a row in kScreens of COrvelApp, or SelectScreens will find no screens
    // for it.
    int ecuType;
    int variant;
    const char* defaultsFile;
};

// Key, display name, ECU type, variant, factory-defaults archive.
constexpr Row kRows[] = {
    {"KBQ", "Model 01", 3, 0, "model01.orx"},  {"KDQ", "Model 02", 3, 0, "model02.orx"},
    {"KFQ", "Model 03", 3, 1, "model03.orx"},  {"KGQ", "Model 04", 3, 1, "model04.orx"},
    {"MBQ", "Model 05", 24, 0, "model05.orx"}, {"KHQ", "Model 06", 2, 0, "model06.orx"},
    {"MDQ", "Model 07", 19, 0, "model07.orx"}, {"MFQ", "Pellin", 18, 0, "Pellin.orx"},
    {"KJQ", "Model 09", 2, 0, "model09.orx"},  {"KLQ", "Model 10", 2, 1, "model10.orx"},
    {"NBQ", "Model 11", 2, 0, "model11.orx"},  {"KMQ", "Model 12", 1, 0, "model12.orx"},
    {"MGQ", "Model 13", 17, 0, "model13.orx"}, {"MHQ", "Model 14", 23, 0, "model14.orx"},
    {"KNQ", "Model 15", 1, 0, "model15.orx"},  {"KPQ", "Model 16", 1, 1, "model16.orx"},
    {"KRQ", "Model 17", 1, 1, "model17.orx"},  {"MJQ", "Model 18", 25, 0, "model18.orx"},
    {"PBQ", "Model 19", 3, 1, "model19.orx"},  {"KSQ", "Model 20", 1, 0, "model20.orx"},
    {"KTQ", "Model 21", 1, 0, "model21.orx"},  {"PDQ", "Model 22", 1, 1, "model22.orx"},
    {"R7E", "Model 23", 1, 1, "model23.orx"},  {"SBQ", "Model 24", 1, 1, "model24.orx"},
    {"KUQ", "Model 25", 1, 0, "model25.orx"},  {"KVQ", "Model 26", 1, 0, "model26.orx"},
    {"KYQ", "Model 27", 1, 1, "model27.orx"},  {"KZQ", "Model 28", 1, 1, "model28.orx"},
    {"MKQ", "Model 29", 22, 0, "model29.orx"}, {"SDQ", "Model 30", 4, 0, "model30.orx"},
    {"SFQ", "Model 31", 4, 1, "model31.orx"},  {"SGQ", "Model 32", 4, 1, "model32.orx"},
    {"MLQ", "Model 33", 20, 0, "model33.orx"}, {"SHQ", "Model 34", 5, 0, "model34.orx"},
    {"NDQ", "Model 35", 5, 1, "model35.orx"},  {"MNQ", "Model 36", 21, 0, "model36.orx"},
    {"SJQ", "Model 37", 4, 0, "model37.orx"},  {"SKQ", "Model 38", 4, 0, "model38.orx"},
    {"NFQ", "Model 39", 4, 0, "model39.orx"},  {"R7F", "Model 40", 4, 0, "model40.orx"},
    {"SLQ", "Model 41", 3, 0, "model41.orx"},  {"SMQ", "Model 42", 3, 0, "model42.orx"},
    {"NGQ", "Model 43", 3, 0, "model43.orx"},  {"NHQ", "Model 44", 3, 0, "model44.orx"},
    {"NJQ", "Model 45", 5, 0, "model45.orx"},  {"SNQ", "Model 46", 6, 0, "model46.orx"},
    {"NKQ", "Kestav", 118, 0, "Kestav.orx"},   {"NLQ", "Model 48", 4, 0, "config.orx"},
    {"NMQ", "Model 49", 8, 0, "model49.orx"},  {"R7K", "Model 50", 7, 0, "model50.orx"},
    {"R7M", "Model 51", 9, 0, "model51.orx"},  {"R7N", "Model 52", 8, 0, "model52.orx"},
};

// The cast matters here and in the two helpers below: passing a negative char to the cctype
// functions is undefined behaviour.
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

CSystemTable::CSystemTable() {
    m_entries.reserve(std::size(kRows));
    for (const Row& row : kRows) {
        // The braces fill CSystemEntry by position, so the order of its fields and this list must
        // change together.
        m_entries.push_back({row.key, row.displayName, row.ecuType, row.variant, row.defaultsFile});
    }
}

// The pointer stays valid as long as the table, because m_entries is not altered after
// construction. Callers with typed text must raise it to upper case first: "kmq" finds nothing.
const CSystemEntry* CSystemTable::Lookup(const std::string& key) const {
    for (const CSystemEntry& entry : m_entries) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

const CSystemEntry* CSystemTable::FindByDisplayName(const std::string& name) const {
    for (const CSystemEntry& entry : m_entries) {
        if (entry.displayName == name)
            return &entry;
    }
    return nullptr;
}

const CSystemTable& SystemTable() {
    // Built on the first call, so code running during static initialisation can use it too; the
    // language makes that first call thread-safe.
    static const CSystemTable table;
    return table;
}

bool IsValidSerialNumber(const CSystemTable& table, const std::string& text) {
    const size_t length = text.size();
    // This test also guards the fixed indices below, the highest of which is 9.
    if (length != 12 && length != 13)
        return false;
    // The key is checked by lookup rather than as letters, since keys such as "R7E" contain a
    // digit.
    std::string code = text.substr(0, 3);
    for (char& c : code)
        c = Upper(c);
    if (table.Lookup(code) == nullptr)
        return false;
    for (size_t i = 3; i <= 7; ++i) {
        if (!IsDigit(text[i]))
            return false;
    }
    // "KMQ12345A6CD" passes: known key, digits at 3 to 7, A at 8, 6 at 9, then two letters. With Y
    // at index 8 it would fail.
    const char letter = Upper(text[8]);
    if (letter < 'A' || letter > 'X')
        return false;
    if (!IsDigit(text[9]))
        return false;
    for (size_t i = 10; i < length; ++i) {
        if (!IsLetter(text[i]))
            return false;
    }
    return true;
}

}  // namespace orvel

/*
 * Keeps a tree of registry-like keys on disk: a key is a folder, its subkeys are folders inside
 * it, and its values are lines of one text file there. Every operation first turns the key name
 * into a folder through KeyFolder, which refuses names that could lead elsewhere. SetValue reads
 * all values, changes one and writes the whole file again, so what it accepts must be readable by
 * ParseLine. A key must be created before values can be set in it. Nothing here locks the files,
 * so two writers at once can lose a change.
 */
#include "KeyStore.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WholeFile.h"

namespace orvel {
namespace fs = std::filesystem;

namespace {

constexpr const char* kValuesFile = ".values";
constexpr const char* kExpandString = "REG_EXPAND_SZ";
constexpr const char* kDword = "REG_DWORD";

bool HasControlCharacter(const std::string& text) {
    for (const char c : text) {
        // The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, from comparing as
        // negative and being taken for control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Splits name=type:data at the first "=" and the first ":" after it, so "Port=REG_DWORD:12" gives
// Port and 12. Later "=" and ":" belong to the data, which lets a text hold both.
std::optional<KeyValue> ParseLine(const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0)
        return std::nullopt;
    const size_t colon = line.find(':', eq + 1);
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string type = line.substr(eq + 1, colon - eq - 1);
    const std::string data = line.substr(colon + 1);
    if (type == kExpandString)
        return KeyValue::ExpandString(line.substr(0, eq), data);
    // Ten digits are enough for 4294967295, the largest value. The limit and the digit check also
    // keep std::stoull from throwing; 4294967296 passes here and is refused by the range check
    // below.
    if (type != kDword || data.empty() || data.size() > 10 ||
        data.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long number = std::stoull(data);
    if (number > UINT32_MAX)
        return std::nullopt;
    return KeyValue::Dword(line.substr(0, eq), static_cast<uint32_t>(number));
}

}  // namespace

KeyValue KeyValue::ExpandString(std::string name, std::string text) {
    KeyValue value;
    value.name = std::move(name);
    value.type = KeyValueType::ExpandString;
    value.text = std::move(text);
    return value;
}

KeyValue KeyValue::Dword(std::string name, uint32_t number) {
    KeyValue value;
    value.name = std::move(name);
    value.type = KeyValueType::Dword;
    value.number = number;
    return value;
}

// The second path has to stay relative: joining an absolute one would drop root.
KeyStore::KeyStore(const std::string& root)
    : m_folder((fs::path(root.empty() ? "/" : root) / "etc/orvel/keys").lexically_normal()) {}

// Maps each backslash-separated part to one folder level, so "A\B" becomes A/B below m_folder.
// Only the name is checked; the folder need not exist.
std::optional<std::string> KeyStore::KeyFolder(const std::string& key, std::string& error) const {
    fs::path folder = m_folder;
    size_t start = 0;
    while (true) {
        const size_t end = key.find('\\', start);
        const std::string part = key.substr(start, end == std::string::npos ? end : end - start);
        // An empty part comes from an empty key or a leading, trailing or doubled backslash.
        // Refusing a leading dot shuts out ".." and also keeps a subkey from taking the name of
        // the values file. A slash would add levels or, in front, replace the whole path.
        if (part.empty() || part[0] == '.' || part.find('/') != std::string::npos ||
            HasControlCharacter(part)) {
            error = "\"" + key + "\" is not a valid key name";
            return std::nullopt;
        }
        folder /= part;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return folder.string();
}

bool KeyStore::CreateKey(const std::string& key, std::string& error) {
    const auto folder = KeyFolder(key, error);
    if (!folder)
        return false;
    std::error_code made;
    // Makes missing parent keys too; a key that already exists is no error.
    fs::create_directories(*folder, made);
    if (made || !fs::is_directory(*folder)) {
        error = "cannot create the key " + key + " in " + *folder + ": " +
                (made ? made.message() : std::string("not a folder"));
        return false;
    }
    return true;
}

// An invalid name simply counts as a key that does not exist; its error text is dropped.
bool KeyStore::KeyExists(const std::string& key) const {
    std::string error;
    const auto folder = KeyFolder(key, error);
    std::error_code ignored;
    return folder && fs::is_directory(*folder, ignored);
}

std::optional<std::vector<KeyValue>> KeyStore::Values(const std::string& key,
                                                      std::string& error) const {
    const auto folder = KeyFolder(key, error);
    if (!folder)
        return std::nullopt;
    std::error_code ignored;
    if (!fs::is_directory(*folder, ignored)) {
        error = "the key " + key + " does not exist";
        return std::nullopt;
    }
    std::vector<KeyValue> values;
    const std::string path = *folder + "/" + kValuesFile;
    // A key that never had a value set has no file yet: that is an empty list, not a failure.
    if (!fs::exists(path, ignored))
        return values;
    std::ifstream in(path);
    if (!in) {
        error = SystemError("cannot read " + path, errno);
        return std::nullopt;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty())
            continue;
        auto value = ParseLine(line);
        if (!value) {
            // One bad line fails the whole read. SetValue then stops before writing, so the lines
            // that could not be understood are not lost in a rewrite.
            error = path + ": line " + std::to_string(number) + " is damaged";
            return std::nullopt;
        }
        values.push_back(std::move(*value));
    }
    return values;
}

bool KeyStore::SetValue(const std::string& key, const KeyValue& value, std::string& error) {
    // An "=" in the name would move the split point in ParseLine, and a line break would cut the
    // entry in two.
    if (value.name.empty() || value.name.find('=') != std::string::npos ||
        HasControlCharacter(value.name)) {
        error = "\"" + value.name + "\" is not a valid value name";
        return false;
    }
    if (value.type == KeyValueType::ExpandString && HasControlCharacter(value.text)) {
        error = "the value " + value.name + " holds a control character";
        return false;
    }
    auto values = Values(key, error);
    if (!values)
        return false;
    bool replaced = false;
    // Runs through to the end, so if a file lists a name twice, both entries get the new value.
    for (KeyValue& existing : *values) {
        if (existing.name == value.name) {
            existing = value;
            replaced = true;
        }
    }
    if (!replaced)
        values->push_back(value);
    // The result can be dereferenced unchecked because Values has just accepted the same key.
    return WriteValues(*KeyFolder(key, error), *values, error);
}

bool KeyStore::WriteValues(const std::string& folder, const std::vector<KeyValue>& values,
                           std::string& error) {
    std::ostringstream text;
    for (const KeyValue& value : values) {
        text << value.name << '='
             << (value.type == KeyValueType::ExpandString ? kExpandString : kDword) << ':'
             << (value.type == KeyValueType::ExpandString ? value.text
                                                          : std::to_string(value.number))
             << '\n';
    }
    return WriteWholeFile(folder + "/" + kValuesFile, text.str(), 0644, Placement::Replace,
                          error);
}

// Deletes one key and its values but never a tree: subkeys have to be deleted first, deepest
// first.
bool KeyStore::DeleteKey(const std::string& key, std::string& error) {
    const auto folder = KeyFolder(key, error);
    if (!folder)
        return false;
    std::error_code failure;
    if (!fs::is_directory(*folder, failure)) {
        error = "the key " + key + " does not exist";
        return false;
    }
    // Look before touching anything: a key with subkeys stays whole, values included.
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(*folder, failure)) {
        if (entry.is_directory()) {
            error = "the key " + key + " holds subkeys and was not deleted";
            return false;
        }
        files.push_back(entry.path());
    }
    // When the folder cannot be opened the loop above runs zero times, so without this check an
    // unreadable key would look empty.
    if (failure) {
        error = "cannot read the key " + key + ": " + failure.message();
        return false;
    }
    for (const fs::path& file : files) {
        // remove also returns false for a file that is already gone; only a set error code counts
        // as failure.
        if (!fs::remove(file, failure) && failure) {
            error = "cannot delete the key " + key + ": " + failure.message();
            return false;
        }
    }
    // The files had to go first, as remove takes only an empty folder. An entry added since the
    // listing makes this fail and stays in place.
    if (!fs::remove(*folder, failure)) {
        error = "cannot delete the key " + key + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace orvel

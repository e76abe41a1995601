#pragma once
// A small key store standing in for the registry keys of the driver setup.
//
// A key is a folder under <root>/etc/orvel/keys; its path is the key's path with "\" as the
// separator ("SYSTEM\CurrentControlSet\Services\Lrv" is .../keys/SYSTEM/CurrentControlSet/
// Services/Lrv). Subkeys are subfolders. A key's values are the lines of the file ".values" in
// its folder, one "name=TYPE:data" each:
//
//     EventMessageFile=REG_EXPAND_SZ:/usr/sbin/lorvand
//     TypesSupported=REG_DWORD:7
//
// Every change writes the values file anew and renames it over the old one, so a key is never
// left half-written. Names of keys and values and the text of values hold no control
// characters (a newline would split a line); key names also hold no "/" and do not begin with
// a dot.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

enum class KeyValueType { ExpandString, Dword };

struct KeyValue {
    std::string name;
    KeyValueType type = KeyValueType::ExpandString;
    std::string text;     // ExpandString
    uint32_t number = 0;  // Dword

    static KeyValue ExpandString(std::string name, std::string text);
    static KeyValue Dword(std::string name, uint32_t number);
    bool operator==(const KeyValue&) const = default;
};

class KeyStore {
public:
    // root: "/" for this machine, or a folder that stands for another system's root.
    explicit KeyStore(const std::string& root);

    // <root>/etc/orvel/keys
    const std::string& Folder() const { return m_folder; }

    // Creates the key and every missing parent key, or opens the key when it exists. False
    // with a reason when the name is not a valid key path or the folder cannot be made.
    bool CreateKey(const std::string& key, std::string& error);
    bool KeyExists(const std::string& key) const;
    // Adds or replaces one value of an existing key.
    bool SetValue(const std::string& key, const KeyValue& value, std::string& error);
    // The values of a key in the order they were first set. Nullopt with a reason when the
    // key does not exist or its values file cannot be read or is damaged.
    std::optional<std::vector<KeyValue>> Values(const std::string& key, std::string& error) const;
    // Deletes one key and its values, and only that key: a key that holds subkeys is refused
    // and left whole. False with a reason when the key does not exist or cannot be removed.
    bool DeleteKey(const std::string& key, std::string& error);

private:
    std::optional<std::string> KeyFolder(const std::string& key, std::string& error) const;
    bool WriteValues(const std::string& folder, const std::vector<KeyValue>& values,
                     std::string& error);
    std::string m_folder;
};

}  // namespace orvel

// factory-defaults: writes the factory-defaults archive of every system of the identification
// table into a folder, with the program's own archive writer, and reads each one back to check
// it holds the factory image.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "EEPROMDoc.h"
#include "FactoryImage.h"
#include "MessageBox.h"
#include "Progress.h"
#include "SystemTable.h"

namespace {

using namespace orvel;

// The application as the EEPROM document sees it while the archives are made: offline, with
// the system being written as the current one and no modules.
class ArchiveHost final : public EEPROMDocHost {
public:
    explicit ArchiveHost(const CSystemEntry& entry) : m_code(entry.key) {}
    bool IsOfflineMode() const override { return true; }
    std::string GetCurrentAlphaCode() const override { return m_code; }
    void SetCurrentAlphaCode(const std::string& code) override { m_code = code; }
    bool GetSystemType(int& ecuType) override {
        const CSystemEntry* entry = SystemTable().Lookup(m_code);
        ecuType = entry ? entry->ecuType : 0;
        return entry != nullptr;
    }
    bool HasStarterModule() const override { return false; }
    bool HasVoiceModule() const override { return false; }
    bool HasWindowModule() const override { return false; }
    int& WindowChannelCount() override { return m_channels; }
    bool LookupSystem(const std::string& code, bool& variant) const override {
        const CSystemEntry* entry = SystemTable().Lookup(code);
        if (entry != nullptr)
            variant = entry->variant != 0;
        return entry != nullptr;
    }

private:
    std::string m_code;
    int m_channels = 0;
};

bool WriteOne(const CSystemEntry& entry, size_t row, const std::string& folder,
              std::string& error) {
    const std::vector<uint16_t> image = sim::BuildFactoryImage(entry, row);
    if (image.empty()) {
        error = entry.key + ": ECU type " + std::to_string(entry.ecuType) + " has no memory class";
        return false;
    }
    OfflineUnitLink offline;
    ScriptedMessages messages;
    NullProgress progress;
    MemoryServices services;
    services.link = &offline;
    services.messages = &messages;
    services.progress = &progress;
    ArchiveHost host(entry);
    CEEPROMDoc doc(host, services);
    if (!doc.m_pEEPROM) {
        error = entry.key + ": the document made no memory for ECU type " +
                std::to_string(entry.ecuType);
        return false;
    }
    uint16_t* words = doc.m_pEEPROM->GetWordPtr(0, false);
    for (size_t i = 0; i < image.size(); ++i)
        words[i] = image[i];
    // Storing sets the variant bit again, which recomputes a standard checksum that sums its
    // own previous byte: start it from zero so that the stored image is the factory image.
    const CLayoutRecord& layout = doc.m_pEEPROM->Layout();
    if (layout.Variant.defined && layout.ChecksumWord.defined &&
        doc.m_pEEPROM->InChecksumRange(layout.Variant.word)) {
        words[layout.ChecksumWord.word] &= 0xFF00;
    }
    const std::string path = folder + "/" + entry.defaultsFile;
    const ArchiveOutcome outcome = doc.StoreArchiveFile(path);
    if (!outcome.ok()) {
        error = path + ": " + outcome.reason;
        return false;
    }
    ArchiveContents contents;
    std::string reason;
    if (!ReadArchiveFile(path, contents, reason, 128)) {
        error = path + ": " + reason;
        return false;
    }
    if (contents.header != CEEPROMDoc::kArchiveHeader || contents.code != entry.key ||
        contents.words != image) {
        error = path + ": the archive read back differs from the factory image";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && std::string(argv[1]) == "--help")) {
        std::printf(
            "Usage: factory-defaults [FOLDER]\n"
            "Writes the factory-defaults archive of every system of the identification table\n"
            "into FOLDER (default \"Factory Defaults\"), creating it when needed.\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string folder = argc == 2 ? argv[1] : "Factory Defaults";
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(("factory-defaults: " + folder).c_str());
        return 1;
    }
    const auto& entries = orvel::SystemTable().Entries();
    int failures = 0;
    for (size_t row = 0; row < entries.size(); ++row) {
        std::string error;
        if (!WriteOne(entries[row], sim::RowIndexOf(entries[row]), folder, error)) {
            std::fprintf(stderr, "factory-defaults: %s\n", error.c_str());
            ++failures;
        }
    }
    if (failures > 0)
        return 1;
    std::printf("factory-defaults: %zu archives in %s\n", entries.size(), folder.c_str());
    return 0;
}

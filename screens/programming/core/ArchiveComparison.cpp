/*
 * Compares a control unit's memory image with an archive and predicts what loading that archive
 * would change. The path overload reads the file and hands its contents to the other overload,
 * which refuses a wrong header, an unknown code or a different layout, in that order, and fills in
 * a reason. For an archive it accepts, it replays the load on scratch memory through
 * ImageAfterLoad, then checks each difference from the catalog against that predicted image. The
 * object's own words are never modified.
 */
#include "ArchiveComparison.h"

#include <memory>
#include <optional>
#include <utility>

#include "Archive.h"
#include "EEPROMClass.h"
#include "EEPROMDoc.h"
#include "FeatureCatalog.h"
#include "LayoutTable.h"
#include "SystemTable.h"

namespace orvel {

namespace {

std::string SystemText(const std::string& code) {
    const CSystemEntry* entry = SystemTable().Lookup(code);
    if (entry == nullptr)
        return "an unknown system (" + code + ")";
    return entry->displayName + " (" + code + ")";
}

std::string TypeText(int ecuType) {
    return "ECU type " + std::to_string(ecuType);
}

// Words past the end read as 0, so an image shorter than expected is compared and loaded as if
// padded with zeros.
uint16_t WordAt(const std::vector<uint16_t>& words, size_t index) {
    return index < words.size() ? words[index] : 0;
}

}  // namespace

ArchiveComparison::ArchiveComparison(int ecuType, std::string alphaCode,
                                     std::vector<uint16_t> words)
    : m_nEcuType(ecuType), m_strAlphaCode(std::move(alphaCode)), m_words(std::move(words)) {}

ComparisonResult ArchiveComparison::Compare(const std::string& path,
                                            const std::string& fileTitle) const {
    ArchiveContents contents;
    std::string reason;
    if (!ReadArchiveFile(path, contents, reason)) {
        ComparisonResult result;
        result.unitSystem = SystemText(m_strAlphaCode);
        // A file of the wrong size is no archive; a file that cannot be read says why.
        result.reason = fileTitle + " could not be read as a configuration archive.\n" + reason;
        return result;
    }
    return Compare(contents.header, contents.code, contents.words, fileTitle);
}

ComparisonResult ArchiveComparison::Compare(const std::string& header, const std::string& code,
                                            const std::vector<uint16_t>& archiveWords,
                                            const std::string& fileTitle) const {
    ComparisonResult result;
    result.unitSystem = SystemText(m_strAlphaCode);
    if (header != CEEPROMDoc::kArchiveHeader) {
        result.reason = fileTitle + " is not an Orvel configuration archive.";
        return result;
    }
    const CSystemEntry* entry = SystemTable().Lookup(code);
    if (entry == nullptr) {
        result.reason = fileTitle + " holds the alpha security code \"" + code +
                        "\", which is not a system this program knows.";
        return result;
    }
    result.archiveSystem = SystemText(code);

    LayoutColumn unitColumn;
    LayoutColumn archiveColumn;
    std::optional<FeatureCatalog> catalog = FeatureCatalog::ForType(m_nEcuType);
    // The order matters: each LayoutColumnFor call fills its column before the last test compares
    // them. A unit type without a catalog ends in the same refusal.
    if (!catalog || !LayoutColumnFor(m_nEcuType, unitColumn) ||
        !LayoutColumnFor(entry->ecuType, archiveColumn) || unitColumn != archiveColumn) {
        result.reason = fileTitle + " is an archive of " + result.archiveSystem + ", " +
                        TypeText(entry->ecuType) + ", but this control unit is " +
                        result.unitSystem + ", " + TypeText(m_nEcuType) +
                        ".\nOnly an archive of the same family can be compared with it.";
        return result;
    }

    result.compared = true;
    // Comparing needs only the same layout, but loading needs the same code, so a result can be
    // compared and still not loadable. The rows are built either way.
    result.loadable = code == m_strAlphaCode;
    if (!result.loadable) {
        result.notLoadable = "This archive is of " + result.archiveSystem +
                             ": only an archive of " + result.unitSystem +
                             " can be loaded into this control unit.";
    }

    // The variant is that of the archive's system, not the unit's.
    const std::vector<uint16_t> after = ImageAfterLoad(archiveWords, entry->variant != 0);
    const std::vector<uint16_t>& named = catalog->NamedBits();
    for (const FeatureDifference& difference : catalog->Compare(m_words, archiveWords)) {
        ComparisonRow row;
        row.unit = difference.first.text;
        row.archive = difference.second.text;
        if (difference.feature != nullptr) {
            row.name = difference.feature->name;
            // The feature is decoded again from the predicted image. If a load leaves its word
            // alone, the unit's old value comes back, differs from the archive's, and the row
            // reports no change.
            const FeatureValue loaded = catalog->Decode(*difference.feature, after);
            row.loadChanges =
                loaded.number == difference.second.number && loaded.text == difference.second.text;
        } else {
            const auto index = static_cast<size_t>(difference.word);
            row.name = "word " + std::to_string(difference.word);
            // Bits that belong to named features have rows of their own, so they are masked out
            // here. With named bits 0x00FF, a predicted 0x1234 and an archive word 0x1256 differ
            // by 0x0062, which the mask 0xFF00 removes, so the row counts as changed by the load.
            const auto unnamed = static_cast<uint16_t>(~WordAt(named, index));
            row.loadChanges = ((WordAt(after, index) ^ WordAt(archiveWords, index)) & unnamed) == 0;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

std::vector<uint16_t> ArchiveComparison::ImageAfterLoad(const std::vector<uint16_t>& archiveWords,
                                                        bool variant) const {
    std::unique_ptr<CBaseEEPROMClass> memory = ScratchMemory(m_nEcuType, m_words);
    // Without scratch memory for this type, the prediction is the unit's image unchanged.
    if (!memory)
        return m_words;
    const int count = memory->GetWordCount();

    // The steps of an open that keeps the unit's values, in the document's order.
    const uint16_t valet = memory->GetValetCode();
    const SirenTones tones = memory->GetSirenTones();
    const uint8_t options = memory->GetSirenOptions();
    memory->SetVariant(variant);
    std::vector<uint16_t> block(CEEPROMDoc::kFeatureCount);
    for (int i = 0; i < CEEPROMDoc::kFeatureCount; ++i)
        block[static_cast<size_t>(i)] =
            WordAt(archiveWords, static_cast<size_t>(CEEPROMDoc::kFeatureFirst + i));
    memory->WriteRange(CEEPROMDoc::kFeatureFirst, block.data(), CEEPROMDoc::kFeatureCount);
    memory->SetValetCode(valet);
    memory->SetSirenOptions(options);
    memory->SetSirenTones(tones);

    // The words are copied out here because the scratch memory is released when the function
    // returns.
    const uint16_t* loaded = memory->GetWordPtr(0, false);
    return std::vector<uint16_t>(loaded, loaded + count);
}

}  // namespace orvel

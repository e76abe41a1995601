#pragma once
// The control unit's image against a configuration archive (*.orx), feature by feature: what
// "File > Compare with Archive..." shows before the user loads the archive. Display-free.
//
// An archive of another family (its ECU type has another memory layout) does not compare and
// is refused with a reason, as are files that are no archive. An archive of another system of
// the same layout compares, but cannot be loaded: opening an archive accepts only one whose
// alpha code is the unit's.
//
// Each row also tells whether loading the archive changes the unit's value: a load writes
// only the feature block (words 48..71) and keeps the unit's valet code, siren tones and siren
// options, so a serial number, for example, still differs afterwards.

#include <cstdint>
#include <string>
#include <vector>

namespace orvel {

// One differing feature, or a raw word whose differing bits no feature names.
struct ComparisonRow {
    std::string name;          // the feature's name, or "word N"
    std::string unit;          // the value in the unit's image, decoded
    std::string archive;       // the value in the archive, decoded
    bool loadChanges = false;  // loading the archive gives the unit the archive's value
};

struct ComparisonResult {
    bool compared = false;  // false: refused, `reason` says why
    std::string reason;
    std::string unitSystem;           // "Model 05 (MBQ)"
    std::string archiveSystem;        // "Model 05 (MBQ)"
    bool loadable = false;            // the archive may be loaded into this unit
    std::string notLoadable;          // why it may not (empty when it may)
    std::vector<ComparisonRow> rows;  // the catalog's order, then raw words by index
};

class ArchiveComparison {
public:
    // ecuType and alphaCode: the connected system (the EEPROM document's type, the
    // application's current alpha code); words: the unit's image as the program holds it.
    ArchiveComparison(int ecuType, std::string alphaCode, std::vector<uint16_t> words);

    // Reads the archive at path and compares it with the unit's image. fileTitle names the
    // file in the reasons ("fleet.orx").
    ComparisonResult Compare(const std::string& path, const std::string& fileTitle) const;
    // The same with an archive's contents already read.
    ComparisonResult Compare(const std::string& header, const std::string& code,
                             const std::vector<uint16_t>& archiveWords,
                             const std::string& fileTitle) const;

private:
    // The unit's image after an ordinary open of an archive holding archiveWords: the feature
    // block taken from the archive, the unit's valet code, siren tones and siren options kept.
    std::vector<uint16_t> ImageAfterLoad(const std::vector<uint16_t>& archiveWords,
                                         bool variant) const;

    int m_nEcuType;
    std::string m_strAlphaCode;
    std::vector<uint16_t> m_words;
};

}  // namespace orvel

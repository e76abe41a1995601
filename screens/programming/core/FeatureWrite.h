#pragma once
// Changing features by name, as the programming screens change them: the features that live in
// the image's bits are written into a copy of the screens' block of words (the installer block
// or the user block that holds them; a word of neither block alone), the checksums of the copy
// are recomputed, and the block is written with one WriteRange after the programming date and
// followed by the settings-commit. The valet code and the siren tones go through the memory
// class's own operations, as the screens' dialogs send them.
//
// This file plans the write (which words, which values) without touching the unit, so that a
// refused input writes nothing and a dry run can show what would be written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EEPROMClass.h"
#include "FeatureCatalog.h"

namespace orvel {

struct FeatureAssignment {
    const Feature* feature = nullptr;
    long value = 0;
    std::string text;  // as given
};

// Parses NAME=VALUE texts against the catalog of the unit's type. False with a one-line reason
// for the first one that is malformed, names no feature, names a feature that the type does not
// have, cannot be set by name or holds a value out of range; a feature given twice is refused
// too.
bool ParseAssignments(const FeatureCatalog& catalog, const std::vector<std::string>& texts,
                      std::vector<FeatureAssignment>& assignments, std::string& reason);

struct FeatureWritePlan {
    // The block write: words first..first + block.size() - 1 (empty when only operations are
    // asked for).
    int first = 0;
    std::vector<uint16_t> block;
    std::vector<uint16_t> before;  // the same words in the image now
    std::optional<uint16_t> valetCode;
    std::optional<SirenTones> sirenTones;

    bool HasBlock() const { return !block.empty(); }
};

// What setting the assignments in this image writes. `image` holds the whole image of the
// unit (128 words).
FeatureWritePlan PlanFeatureWrite(const FeatureCatalog& catalog,
                                  const std::vector<uint16_t>& image,
                                  const std::vector<FeatureAssignment>& assignments);

// The six tones of a parsed SirenTones value (t1 in the lowest four bits).
SirenTones TonesFromValue(long value);

}  // namespace orvel

/*
 * Turns NAME=VALUE texts into checked assignments and works out which run of image words has to be
 * written for them. ParseAssignments resolves names and values through the catalog;
 * PlanFeatureWrite applies them to a copy of the image, recomputes the checksums and takes the
 * range that covers the touched blocks and all changed words. The valet code and siren tones stay
 * outside that range and are handed on as values of their own.
 */
#include "FeatureWrite.h"

#include <algorithm>

namespace orvel {

namespace {

// rfind with position 0 tries only the start of the text, so it does not search the rest.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The block a feature's word is written with: the user block for the owner's features, the
// installer block for the others, whichever of the two holds the word; else the word alone.
WordBlock BlockOf(const FeatureCatalog& catalog, const Feature& feature) {
    const bool owner = StartsWith(feature.name, "User");
    const WordBlock& preferred = owner ? catalog.UserBlock() : catalog.InstallerBlock();
    const WordBlock& other = owner ? catalog.InstallerBlock() : catalog.UserBlock();
    if (preferred.Contains(feature.word))
        return preferred;
    if (other.Contains(feature.word))
        return other;
    // Also the result when the type has no block limits, as an empty block contains no word.
    return {feature.word, feature.word};
}

// These are the kinds that Encode changes; a kind added there has to be added here too, or the
// plan passes over it.
bool InImage(const Feature& feature) {
    return feature.kind == FeatureKind::Flag || feature.kind == FeatureKind::Choice ||
           feature.kind == FeatureKind::Byte;
}

}  // namespace

bool ParseAssignments(const FeatureCatalog& catalog, const std::vector<std::string>& texts,
                      std::vector<FeatureAssignment>& assignments, std::string& reason) {
    // On a failure the list keeps the assignments accepted before it, so it must not be used after
    // a false result.
    assignments.clear();
    for (const std::string& text : texts) {
        // The first equals sign splits the text, so a value may contain another one. "NAME="
        // passes this test with an empty value, which Parse then judges.
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) {
            reason = "\"" + text + "\" is not NAME=VALUE";
            return false;
        }
        const std::string name = text.substr(0, equals);
        const std::string value = text.substr(equals + 1);
        const Feature* feature = catalog.Find(name);
        if (feature == nullptr) {
            reason = FeatureCatalog::IsKnownName(name)
                         ? "ECU type " + std::to_string(catalog.EcuType()) + " has no " + name
                         : "no feature is called " + name;
            return false;
        }
        // Comparing pointers is enough, because Find returns the same entry for the same name.
        const bool twice =
            std::any_of(assignments.begin(), assignments.end(),
                        [&](const FeatureAssignment& given) { return given.feature == feature; });
        if (twice) {
            reason = name + " is given twice";
            return false;
        }
        FeatureAssignment assignment;
        assignment.feature = feature;
        assignment.text = value;
        if (!catalog.Parse(*feature, value, assignment.value, reason))
            return false;
        assignments.push_back(assignment);
    }
    return true;
}

FeatureWritePlan PlanFeatureWrite(const FeatureCatalog& catalog,
                                  const std::vector<uint16_t>& image,
                                  const std::vector<FeatureAssignment>& assignments) {
    FeatureWritePlan plan;
    std::vector<uint16_t> next = image;
    // Starts as an empty range, first past the end and last before the start, so the first block
    // sets both limits.
    int first = static_cast<int>(image.size());
    int last = -1;
    for (const FeatureAssignment& assignment : assignments) {
        const Feature& feature = *assignment.feature;
        if (feature.kind == FeatureKind::ValetCode) {
            plan.valetCode = static_cast<uint16_t>(assignment.value);
            continue;
        }
        if (feature.kind == FeatureKind::SirenTones) {
            plan.sirenTones = TonesFromValue(assignment.value);
            continue;
        }
        if (!InImage(feature) || feature.word < 0 ||
            static_cast<size_t>(feature.word) >= next.size())
            continue;
        // A reference into the copy, so a second assignment to the same word builds on the first.
        uint16_t& word = next[static_cast<size_t>(feature.word)];
        word = catalog.Encode(feature, word, assignment.value);
        const WordBlock block = BlockOf(catalog, feature);
        first = std::min(first, block.first);
        last = std::max(last, block.last);
    }
    // No word was touched, as when only the valet code or siren tones are given; the plan then has
    // no block.
    if (last < 0)
        return plan;

    // The checksums follow the new words; a checksum word outside the block widens the write.
    next = catalog.WithChecksums(next);
    // If the block is 20 to 30 and a checksum changes in word 40, the range becomes 20 to 40, and
    // words 31 to 39 are included with their old content.
    for (size_t i = 0; i < next.size(); ++i) {
        if (next[i] != image[i]) {
            first = std::min(first, static_cast<int>(i));
            last = std::max(last, static_cast<int>(i));
        }
    }
    // A block limit from the layout may lie past the end of a short image; the cut keeps the
    // copies below inside it.
    last = std::min(last, static_cast<int>(next.size()) - 1);
    plan.first = first;
    // Both copies cover the same words: entry i of either one is image word first + i.
    plan.block.assign(next.begin() + first, next.begin() + last + 1);
    plan.before.assign(image.begin() + first, image.begin() + last + 1);
    return plan;
}

// Takes the packed number apart again, lowest four bits first: 0x654321 gives 1,2,3,4,5,6.
SirenTones TonesFromValue(long value) {
    SirenTones tones{};
    for (size_t i = 0; i < tones.size(); ++i)
        tones[i] = static_cast<uint8_t>((value >> (4 * i)) & 0x0F);
    return tones;
}

}  // namespace orvel

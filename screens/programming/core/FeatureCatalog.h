#pragma once
// Every feature of one ECU type by name: the fields of the layout table that hold settings of
// the unit (flags, choices, byte values, words, checksums), the image's general words
// (programming date, serial number) and the values the memory class reads and writes through
// operations of its own (valet code, siren tones). The catalog decodes a feature from an image,
// parses a new value for it, and compares two images feature by feature; bits of the image
// that no feature names are compared as raw words.
//
// Values: a flag is 0 or 1; a choice is the number under its field mask (shifted down), so a
// choice with value masks a = 1 and b = 2 holds 0, 1 (a), 2 (b) or 3 (both); a byte value is
// the number under its mask; a word is the whole word. The valet code and the siren tones are
// read through the memory class, as the screens read them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

class CBaseEEPROMClass;

enum class FeatureKind {
    Flag,
    Choice,
    Byte,
    Word,        // a word of its own (only the bits no other feature of the type names count)
    Checksum,    // the checksum byte of a checksum block
    Date,        // programming date, words 2..4
    Serial,      // serial number, words 8..13
    ValetCode,   // through GetValetCode / SetValetCode
    SirenTones,  // through GetSirenTones / SetSirenTones
};

// Name of a kind as the command line and the documentation write it ("flag", "byte value", ...).
const char* FeatureKindName(FeatureKind kind);

struct Feature {
    std::string name;  // the layout field's name, or ProgrammingDate, SerialNumber, ValetCode,
                       // SirenTones
    FeatureKind kind = FeatureKind::Flag;
    int word = 0;       // the word that holds it (the first one for several)
    int lastWord = 0;   // the last word that holds it
    uint16_t mask = 0;  // its bits of `word`: the field mask of a choice, a word's own bits
    uint16_t a = 0;     // value masks of a choice, in the layout record's order
    uint16_t b = 0;
    uint16_t c = 0;
    // Why the feature cannot be set by name; empty when it can.
    std::string fixedReason;

    bool Settable() const { return fixedReason.empty(); }
    // Largest value of a flag, choice or byte value (0 for the other kinds).
    int MaxValue() const;
};

// A feature's value in an image: the number (flags, choices, byte values, words, checksums, the
// valet code) and the text that shows it.
struct FeatureValue {
    long number = 0;
    std::string text;
};

// One difference between two images.
struct FeatureDifference {
    const Feature* feature = nullptr;  // null for a raw word that no feature names
    int word = 0;                      // the raw word's index
    FeatureValue first;
    FeatureValue second;
};

// A run of image words.
struct WordBlock {
    int first = 0;
    int last = -1;
    bool Contains(int word) const { return word >= first && word <= last; }
};

class FeatureCatalog {
public:
    // The catalog of an ECU type; nullopt when the type has no memory layout.
    static std::optional<FeatureCatalog> ForType(int ecuType);

    int EcuType() const { return m_nEcuType; }
    const std::vector<Feature>& Features() const { return m_features; }
    // The feature of that name (exact spelling), or null.
    const Feature* Find(const std::string& name) const;
    // Whether any ECU type has a feature of that name: an unknown name and a feature that this
    // type does not have are told apart by it.
    static bool IsKnownName(const std::string& name);

    // The value of a feature in an image of 128 words.
    FeatureValue Decode(const Feature& feature, const std::vector<uint16_t>& image) const;
    // Parses text as a new value of the feature. False with a one-line reason when the feature
    // cannot be set by name or the text is not one of its values.
    bool Parse(const Feature& feature, const std::string& text, long& value,
               std::string& reason) const;
    // The image word with the feature's bits replaced by value (flags, choices, byte values).
    uint16_t Encode(const Feature& feature, uint16_t word, long value) const;

    // The features whose values differ between two images, in the catalog's order, then the
    // words whose differing bits no feature names, in word order.
    std::vector<FeatureDifference> Compare(const std::vector<uint16_t>& first,
                                           const std::vector<uint16_t>& second) const;

    // Bits of each word that some feature names.
    const std::vector<uint16_t>& NamedBits() const { return m_named; }
    // The blocks the installer and the user screens write back.
    const WordBlock& InstallerBlock() const { return m_installerBlock; }
    const WordBlock& UserBlock() const { return m_userBlock; }
    // The image with every checksum of the type recomputed (by the memory class).
    std::vector<uint16_t> WithChecksums(const std::vector<uint16_t>& image) const;

private:
    explicit FeatureCatalog(int ecuType) : m_nEcuType(ecuType) {}

    int m_nEcuType;
    std::vector<Feature> m_features;
    std::vector<uint16_t> m_named;
    WordBlock m_installerBlock;
    WordBlock m_userBlock;
};

// A memory object of the type without a unit, holding image (zeros past its end): the valet
// code, siren tones and other operations of the class read and write only this image; its
// messages go nowhere and its programming date is 0. Null when the type has no memory class.
std::unique_ptr<CBaseEEPROMClass> ScratchMemory(int ecuType, const std::vector<uint16_t>& image);

// Raw word text: "0x1234".
std::string WordText(uint16_t word);

}  // namespace orvel

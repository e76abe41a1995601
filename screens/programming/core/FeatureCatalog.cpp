/*
 * Builds, for one ECU type, a list of named settings with their place and bits in a 128-word
 * EEPROM image, and uses it to show, parse, encode and compare values. ForType walks the layout
 * table, then finds the bits of the valet code and siren tones by running the memory class's own
 * setters on an image of zeros, and last gives each whole-word entry the bits left over. Values of
 * a single word pass through the field codec; those the memory class owns pass through a scratch
 * object loaded with the image. Parse only yields a number, Encode puts it into one word, and
 * checksums stay old until WithChecksums is called.
 */
#include "FeatureCatalog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <variant>

#include "EEPROMClass.h"
#include "FieldCodec.h"
#include "LayoutTable.h"
#include "ValetCodeText.h"

namespace orvel {

namespace {

// Also the size of the bit maps below. ForType indexes them directly with the table's word
// numbers, so a layout cell has to name a word below 128.
constexpr int kImageWords = 128;

// The ECU types that have a memory layout, one of each layout column or class.
constexpr int kLayoutTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 18, 19, 20, 21, 22, 23, 24, 25, 118};

// Why some features are not set by name.
constexpr const char* kDateFixed = "is stamped by every programming";
// These texts follow the feature's name in Parse's reason, as in "SerialNumber is written by ...",
// so each starts with its verb. A reason that is not empty is also what makes Settable() false.
constexpr const char* kSerialFixed = "is written by the System Information dialog";
constexpr const char* kWordFixed = "is a whole word; the screens set its parts";
constexpr const char* kChecksumFixed = "is computed from its block";
constexpr const char* kVariantFixed = "follows the system identification table";

// The checksum words and the byte of each that holds the checksum.
struct ChecksumByte {
    // Has to match the layout table's row name exactly; a row that ends in "Word" and is not found
    // here is taken for a whole word instead.
    const char* row;
    // The other byte of the word stays free for other features or for the leftover bits.
    uint16_t mask;
};
constexpr ChecksumByte kChecksumBytes[] = {
    {"ChecksumWord", 0x00FF},
    {"ChecksumAWord", 0x00FF},
    {"ChecksumBWord", 0xFF00},
};

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix, and substr would throw.
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// mask & (mask - 1) clears the lowest set bit: 0x0040 & 0x003F is 0, while 0x0060 & 0x005F leaves
// 0x0040. Zero would pass that test too, so it is ruled out first.
bool SingleBit(uint16_t mask) {
    return mask != 0 && (mask & (mask - 1)) == 0;
}

// A message seam that shows nothing: scratch memory objects read and write only their own
// image.
class SilentMessages final : public MessageBoxSeam {
public:
    using MessageBoxSeam::Show;
    // Code that asks a question still needs an answer to go on, so it gets the first of the
    // offered buttons.
    MbAnswer Show(const std::string&, const std::string&, MbButtons buttons, MbIcon) override {
        return FirstButton(buttons);
    }
};

// The pattern must hold exactly one conversion for a long, such as %04lX; the result is cut at 31
// characters.
std::string Format(const char* pattern, long value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values, so each character goes through unsigned char
    // first.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A whole decimal or 0x-hexadecimal number.
bool ParseNumber(const std::string& text, long& value) {
    // strtol would skip leading blanks and accept a sign by itself, so " 5", "+5" and "-1" are
    // refused before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    // The base is chosen by hand because base 0 would read "010" as octal 8; here it is 10. A bare
    // "0x" is too short to count as hexadecimal and fails at the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would look
    // like a failure of this call.
    errno = 0;
    // value is overwritten even when the text is then refused: "12x" leaves 12 in it. Callers must
    // test the result before they use it.
    value = std::strtol(text.c_str(), &end, hex ? 16 : 10);
    return errno == 0 && end != nullptr && *end == '\0' && end != text.c_str();
}

// An index outside the image reads as 0, so a short image decodes as if it were filled up with
// zeros, the same way ScratchMemory loads it.
uint16_t WordOf(const std::vector<uint16_t>& image, int index) {
    return index >= 0 && static_cast<size_t>(index) < image.size()
               ? image[static_cast<size_t>(index)]
               : 0;
}

// Words 0 to 127 fit the byte they are narrowed to. The mask is the feature's own, so a choice
// without a field mask is coded under the union of its value masks.
FieldSpec SpecOf(const Feature& feature) {
    return {true, static_cast<uint8_t>(feature.word), feature.mask, feature.a, feature.b,
            feature.c};
}

// The value masks of a choice that its field bits equal, as text: "a", "b", "a+b", ...
std::string ChoicePattern(const Feature& feature, uint16_t field) {
    struct Pattern {
        const char* name;
        uint16_t bits;
    };
    // The first match wins, so the order matters: with a = 1, b = 2 and c = 3, a field of 3 is
    // shown as "c" and not as "a+b".
    const Pattern patterns[] = {
        {"a", feature.a},
        {"b", feature.b},
        {"c", feature.c},
        {"a+b", static_cast<uint16_t>(feature.a | feature.b)},
    };
    for (const Pattern& pattern : patterns) {
        // An empty mask would equal a field of 0 and give it a wrong name; a field of 0 is left to
        // the test after the loop.
        if (pattern.bits != 0 && field == pattern.bits)
            return pattern.name;
    }
    if (field == 0 && feature.a == 0 && feature.kind == FeatureKind::Choice)
        return "a";  // a choice whose first value mask is empty (UserChoice2: value 0)
    return std::string();
}

// Compare sees a serial number only through this text, as its number stays 0. Different bytes
// therefore have to give different texts, which the escapes below ensure.
std::string SerialText(const std::vector<uint16_t>& image) {
    std::string bytes;
    // Six words give twelve bytes, the high byte first: 0x4142 becomes "AB".
    for (int i = 8; i <= 13; ++i) {
        const uint16_t word = WordOf(image, i);
        bytes.push_back(static_cast<char>(word >> 8));
        bytes.push_back(static_cast<char>(word & 0xFF));
    }
    // Only the zeros at the end are padding; a zero between other bytes is kept and shown as \x00.
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5C, so that a stored backslash cannot be mistaken for
        // the start of an escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

// The year is the whole of word 3; month and day are the bytes of word 2, hour and minute those of
// word 4, all plain binary. Words 0x0C1F, 2024 and 0x0E05 give "2024-12-31 14:05". Ranges are not
// checked, so an image of zeros shows "0000-00-00 00:00".
std::string DateText(const std::vector<uint16_t>& image) {
    const uint16_t date = WordOf(image, 2);
    const uint16_t time = WordOf(image, 4);
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", WordOf(image, 3), date >> 8,
                  date & 0xFF, time >> 8, time & 0xFF);
    return text;
}

// Writes the form that Parse reads, so shown tones can be given back as they stand if each is 1 to
// 15; a tone of 0 is shown but would be refused.
std::string TonesText(const SirenTones& tones) {
    std::string text;
    for (size_t i = 0; i < tones.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(tones[i]);
    return text;
}

// Four bits for each tone, the first one lowest: 1,2,3,4,5,6 becomes 0x654321. Six tones need 24
// bits, which fit a long of 32. TonesFromValue undoes this and must keep the same order.
long PackTones(const SirenTones& tones) {
    long packed = 0;
    for (size_t i = 0; i < tones.size(); ++i)
        packed |= static_cast<long>(tones[i] & 0x0F) << (4 * i);
    return packed;
}

// The bits that an operation of the memory class writes into an image of zeros, apart from the
// programming date and the checksum bytes (which every write may move).
std::vector<uint16_t> BitsWrittenBy(int ecuType, void (*operation)(CBaseEEPROMClass&),
                                    const std::vector<uint16_t>& checksumBits) {
    // Serves first as the image of zeros and later as the result. The scratch object holds its own
    // copy of the words, so overwriting the vector does not disturb it.
    std::vector<uint16_t> bits(kImageWords, 0);
    std::unique_ptr<CBaseEEPROMClass> memory = ScratchMemory(ecuType, bits);
    if (!memory)
        return bits;
    // A bit that the operation writes as 0 cannot be told from one it leaves alone, so callers
    // pass values with every bit set.
    operation(*memory);
    for (int i = 0; i < kImageWords; ++i) {
        if (i >= 2 && i <= 4)
            continue;
        // Takes away only the checksum's own byte; the rest of that word can still belong to the
        // operation.
        bits[static_cast<size_t>(i)] =
            static_cast<uint16_t>(memory->Word(i) & ~checksumBits[static_cast<size_t>(i)]);
    }
    return bits;
}

// Adds an operation feature over the words it writes; its bits count as named.
void AddOperation(std::vector<Feature>& features, std::vector<uint16_t>& named, const char* name,
                  FeatureKind kind, const std::vector<uint16_t>& bits) {
    Feature feature;
    feature.name = name;
    feature.kind = kind;
    // -1 stands for "no word found yet", since word 0 is a valid place.
    feature.word = -1;
    feature.lastWord = -1;
    for (int i = 0; i < kImageWords; ++i) {
        if (bits[static_cast<size_t>(i)] == 0)
            continue;
        named[static_cast<size_t>(i)] |= bits[static_cast<size_t>(i)];
        // The mask describes the first word only. Bits in later words are recorded in named alone,
        // so the mask must not be used to change a value that spans several words.
        if (feature.word < 0) {
            feature.word = i;
            feature.mask = bits[static_cast<size_t>(i)];
        }
        feature.lastWord = i;
    }
    if (feature.word < 0)
        return;  // the class keeps none
    features.push_back(feature);
}

}  // namespace

std::unique_ptr<CBaseEEPROMClass> ScratchMemory(int ecuType, const std::vector<uint16_t>& image) {
    // The services hold pointers to these four objects; they are static so that the pointers stay
    // valid after the return, and all scratch objects share them.
    static OfflineUnitLink offline;
    static SilentMessages silent;
    static NullProgress progress;
    static FixedLocalTime time(LocalDateTime{});
    MemoryServices services;
    services.link = &offline;
    services.messages = &silent;
    services.progress = &progress;
    services.localTime = &time;
    std::unique_ptr<CBaseEEPROMClass> memory = CreateEEPROMClass(ecuType, services);
    if (!memory)
        return nullptr;
    // The words are assigned directly and not through setters, so the checksums of the image
    // arrive as they are, even when they are wrong.
    uint16_t* words = memory->GetWordPtr(0, false);
    for (int i = 0; i < memory->GetWordCount(); ++i)
        words[i] = static_cast<size_t>(i) < image.size() ? image[static_cast<size_t>(i)] : 0;
    return memory;
}

const char* FeatureKindName(FeatureKind kind) {
    switch (kind) {
        case FeatureKind::Flag:
            return "flag";
        case FeatureKind::Choice:
            return "choice";
        case FeatureKind::Byte:
            return "byte value";
        case FeatureKind::Word:
            return "word";
        case FeatureKind::Checksum:
            return "checksum";
        case FeatureKind::Date:
            return "date";
        case FeatureKind::Serial:
            return "serial number";
        case FeatureKind::ValetCode:
            return "valet code";
        case FeatureKind::SirenTones:
            return "siren tones";
    }
    // Reached only by a value outside the enumeration. Without a default case a compiler can warn
    // when a new kind has no name here.
    return "";
}

int Feature::MaxValue() const {
    switch (kind) {
        case FeatureKind::Flag:
            return 1;
        case FeatureKind::Choice:
        case FeatureKind::Byte:
            // The highest number the field can hold: mask 0x0070 shifted down by 4 gives 7.
            return mask >> MaskShift(mask);
        default:
            return 0;
    }
}

std::string WordText(uint16_t word) {
    return Format("0x%04lX", word);
}

std::optional<FeatureCatalog> FeatureCatalog::ForType(int ecuType) {
    LayoutColumn column;
    // Both are needed: the column gives the fields, while the valet code, siren tones and
    // checksums depend on the memory class. The trial object is dropped at once.
    if (!LayoutColumnFor(ecuType, column) || !ScratchMemory(ecuType, {}))
        return std::nullopt;
    FeatureCatalog catalog(ecuType);
    std::vector<Feature>& features = catalog.m_features;
    std::vector<uint16_t>& named = catalog.m_named;
    named.assign(kImageWords, 0);

    // The values follow the order of Feature's members: name, kind, word, lastWord, mask, a, b, c,
    // reason. A member added in between would shift them.
    features.push_back({"ProgrammingDate", FeatureKind::Date, 2, 4, 0xFFFF, 0, 0, 0, kDateFixed});
    features.push_back({"SerialNumber", FeatureKind::Serial, 8, 13, 0xFFFF, 0, 0, 0, kSerialFixed});
    // Claims these words whole, so that Compare does not list a changed date or serial number a
    // second time as raw words.
    for (int i = 2; i <= 4; ++i)
        named[static_cast<size_t>(i)] = 0xFFFF;
    for (int i = 8; i <= 13; ++i)
        named[static_cast<size_t>(i)] = 0xFFFF;

    // The layout's fields in the table's order; words are resolved once every masked field of
    // the type is known, so that a word counts only the bits left over.
    std::vector<size_t> words;
    // Filled during the walk over the table and needed complete afterwards, when BitsWrittenBy
    // removes the checksums that a setter may have moved.
    std::vector<uint16_t> checksumBits(kImageWords, 0);
    for (const LayoutRow& row : LayoutTable()) {
        const LayoutCell& cell = row.cells[static_cast<size_t>(column)];
        if (!cell.defined)
            continue;
        const std::string_view rowName = row.name;
        // The block limits are picked out by name. When a type lacks these rows, the block keeps
        // its default of 0 to -1, which contains no word.
        if (rowName == "InstallerBlockFirst")
            catalog.m_installerBlock.first = cell.word;
        if (rowName == "InstallerBlockLast")
            catalog.m_installerBlock.last = cell.word;
        if (rowName == "UserBlockFirst")
            catalog.m_userBlock.first = cell.word;
        if (rowName == "UserBlockLast")
            catalog.m_userBlock.last = cell.word;
        Feature feature;
        feature.name = row.name;
        feature.word = cell.word;
        feature.lastWord = cell.word;
        // The kind follows from the type of the member pointer that the row stores; the pointer
        // itself is not followed here.
        if (std::holds_alternative<FlagField CLayoutRecord::*>(row.field)) {
            feature.kind = FeatureKind::Flag;
            feature.mask = cell.m[0];
            // Decoded and compared like any other flag, but the reason makes Parse refuse a new
            // value.
            if (feature.name == "Variant")
                feature.fixedReason = kVariantFixed;
        } else if (std::holds_alternative<ByteField CLayoutRecord::*>(row.field)) {
            // A byte value of a single bit is a flag (the disable bit of type 1).
            feature.kind = SingleBit(cell.m[0]) ? FeatureKind::Flag : FeatureKind::Byte;
            feature.mask = cell.m[0];
        } else if (std::holds_alternative<ChoiceField CLayoutRecord::*>(row.field)) {
            feature.kind = FeatureKind::Choice;
            // m[0] is the field mask and m[1] to m[3] are the value masks. With m[0] = 0, a =
            // 0x0010, b = 0x0020 and c = 0 the mask becomes 0x0030, so the values run from 0 to 3.
            feature.a = cell.m[1];
            feature.b = cell.m[2];
            feature.c = cell.m[3];
            // A choice without a field mask is told apart by its value masks.
            feature.mask = cell.m[0] != 0 ? cell.m[0]
                                          : static_cast<uint16_t>(cell.m[1] | cell.m[2] | cell.m[3]);
        } else if (std::holds_alternative<WordIndex CLayoutRecord::*>(row.field)) {
            // Has to be tested before the "Word" ending, which the checksum rows share; the other
            // way round a checksum would become a whole word.
            const auto checksum =
                std::find_if(std::begin(kChecksumBytes), std::end(kChecksumBytes),
                             [&](const ChecksumByte& byte) { return feature.name == byte.row; });
            if (checksum != std::end(kChecksumBytes)) {
                feature.kind = FeatureKind::Checksum;
                feature.mask = checksum->mask;
                feature.fixedReason = kChecksumFixed;
                // Or-ed in, so that two checksums with different bytes can share one word.
                checksumBits[cell.word] |= checksum->mask;
            } else if (EndsWith(feature.name, "Word")) {
                feature.kind = FeatureKind::Word;
                feature.fixedReason = kWordFixed;
                // The entry is pushed at the end of this pass, so the current size is its index.
                // An index stays right when the vector grows, where a pointer might not.
                words.push_back(features.size());
            } else {
                continue;  // first and last words of blocks
            }
        } else {
            continue;  // bits of the live status reply, not of the image
        }
        // A whole word has no mask yet; it gets one after the operations have claimed their bits.
        if (feature.kind != FeatureKind::Word)
            named[static_cast<size_t>(feature.word)] |= feature.mask;
        features.push_back(feature);
    }
    // The valet code and the siren tones, where the class keeps them; then the words count
    // the bits that neither a masked field nor these name.
    std::vector<Feature> operations;
    // The operations go into a list of their own: their bits must be in named before the words are
    // resolved, yet they come last in the catalog.
    AddOperation(operations, named, "ValetCode", FeatureKind::ValetCode,
                 BitsWrittenBy(
                     ecuType, [](CBaseEEPROMClass& memory) { memory.SetValetCode(0xFFFF); },
                     checksumBits));
    AddOperation(operations, named, "SirenTones", FeatureKind::SirenTones,
                 BitsWrittenBy(
                     ecuType,
                     [](CBaseEEPROMClass& memory) {
                         // 15 sets all four bits of each tone, so every bit that a tone can use
                         // shows up in the result.
                         memory.SetSirenTones({15, 15, 15, 15, 15, 15});
                     },
                     checksumBits));
    // A copy, because the loop marks words as fully named. If two rows name the same word, both
    // get the same leftover bits; without the copy the second would get none.
    const std::vector<uint16_t> masked = named;
    for (const size_t index : words) {
        Feature& word = features[index];
        // With a flag at 0x0001 and a byte value at 0xFF00 in the word, 0x00FE is left for the
        // word itself.
        word.mask = static_cast<uint16_t>(~masked[static_cast<size_t>(word.word)]);
        named[static_cast<size_t>(word.word)] = 0xFFFF;
    }
    features.insert(features.end(), operations.begin(), operations.end());

    return catalog;
}

// The pointer leads into this catalog's own list, so it must not be used after the catalog is
// gone.
const Feature* FeatureCatalog::Find(const std::string& name) const {
    for (const Feature& feature : m_features) {
        if (feature.name == name)
            return &feature;
    }
    return nullptr;
}

bool FeatureCatalog::IsKnownName(const std::string& name) {
    // Built once, on the first call, from the catalogs of all types in kLayoutTypes; later calls
    // only search. A new layout type has to be added to that array, or names that only it has are
    // reported as unknown. Repeated names do no harm to the search.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const int type : kLayoutTypes) {
            if (std::optional<FeatureCatalog> catalog = ForType(type)) {
                for (const Feature& feature : catalog->Features())
                    all.push_back(feature.name);
            }
        }
        return all;
    }();
    return std::find(names.begin(), names.end(), name) != names.end();
}

FeatureValue FeatureCatalog::Decode(const Feature& feature,
                                    const std::vector<uint16_t>& image) const {
    FeatureValue value;
    const uint16_t word = WordOf(image, feature.word);
    switch (feature.kind) {
        case FeatureKind::Flag:
            // The orvel:: is needed: inside the class, plain Decode means this method and hides
            // the codec's function.
            value.number = orvel::Decode(Code::F, SpecOf(feature), word);
            value.text = value.number != 0 ? "on" : "off";
            break;
        case FeatureKind::Choice: {
            value.number = orvel::Decode(Code::B, SpecOf(feature), word);
            value.text = std::to_string(value.number);
            // With mask 0x0003, a = 1, b = 2 and c = 0, a field of 3 is shown as "3 (a+b)". A
            // field that matches no pattern shows its number alone.
            const std::string pattern =
                ChoicePattern(feature, static_cast<uint16_t>(word & feature.mask));
            if (!pattern.empty())
                value.text += " (" + pattern + ")";
            break;
        }
        case FeatureKind::Byte:
            value.number = orvel::Decode(Code::B, SpecOf(feature), word);
            value.text = std::to_string(value.number);
            break;
        case FeatureKind::Word:
            // The whole word is shown, not just the bits under the mask; Compare applies the mask
            // itself.
            value.number = word;
            value.text = WordText(word);
            break;
        case FeatureKind::Checksum:
            value.number = orvel::Decode(Code::B, SpecOf(feature), word);
            value.text = Format("0x%02lX", value.number);
            break;
        case FeatureKind::Date:
            // The number stays 0 here and for the serial number, so only the text tells two values
            // apart.
            value.text = DateText(image);
            break;
        case FeatureKind::Serial:
            value.text = SerialText(image);
            break;
        case FeatureKind::ValetCode:
            // Each call loads a new scratch object, so reading cannot change the caller's image.
            // If none can be made, the value stays 0 with an empty text.
            if (std::unique_ptr<CBaseEEPROMClass> memory = ScratchMemory(m_nEcuType, image)) {
                value.number = memory->GetValetCode();
                std::string text = ValetTextFromCode(static_cast<uint16_t>(value.number));
                value.text = text.substr(text.find_first_not_of(' '));
            }
            break;
        case FeatureKind::SirenTones:
            if (std::unique_ptr<CBaseEEPROMClass> memory = ScratchMemory(m_nEcuType, image)) {
                const SirenTones tones = memory->GetSirenTones();
                value.number = PackTones(tones);
                value.text = TonesText(tones);
            }
            break;
    }
    return value;
}

bool FeatureCatalog::Parse(const Feature& feature, const std::string& text, long& value,
                           std::string& reason) const {
    if (!feature.Settable()) {
        reason = feature.name + " " + feature.fixedReason;
        return false;
    }
    switch (feature.kind) {
        case FeatureKind::Flag: {
            // Lower case is used for matching only; the reason quotes the text as it was given.
            const std::string word = Lower(text);
            if (word == "on" || word == "1" || word == "yes" || word == "true") {
                value = 1;
                return true;
            }
            if (word == "off" || word == "0" || word == "no" || word == "false") {
                value = 0;
                return true;
            }
            reason = feature.name + " is a flag: on or off, not \"" + text + "\"";
            return false;
        }
        case FeatureKind::Choice:
        case FeatureKind::Byte: {
            const long highest = feature.MaxValue();
            // The number may already be in value when it is refused as too high, so value counts
            // only after a true result.
            if (!ParseNumber(text, value) || value < 0 || value > highest) {
                reason = feature.name + " takes 0 to " + std::to_string(highest) + ", not \"" +
                         text + "\"";
                return false;
            }
            return true;
        }
        case FeatureKind::ValetCode: {
            // The rule against a leading 0 also refuses a plain "0".
            const bool digits =
                !text.empty() && text.size() <= 4 && text[0] != '0' &&
                std::all_of(text.begin(), text.end(),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
            if (!digits) {
                reason = "ValetCode takes one to four digits without a leading 0, not \"" + text +
                         "\"";
                return false;
            }
            value = ValetCodeFromText(text);
            return true;
        }
        case FeatureKind::SirenTones: {
            SirenTones tones{};
            size_t count = 0;
            size_t start = 0;
            bool good = true;
            // The <= lets a comma at the very end produce one more, empty part. So "1,2,3,4,5,6,"
            // is refused, where < would end the loop with six good tones.
            while (good && start <= text.size()) {
                const size_t comma = text.find(',', start);
                const std::string part =
                    text.substr(start, comma == std::string::npos ? std::string::npos
                                                                  : comma - start);
                long tone = 0;
                // The count is tested first, which keeps a seventh tone from being stored past the
                // end of the array.
                good = count < tones.size() && ParseNumber(part, tone) && tone >= 1 && tone <= 15;
                if (good)
                    tones[count++] = static_cast<uint8_t>(tone);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            // Too few tones pass the loop without an error, so "1,2,3" is caught here by the
            // count.
            if (!good || count != tones.size()) {
                reason = "SirenTones takes six tones of 1 to 15 separated by commas, not \"" +
                         text + "\"";
                return false;
            }
            value = PackTones(tones);
            return true;
        }
        // The kinds left over all get a fixed reason in ForType and are refused at the top; this
        // covers a Feature put together elsewhere.
        default:
            reason = feature.name + " " + kWordFixed;
            return false;
    }
}

// The range is not checked here; the value should come from Parse. Bits outside the feature's mask
// are meant to stay, so several features of one word can be encoded one after the other.
uint16_t FeatureCatalog::Encode(const Feature& feature, uint16_t word, long value) const {
    switch (feature.kind) {
        case FeatureKind::Flag:
            return orvel::Encode(Code::F, SpecOf(feature), word, static_cast<int>(value));
        case FeatureKind::Choice:
        case FeatureKind::Byte:
            return orvel::Encode(Code::B, SpecOf(feature), word, static_cast<int>(value));
        // The valet code and siren tones also end here unchanged, as they may span words and are
        // set through the memory class.
        default:
            return word;
    }
}

std::vector<uint16_t> FeatureCatalog::WithChecksums(const std::vector<uint16_t>& image) const {
    std::unique_ptr<CBaseEEPROMClass> memory = ScratchMemory(m_nEcuType, image);
    if (!memory)
        return image;
    memory->UpdateChecksums();
    const uint16_t* words = memory->GetWordPtr(0, false);
    std::vector<uint16_t> result = image;
    // The result keeps the length of the given image. Checksums of a shorter image are computed as
    // if the missing words were 0.
    for (size_t i = 0; i < result.size() && i < static_cast<size_t>(memory->GetWordCount()); ++i)
        result[i] = words[i];
    return result;
}

std::vector<FeatureDifference> FeatureCatalog::Compare(const std::vector<uint16_t>& first,
                                                       const std::vector<uint16_t>& second) const {
    std::vector<FeatureDifference> differences;
    for (const Feature& feature : m_features) {
        FeatureDifference difference;
        // Points into m_features, so the differences must not outlive this catalog.
        difference.feature = &feature;
        difference.word = feature.word;
        difference.first = Decode(feature, first);
        difference.second = Decode(feature, second);
        bool differs = false;
        // Only the word's own bits decide. With a mask of 0x00FE, the words 0x0001 and 0x0000
        // differ in a bit that another feature names, and only that feature is listed.
        if (feature.kind == FeatureKind::Word) {
            differs = ((WordOf(first, feature.word) ^ WordOf(second, feature.word)) &
                       feature.mask) != 0;
        } else {
            differs = difference.first.number != difference.second.number ||
                      difference.first.text != difference.second.text;
        }
        if (differs)
            differences.push_back(difference);
    }
    // Raw words are compared only as far as both images reach, while the named features above read
    // missing words as 0.
    const size_t count = std::min(first.size(), second.size());
    for (size_t i = 0; i < count; ++i) {
        // Words beyond the map have no names at all, so all their bits count.
        const uint16_t unnamed = i < m_named.size() ? static_cast<uint16_t>(~m_named[i]) : 0xFFFF;
        if (((first[i] ^ second[i]) & unnamed) == 0)
            continue;
        FeatureDifference difference;
        difference.word = static_cast<int>(i);
        difference.first = {first[i], WordText(first[i])};
        difference.second = {second[i], WordText(second[i])};
        differences.push_back(difference);
    }
    return differences;
}

}  // namespace orvel

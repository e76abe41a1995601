#include "FeatureCompare.h"

#include <algorithm>
#include <string_view>

#include "LayoutTable.h"

namespace orvel {

namespace {

// The words of general meaning that every control unit's image holds.
struct GeneralWords {
    const char* name;
    int first;
    int last;
};
constexpr GeneralWords kGeneralWords[] = {
    {"ProgrammingDate", 2, 4},
    {"SerialNumber", 8, 13},
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The mask a field of the table names in its word, or 0 for rows that name no image bits
// (status bits of the live reply, block bounds, checksums).
uint16_t MaskOf(const LayoutRow& row, const LayoutCell& cell) {
    if (std::holds_alternative<FlagField CLayoutRecord::*>(row.field) ||
        std::holds_alternative<ByteField CLayoutRecord::*>(row.field)) {
        return cell.m[0];
    }
    if (std::holds_alternative<ChoiceField CLayoutRecord::*>(row.field)) {
        // A choice without a field mask is told apart by its value masks.
        return cell.m[0] != 0 ? cell.m[0] : static_cast<uint16_t>(cell.m[1] | cell.m[2] | cell.m[3]);
    }
    return 0;
}

bool IsWordField(const LayoutRow& row) {
    return std::holds_alternative<WordIndex CLayoutRecord::*>(row.field) &&
           EndsWith(row.name, "Word") && !StartsWith(row.name, "Checksum");
}

// The byte of a checksum word that holds the checksum (it follows every change of its block).
struct ChecksumByte {
    const char* row;
    uint16_t mask;
};
constexpr ChecksumByte kChecksumBytes[] = {
    {"ChecksumWord", 0x00FF},
    {"ChecksumAWord", 0x00FF},
    {"ChecksumBWord", 0xFF00},
};

uint16_t ChecksumMaskOf(const LayoutRow& row) {
    for (const ChecksumByte& checksum : kChecksumBytes) {
        if (std::string_view(row.name) == checksum.row)
            return checksum.mask;
    }
    return 0;
}

}  // namespace

std::string ImageDifference::Describe() const {
    if (Empty())
        return "no difference";
    std::string text;
    for (size_t i = 0; i < features.size(); ++i)
        text += (i == 0 ? "" : ", ") + features[i];
    if (!otherWords.empty()) {
        text += features.empty() ? "" : "; ";
        text += otherWords.size() == 1 ? "other word " : "other words ";
        for (size_t i = 0; i < otherWords.size(); ++i)
            text += (i == 0 ? "" : ", ") + std::to_string(otherWords[i]);
    }
    return text;
}

ImageDifference CompareFeatures(int ecuType, const std::vector<uint16_t>& a,
                                  const std::vector<uint16_t>& b) {
    const size_t count = std::min(a.size(), b.size());
    auto diff = [&](int word) -> uint16_t {
        const auto at = static_cast<size_t>(word);
        return at < count ? static_cast<uint16_t>(a[at] ^ b[at]) : 0;
    };

    ImageDifference result;
    std::vector<uint16_t> named(count, 0);  // bits some feature (or a checksum) accounts for
    auto name = [&](int word, uint16_t mask) {
        if (static_cast<size_t>(word) < count)
            named[static_cast<size_t>(word)] |= mask;
    };

    for (const GeneralWords& general : kGeneralWords) {
        bool differs = false;
        for (int word = general.first; word <= general.last; ++word) {
            differs = differs || diff(word) != 0;
            name(word, 0xFFFF);
        }
        if (differs)
            result.features.push_back(general.name);
    }

    LayoutColumn column;
    if (LayoutColumnFor(ecuType, column)) {
        const auto index = static_cast<size_t>(column);
        const std::vector<LayoutRow>& table = LayoutTable();
        // Masked fields first, so that word fields compare only the bits left over.
        for (const LayoutRow& row : table) {
            const LayoutCell& cell = row.cells[index];
            if (!cell.defined)
                continue;
            name(cell.word, static_cast<uint16_t>(MaskOf(row, cell) | ChecksumMaskOf(row)));
        }
        std::vector<uint16_t> maskedOnly = named;
        for (const LayoutRow& row : table) {
            const LayoutCell& cell = row.cells[index];
            if (!cell.defined)
                continue;
            uint16_t mask = MaskOf(row, cell);
            if (IsWordField(row)) {
                const auto at = static_cast<size_t>(cell.word);
                mask = static_cast<uint16_t>(~(at < count ? maskedOnly[at] : 0xFFFF));
                name(cell.word, 0xFFFF);
            }
            if (mask != 0 && (diff(cell.word) & mask) != 0)
                result.features.push_back(row.name);
        }
    }

    for (size_t word = 0; word < count; ++word) {
        if ((diff(static_cast<int>(word)) & ~named[word]) != 0)
            result.otherWords.push_back(static_cast<int>(word));
    }
    return result;
}

}  // namespace orvel

#pragma once
// Which features differ between two images of one ECU type: the layout fields of the type
// (flags, choices and byte values by their masks; word fields by the bits no other field
// names) and the image's general words (programming date, serial number). Differing bits that
// no field names are listed as words; checksum words, which follow any change, are left out.

#include <cstdint>
#include <string>
#include <vector>

namespace orvel {

struct ImageDifference {
    std::vector<std::string> features;  // layout-field names, in the layout table's order
    std::vector<int> otherWords;        // word indices with differing bits that no field names

    bool Empty() const { return features.empty() && otherWords.empty(); }
    // "InstOption3, UserChoice2; other words 17, 40", or "no difference".
    std::string Describe() const;
};

// a and b are whole images (words beyond the shorter one are not compared). A type without a
// layout compares every word as an "other word" except the general ones.
ImageDifference CompareFeatures(int ecuType, const std::vector<uint16_t>& a,
                                  const std::vector<uint16_t>& b);

}  // namespace orvel

/*
 * Converts a valet code between its 16-bit value and the text on the screen, one hexadecimal digit
 * per character, with no state kept between calls.
 */
#include "ValetCodeText.h"

#include <cstdio>

namespace orvel {

std::string PadValetText(const std::string& text) {
    std::string padded = text;
    while (padded.size() < 4)
        padded.insert(padded.begin(), ' ');
    return padded;
}

std::string ValetTextFromCode(uint16_t code) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(code));
    std::string text = digits;
    const size_t firstSignificant = text.find_first_of("123456789");
    if (firstSignificant != std::string::npos)
        text = text.substr(firstSignificant);
    return PadValetText(text);
}

uint16_t ValetCodeFromText(const std::string& text, std::string* trimmed) {
    const size_t begin = text.find_first_not_of(' ');
    std::string core;
    if (begin != std::string::npos) {
        const size_t end = text.find_last_not_of(' ');
        core = text.substr(begin, end - begin + 1);
    }
    if (core.empty()) {
        if (trimmed)
            trimmed->assign(1, '0');
        return 0;
    }
    if (trimmed)
        *trimmed = core;
    // A fifth digit would not fit in 16 bits. The caller's `trimmed` already holds the long text
    // by now, although the code is 0.
    if (core.size() > 4)
        return 0;
    uint16_t code = 0;
    for (char c : core) {
        // '7' is 55, so 55 - 48 gives 7. "123" builds 0x1, 0x12, then 0x123.
        const unsigned digit = (static_cast<unsigned char>(c) - 48u) & 15u;
        code = static_cast<uint16_t>((code << 4) | digit);
    }
    return code;
}

}  // namespace orvel

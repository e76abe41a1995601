#pragma once
// The valet code as the owner sees it: a 16-bit value whose four hexadecimal digits are the
// code's digits, shown right-aligned in four characters without leading zeros.

#include <cstdint>
#include <string>

namespace orvel {

// Code → text: "%04X", leading characters up to the first of 1..9 removed (when there is
// one), then padded on the left with blanks to four characters. 0x0123 → " 123", 0 → "0000".
std::string ValetTextFromCode(uint16_t code);

// Text → code: blanks at both ends removed; an empty text is code 0 (and the text becomes
// "0"); one to four characters give one digit each ((character - '0') & 15), the first the
// most significant; a longer text is code 0. `text` receives the trimmed text when given.
uint16_t ValetCodeFromText(const std::string& text, std::string* trimmed = nullptr);

// Pads a code text on the left with blanks to four characters (as entered in the prompt).
std::string PadValetText(const std::string& text);

}  // namespace orvel

#pragma once
// The texts of the program as its sources and forms hold them, for checking that what the user
// guide quotes is still what the program says: every string literal of the C++ sources
// (adjacent literals joined, escapes read) and every <string> of the .ui forms.

#include <string>
#include <vector>

#include "UserGuide.h"

namespace orvel::testing {

// One text split at the places the program fills in (printf conversions, %1 to %99).
struct ProgramText {
    std::vector<std::string> segments;  // the fixed parts; n placeholders give n + 1 parts
    std::string file;
};

// The string literals of C++ source text, adjacent ones joined; comments are skipped.
std::vector<std::string> CppStringLiterals(const std::string& source);
// The <string> texts of a Qt Designer form, entities read.
std::vector<std::string> UiStrings(const std::string& form);
// A text split at its placeholders ("%%" is a percent sign).
std::vector<std::string> SplitAtPlaceholders(const std::string& text);

class ProgramTexts {
public:
    // Reads every .cpp, .h and .ui file below the given folders (relative to root).
    ProgramTexts(const std::string& root, const std::vector<std::string>& folders);
    explicit ProgramTexts(std::vector<ProgramText> texts) : m_texts(std::move(texts)) {}

    // True when the quote is what the program shows: every fixed piece of the quote is made of
    // the program's fixed parts, each joined to the next where the program joins texts or
    // fills something in, and the quote's variable parts stand where the program fills in or
    // joins. A line break or spaces at the very start or end of a text are not quoted.
    bool Holds(const GuideQuote& quote) const;

    size_t Count() const { return m_texts.size(); }

private:
    bool Covered(const std::string& piece, bool first, bool last) const;
    std::vector<ProgramText> m_texts;
};

}  // namespace orvel::testing

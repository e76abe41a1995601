#pragma once
// CUserGuide: the user guide (Markdown) read into what the help window needs and what its
// checks read: the sections with their link names, the pictures it shows, the program texts it
// quotes, and a word search over the sections. Display-free; the help window renders the same
// Markdown and uses this index for its contents list and its search.
//
// What is read of the Markdown: ATX headings ("## Title"), fenced code blocks (whose lines are
// never headings, pictures or quotes), pictures "![text](file.png)" and block quotes ("> ...").
// A block quote is how the guide quotes a text of the program: its lines are the text (a line
// ending in a backslash or two spaces ends a line of the text, other line breaks are spaces),
// a backslash keeps the next punctuation character as it is, and a part in asterisks ("*file*")
// stands for what the program fills in there (a file name, a port).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

struct GuideSection {
    int level = 0;         // 1 for "#", 2 for "##", ...
    std::string title;     // the heading's text without its markup
    std::string anchor;    // its link name: "#" + anchor leads to it
    size_t line = 0;       // the heading's line (0-based)
    size_t endLine = 0;    // one past the last line before the next heading
    std::string text;      // the section's own text without markup, for the search
};

struct GuidePicture {
    std::string text;  // the picture's alternative text
    std::string file;  // as written: a file name relative to the guide
    size_t line = 0;
};

struct GuideQuote {
    struct Piece {
        bool variable = false;  // true: a part the program fills in (text names it)
        std::string text;
    };
    std::vector<Piece> pieces;
    size_t line = 0;     // first line of the quote
    int section = -1;    // index of the section it stands in, -1 before the first heading

    // The quote as the guide shows it, variable parts in asterisks.
    std::string Shown() const;
};

class CUserGuide {
public:
    static CUserGuide Parse(std::string_view markdown);

    const std::vector<GuideSection>& Sections() const { return m_sections; }
    const std::vector<GuidePicture>& Pictures() const { return m_pictures; }
    const std::vector<GuideQuote>& Quotes() const { return m_quotes; }

    // The section whose link name is anchor (with or without a leading "#"), or -1.
    int FindAnchor(std::string_view anchor) const;
    // The section with this title (exact), or -1.
    int FindTitle(std::string_view title) const;
    // True when section lies inside parent (parent itself included): below it and before the
    // next heading of parent's level or higher.
    bool IsWithin(int section, int parent) const;

    // Sections that hold every word of query, in their title or their own text, ignoring case:
    // those with every word in the title first, then the others, each in the guide's order.
    // An empty query finds nothing.
    std::vector<int> Search(std::string_view query) const;

private:
    std::vector<GuideSection> m_sections;
    std::vector<GuidePicture> m_pictures;
    std::vector<GuideQuote> m_quotes;
};

// The link name of a heading as the usual Markdown renderers make it: lower case, punctuation
// other than "-" and "_" dropped, spaces made "-". (A repeated title gets "-1", "-2", ... in
// Parse.)
std::string AnchorOf(std::string_view title);

// Inline markup removed: pictures and links leave their text, emphasis and code marks go,
// backslash escapes leave the character.
std::string PlainText(std::string_view markdown);

// Lower case of the ASCII letters; other bytes stay.
std::string LowerAscii(std::string_view text);

}  // namespace orvel

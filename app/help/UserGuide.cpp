/*
 * Parses the user guide's Markdown into sections, quotes and pictures and answers lookups on them.
 * Parse walks the lines once, carrying a fence flag and an open quote from line to line, and files
 * text under the latest heading. Titles and body text are stored without markup, so Search and
 * FindTitle compare plain words. Sections are addressed by their index in guide order, with -1 for
 * none, and lines are counted from 0.
 */
#include "UserGuide.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace orvel {

namespace {

bool IsPunctuation(char c) {
    // The cast is needed because ispunct is undefined for negative values, which bytes of UTF-8
    // text can have as plain char.
    return std::ispunct(static_cast<unsigned char>(c)) != 0;
}

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// A final newline yields one more, empty line: "a\n" gives "a" and "", and empty text gives one
// empty line. The '\r' of a CRLF ending is removed, as Parse looks for a backslash or two spaces
// at the very end of a line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        std::string line(text.substr(start, end == std::string_view::npos ? text.size() - start
                                                                           : end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Up to three spaces of indentation, as Markdown allows before a block's marker.
size_t Indent(const std::string& line) {
    // Counting stops at 4, which stands for four or more; the callers then see no block marker.
    size_t n = 0;
    while (n < line.size() && n < 4 && line[n] == ' ')
        ++n;
    return n;
}

bool IsFence(const std::string& line) {
    const size_t at = Indent(line);
    // Text after the marker is accepted, so "```cpp" is a fence too. Indent never exceeds the
    // line's length, so compare cannot throw, and a short line is merely unequal.
    return at < 4 && (line.compare(at, 3, "```") == 0 || line.compare(at, 3, "~~~") == 0);
}

// "## Title ##" -> level 2, "Title"; 0 when the line is no heading.
int HeadingLevel(const std::string& line, std::string& title) {
    // The title is written only when a heading is found. "#Title" without a space and a run of
    // seven '#' are ordinary text.
    const size_t at = Indent(line);
    if (at >= 4)
        return 0;
    size_t hashes = 0;
    while (at + hashes < line.size() && line[at + hashes] == '#')
        ++hashes;
    if (hashes == 0 || hashes > 6)
        return 0;
    const size_t rest = at + hashes;
    if (rest < line.size() && line[rest] != ' ' && line[rest] != '\t')
        return 0;
    std::string text = Trim(std::string_view(line).substr(rest));
    // A closing run of '#' preceded by a space belongs to the marker.
    size_t end = text.size();
    // "Title ##" is cut back to "Title", but "C#" keeps its '#' because no space stands before it.
    // A text made of '#' alone becomes an empty title.
    while (end > 0 && text[end - 1] == '#')
        --end;
    if (end < text.size() && (end == 0 || text[end - 1] == ' '))
        text = Trim(std::string_view(text).substr(0, end));
    title = text;
    return static_cast<int>(hashes);
}

// The text of a block-quote line without its marker, or false when the line is none.
bool QuoteLine(const std::string& line, std::string& content) {
    const size_t at = Indent(line);
    if (at >= 4 || at >= line.size() || line[at] != '>')
        return false;
    // One space after '>' is dropped and the rest kept, including spaces at the end, which Parse
    // reads as a line break.
    size_t from = at + 1;
    if (from < line.size() && line[from] == ' ')
        ++from;
    content = line.substr(from);
    return true;
}

// The text between a '[' at open and its ']', honouring escapes; npos when unclosed.
size_t ClosingBracket(std::string_view text, size_t open) {
    // Nested pairs are counted: for "[a [b] c]" from 0 the depth goes 1, 2, 1, 0 and the result is
    // 8. A backslash skips the character after it, so "\]" closes nothing.
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == '[')
            ++depth;
        if (text[i] == ']' && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// Parses "[text](target ...)" at open ('['): the text, the target and the end (one past ')').
bool ParseLink(std::string_view text, size_t open, std::string& label, std::string& target,
               size_t& end) {
    // The first ')' after the target ends the link. For [Map](<a.png> "Plan") the part after the
    // space is dropped and the angle brackets are stripped, leaving "a.png". On false the outputs
    // are untouched.
    const size_t close = ClosingBracket(text, open);
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '(')
        return false;
    const size_t paren = text.find(')', close + 2);
    if (paren == std::string_view::npos)
        return false;
    label = std::string(text.substr(open + 1, close - open - 1));
    std::string inside = Trim(text.substr(close + 2, paren - close - 2));
    const size_t space = inside.find_first_of(" \t");
    target = space == std::string::npos ? inside : inside.substr(0, space);
    if (target.size() >= 2 && target.front() == '<' && target.back() == '>')
        target = target.substr(1, target.size() - 2);
    end = paren + 1;
    return true;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word)
        words.push_back(LowerAscii(word));
    return words;
}

// Matches parts of words, so "port" is found in "report". With no words the result is true, which
// is why Search handles an empty query first.
bool HoldsAll(const std::string& lowerText, const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
        return lowerText.find(word) != std::string::npos;
    });
}

// A quote's text split into fixed and variable parts ("*file*"); escapes keep the character.
std::vector<GuideQuote::Piece> QuotePieces(std::string_view text) {
    // "Open *file* now" becomes the fixed "Open ", the variable "file" and the fixed " now".
    // Without a closing star the rest of the text is variable.
    std::vector<GuideQuote::Piece> pieces;
    GuideQuote::Piece current;
    auto flush = [&] {
        // Empty fixed pieces are dropped, but an empty variable one is kept, so "**" still leaves
        // a place for a value.
        if (!current.text.empty() || current.variable)
            pieces.push_back(current);
        current = GuideQuote::Piece{};
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && IsPunctuation(text[i + 1])) {
            current.text += text[++i];
        } else if (c == '*') {
            // Read before flush, which resets current and its variable flag.
            const bool opening = !current.variable;
            flush();
            current.variable = opening;
        } else {
            current.text += c;
        }
    }
    flush();
    return pieces;
}

}  // namespace

// Changes ASCII letters alone, so the bytes of UTF-8 characters stay intact and the length stays
// the same.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Reduces links and pictures to their labels and drops stars and backticks: "See [the
// *map*](a.png)" becomes "See the map". The label goes through the same function, since it can
// hold markup itself. A bracket that starts no complete link stays as text.
std::string PlainText(std::string_view markdown) {
    std::string out;
    for (size_t i = 0; i < markdown.size(); ++i) {
        const char c = markdown[i];
        if (c == '\\' && i + 1 < markdown.size() && IsPunctuation(markdown[i + 1])) {
            out += markdown[++i];
            continue;
        }
        const bool picture = c == '!' && i + 1 < markdown.size() && markdown[i + 1] == '[';
        if (picture || c == '[') {
            std::string label, target;
            size_t end = 0;
            if (ParseLink(markdown, picture ? i + 1 : i, label, target, end)) {
                out += PlainText(label);
                // One short of the end, because the loop's own increment adds the last step.
                i = end - 1;
                continue;
            }
        }
        if (c == '*' || c == '`')
            continue;
        out += c;
    }
    return out;
}

// Spaces become hyphens one for one and other ASCII punctuation except '-' and '_' vanishes, so
// "Read & Write" gives "read--write". Bytes from 0x80 up are kept to leave UTF-8 letters whole.
std::string AnchorOf(std::string_view title) {
    const std::string plain = LowerAscii(PlainText(title));
    std::string anchor;
    for (char c : plain) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ')
            anchor += '-';
        else if (c == '-' || c == '_' || u >= 0x80 || std::isalnum(u))
            anchor += c;
    }
    return anchor;
}

// Puts the stars back round the variable pieces; backslashes removed by QuotePieces do not return.
std::string GuideQuote::Shown() const {
    std::string shown;
    for (const Piece& piece : pieces)
        shown += piece.variable ? "*" + piece.text + "*" : piece.text;
    return shown;
}

CUserGuide CUserGuide::Parse(std::string_view markdown) {
    CUserGuide guide;
    const std::vector<std::string> lines = SplitLines(markdown);
    std::map<std::string, int> anchorsSeen;
    bool inFence = false;
    std::string quoteText;
    size_t quoteLine = 0;
    bool inQuote = false;

    // Closes the open quote, if there is one, and clears the buffer for the next. It is called
    // wherever a quote can end, so calling it with none open must do no harm.
    auto endQuote = [&] {
        if (inQuote && !Trim(quoteText).empty()) {
            GuideQuote quote;
            quote.pieces = QuotePieces(quoteText);
            quote.line = quoteLine;
            // Gives -1 for a quote that stands before the first heading.
            quote.section = static_cast<int>(guide.m_sections.size()) - 1;
            guide.m_quotes.push_back(std::move(quote));
        }
        inQuote = false;
        quoteText.clear();
    };
    // Text ahead of the first heading belongs to no section and is dropped. Blank lines at the
    // start of a section add nothing, because the newline is added only to a body that already has
    // text.
    auto addText = [&](const std::string& text) {
        if (guide.m_sections.empty())
            return;
        std::string& body = guide.m_sections.back().text;
        if (!body.empty())
            body += '\n';
        body += PlainText(text);
    };

    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // Tested before the other markers, so that '#' or '>' inside a code block is taken as text
        // and not as a heading or quote.
        if (IsFence(line)) {
            endQuote();
            inFence = !inFence;
            continue;
        }
        if (inFence) {
            addText(line);
            continue;
        }
        std::string title;
        if (const int level = HeadingLevel(line, title); level > 0) {
            endQuote();
            // endLine is one past the section's last line. The next heading of whatever level ends
            // the section, so a subsection's text is not part of its parent.
            if (!guide.m_sections.empty())
                guide.m_sections.back().endLine = n;
            GuideSection section;
            section.level = level;
            section.title = PlainText(title);
            std::string anchor = AnchorOf(title);
            // The count is read before it is raised: three headings named "Setup" get "setup",
            // "setup-1" and "setup-2".
            if (const int seen = anchorsSeen[anchor]++; seen > 0)
                anchor += "-" + std::to_string(seen);
            section.anchor = anchor;
            section.line = n;
            guide.m_sections.push_back(std::move(section));
            continue;
        }
        std::string content;
        if (QuoteLine(line, content)) {
            if (Trim(content).empty()) {  // "> " alone ends a paragraph of the quote
                endQuote();
                continue;
            }
            // While a quote is open its buffer is not empty, since the line that opened it added
            // text or a newline; back() relies on this. Lines are joined with a space, "Open" and
            // "file" giving "Open file", unless a forced break already ended the last one.
            if (!inQuote) {
                inQuote = true;
                quoteLine = n;
            } else if (quoteText.back() != '\n') {
                quoteText += ' ';
            }
            // A backslash or two spaces at the end break the line; other ends are spaces.
            if (content.size() >= 1 && content.back() == '\\') {
                content.pop_back();
                quoteText += Trim(content) + '\n';
            } else if (content.size() >= 2 && content.compare(content.size() - 2, 2, "  ") == 0) {
                quoteText += Trim(content) + '\n';
            } else {
                quoteText += Trim(content);
            }
            addText(content);
            continue;
        }
        endQuote();
        // Reached by lines outside fences, headings and quotes, so pictures are collected from
        // these alone. The search resumes just past "![", and one line can give several pictures.
        for (size_t at = line.find("!["); at != std::string::npos; at = line.find("![", at + 2)) {
            std::string label, target;
            size_t end = 0;
            if (ParseLink(line, at + 1, label, target, end))
                guide.m_pictures.push_back({PlainText(label), target, n});
        }
        addText(line);
    }
    // Closes a quote that runs to the last line, where no later line would do it.
    endQuote();
    if (!guide.m_sections.empty())
        guide.m_sections.back().endLine = lines.size();
    return guide;
}

// Takes the anchor with or without its '#', as a link target carries it, and compares exactly. The
// result is -1 when no section has it.
int CUserGuide::FindAnchor(std::string_view anchor) const {
    if (!anchor.empty() && anchor.front() == '#')
        anchor.remove_prefix(1);
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].anchor == anchor)
            return static_cast<int>(i);
    }
    return -1;
}

// Compares with the plain title, case included; of several equal titles the first is found.
int CUserGuide::FindTitle(std::string_view title) const {
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].title == title)
            return static_cast<int>(i);
    }
    return -1;
}

// A section lies within its parent while no heading after the parent, up to the section itself,
// has the parent's level or a higher rank. With levels 1, 2, 3, 2, section 2 is within section 1
// but section 3 is not. A section counts as within itself.
bool CUserGuide::IsWithin(int section, int parent) const {
    if (parent < 0 || section < parent || section >= static_cast<int>(m_sections.size()))
        return false;
    for (int i = parent + 1; i <= section; ++i) {
        if (m_sections[static_cast<size_t>(i)].level <= m_sections[static_cast<size_t>(parent)].level)
            return false;
    }
    return true;
}

// Sections that hold the words in the title come first, then those that need the body text too;
// both groups keep the guide's order.
std::vector<int> CUserGuide::Search(std::string_view query) const {
    const std::vector<std::string> words = Words(query);
    std::vector<int> inTitle, inText;
    if (words.empty())
        return inTitle;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const std::string title = LowerAscii(m_sections[i].title);
        if (HoldsAll(title, words))
            inTitle.push_back(static_cast<int>(i));
        else if (HoldsAll(title + "\n" + LowerAscii(m_sections[i].text), words))
            inText.push_back(static_cast<int>(i));
    }
    inTitle.insert(inTitle.end(), inText.begin(), inText.end());
    return inTitle;
}

}  // namespace orvel

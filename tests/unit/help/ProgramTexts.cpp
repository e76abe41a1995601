/*
 * Collects the texts a program can show, from string literals in C++ sources and string elements
 * in .ui forms, and decides whether a quote from the guide is made of them. Each text is split at
 * its placeholders into fixed segments when it is loaded. A quote's fixed pieces are then matched
 * against those segments, where one text may follow another as if the code had joined them. The
 * scanning helpers pass an index through the source and return the position after what they
 * consumed.
 */
#include "ProgramTexts.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace orvel::testing {

namespace {

// Compares plain characters because a char of non-ASCII text may be negative, which std::isspace
// does not accept without a cast.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string LeftTrimmed(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    return text.substr(at);
}

std::string RightTrimmed(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1]))
        --end;
    return text.substr(0, end);
}

// Reads the escape at source[i] ('\\'); appends the character and returns the index after it.
size_t ReadEscape(const std::string& source, size_t i, std::string& out) {
    const char c = i + 1 < source.size() ? source[i + 1] : '\\';
    switch (c) {
        case 'n': out += '\n'; return i + 2;
        case 't': out += '\t'; return i + 2;
        case 'r': out += '\r'; return i + 2;
        // Takes at most three octal digits, as the language does: \101 gives (1 * 8 + 0) * 8 + 1 =
        // 65, the letter A.
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            size_t j = i + 1;
            int value = 0;
            for (int n = 0; n < 3 && j < source.size() && source[j] >= '0' && source[j] <= '7'; ++n)
                value = value * 8 + (source[j++] - '0');
            out += static_cast<char>(value);
            return j;
        }
        case 'x': {
            size_t j = i + 2;
            int value = 0;
            // A hex escape has no digit limit and runs until the first character that is not a hex
            // digit.
            while (j < source.size() && std::isxdigit(static_cast<unsigned char>(source[j])))
                value = value * 16 + std::stoi(std::string(1, source[j++]), nullptr, 16);
            out += static_cast<char>(value);
            return j;
        }
        default: out += c; return i + 2;
    }
}

// Skips spaces and comments from i; returns the next index that is neither.
size_t SkipSpaceAndComments(const std::string& source, size_t i) {
    for (;;) {
        while (i < source.size() && IsSpace(source[i]))
            ++i;
        // When i is source.size(), compare sees an empty rest, matches neither opening and the
        // loop returns.
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos)
                return source.size();
        } else if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i + 2);
            if (i == std::string::npos)
                return source.size();
            i += 2;
        } else {
            return i;
        }
    }
}

// When a string literal (with its prefix) starts at i: its text, and the index after it.
bool ReadLiteral(const std::string& source, size_t i, std::string& text, size_t& end) {
    size_t at = i;
    for (const char* prefix : {"u8R", "uR", "UR", "LR", "R", "u8", "u", "U", "L"}) {
        const size_t n = std::char_traits<char>::length(prefix);
        // The quote must follow the prefix directly, so at most one entry can match and the order
        // of the list does not matter.
        if (source.compare(at, n, prefix) == 0 && at + n < source.size() && source[at + n] == '"') {
            at += n;
            break;
        }
    }
    if (at >= source.size() || source[at] != '"')
        return false;
    // A prefix counts only when it is not the end of a name (as in "FOOR").
    if (at > i && i > 0 &&
        (std::isalnum(static_cast<unsigned char>(source[i - 1])) || source[i - 1] == '_'))
        return false;
    text.clear();
    // A raw literal ends at ")", its delimiter and a quote. For R"x(raw "text")x" that is )x", so
    // the inner quotes stay in the text, and backslashes are copied unread.
    if (at > i && source[at - 1] == 'R') {
        const size_t open = source.find('(', at + 1);
        if (open == std::string::npos)
            return false;
        const std::string delimiter = ")" + source.substr(at + 1, open - at - 1) + "\"";
        const size_t close = source.find(delimiter, open + 1);
        if (close == std::string::npos)
            return false;
        text = source.substr(open + 1, close - open - 1);
        end = close + delimiter.size();
        return true;
    }
    size_t j = at + 1;
    while (j < source.size() && source[j] != '"') {
        if (source[j] == '\\')
            j = ReadEscape(source, j, text);
        else
            text += source[j++];
    }
    end = j + 1;
    return true;
}

// Reads in binary mode to keep the bytes as they are. A file that cannot be opened gives an empty
// string and so no texts.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<std::string> CppStringLiterals(const std::string& source) {
    std::vector<std::string> literals;
    size_t i = 0;
    while (i < source.size()) {
        // Comments go first, so that a quote or apostrophe inside one does not open a literal.
        const size_t next = SkipSpaceAndComments(source, i);
        if (next != i) {
            i = next;
            continue;
        }
        // Skipped as a unit because '"' would otherwise open a string. A backslash steps over two
        // characters, so '\'' ends at the right quote, and a line break stops the skip.
        if (source[i] == '\'') {  // a character literal (or a digit separator)
            size_t j = i + 1;
            while (j < source.size() && source[j] != '\'' && source[j] != '\n')
                j += source[j] == '\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        std::string text;
        size_t end = 0;
        if (ReadLiteral(source, i, text, end)) {
            // Literals with only spaces and comments between them are one text.
            for (;;) {
                const size_t after = SkipSpaceAndComments(source, end);
                std::string more;
                size_t moreEnd = 0;
                if (!ReadLiteral(source, after, more, moreEnd))
                    break;
                // Escapes were already read literal by literal, so a hex escape at the end of one
                // cannot swallow digits from the next.
                text += more;
                end = moreEnd;
            }
            literals.push_back(text);
            i = end;
            continue;
        }
        // After a prefix is rejected as the end of a name, this step leads on to the quote itself,
        // which is then read as an ordinary literal.
        ++i;
    }
    return literals;
}

std::vector<std::string> UiStrings(const std::string& form) {
    std::vector<std::string> texts;
    static const std::regex kString("<string[^>]*>([^<]*)</string>");
    for (auto it = std::sregex_iterator(form.begin(), form.end(), kString);
         it != std::sregex_iterator(); ++it) {
        std::string text = (*it)[1];
        // &amp; must stay last: "&amp;lt;" stands for "&lt;", and decoding the ampersand first
        // would turn it into "<". The search resumes at at + 1 so that a new ampersand is not
        // decoded again.
        static const std::pair<const char*, const char*> kEntities[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
        for (const auto& [entity, character] : kEntities) {
            for (size_t at = text.find(entity); at != std::string::npos;
                 at = text.find(entity, at + 1)) {
                text.replace(at, std::char_traits<char>::length(entity), character);
            }
        }
        texts.push_back(text);
    }
    return texts;
}

// Gives one segment more than there are placeholders, and keeps empty ones: "Cannot open %s"
// becomes {"Cannot open ", ""}. The empty last segment tells Covered that the text does not end
// after the first. A "%%" is no split but a literal percent sign.
std::vector<std::string> SplitAtPlaceholders(const std::string& text) {
    static const std::regex kPlaceholder(
        "%%|%[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|z|j|t)?[diouxXsScfFeEgGp]|%[1-9][0-9]?");
    std::vector<std::string> segments(1);
    size_t from = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kPlaceholder);
         it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position());
        segments.back() += text.substr(from, at - from);
        if (it->str() == "%%")
            segments.back() += '%';
        else
            segments.emplace_back();
        from = at + static_cast<size_t>(it->length());
    }
    segments.back() += text.substr(from);
    return segments;
}

ProgramTexts::ProgramTexts(const std::string& root, const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    for (const std::string& folder : folders) {
        // Throws if a folder does not exist, so a wrong folder name cannot quietly shorten the
        // list of texts.
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(root) / folder)) {
            if (!entry.is_regular_file())
                continue;
            const std::string extension = entry.path().extension().string();
            std::vector<std::string> texts;
            if (extension == ".cpp" || extension == ".h")
                texts = CppStringLiterals(ReadFile(entry.path()));
            else if (extension == ".ui")
                texts = UiStrings(ReadFile(entry.path()));
            for (const std::string& text : texts)
                m_texts.push_back({SplitAtPlaceholders(text), entry.path().string()});
        }
    }
}

// Searches for a chain of segments that fills the piece exactly. first and last say that the piece
// opens or closes the quote, where it must meet the start or end of a text; beside a variable part
// any segment boundary will do. For "The file could not be read.\ncannot open " before a variable
// part, the first text reaches position 28 and ends there, so "cannot open " may join and reaches
// 40, the end. An empty piece is not covered.
bool ProgramTexts::Covered(const std::string& piece, bool first, bool last) const {
    // Reachable positions in the piece, and whether the part that ended there ended its text
    // (so that another text may be joined to it).
    std::set<std::pair<size_t, bool>> open = {{0, false}};
    std::set<std::pair<size_t, bool>> seen;
    while (!open.empty()) {
        const auto [at, joinable] = *open.begin();
        open.erase(open.begin());
        // Different chains can reach the same state; trying it once is enough and bounds the
        // search to two states per position.
        if (!seen.insert({at, joinable}).second)
            continue;
        for (const ProgramText& text : m_texts) {
            for (size_t s = 0; s < text.segments.size(); ++s) {
                const bool startsText = s == 0;
                const bool endsText = s + 1 == text.segments.size();
                // After the first part, only a whole new text may follow one that ended.
                if (at > 0 && !(startsText && joinable))
                    continue;
                // This makes "not available" fail against " port not available": a quote may drop
                // a text's leading spaces but not its first words.
                if (at == 0 && first && !startsText)
                    continue;
                std::string part = text.segments[s];
                if (at == 0 && first)
                    part = LeftTrimmed(part);
                for (const std::string& candidate : {part, RightTrimmed(part)}) {
                    // An empty candidate would match anywhere without moving forward.
                    if (candidate.empty() || piece.compare(at, candidate.size(), candidate) != 0)
                        continue;
                    const size_t next = at + candidate.size();
                    // Compared with part after its left trim, so only spaces dropped at the right
                    // count.
                    const bool trimmedAway = candidate.size() != part.size();
                    if (next == piece.size()) {
                        // Before a variable part any end will do; the quote's own end must be
                        // the text's end, where spaces and line breaks may be left out.
                        if (trimmedAway ? last && endsText : !last || endsText)
                            return true;
                    } else if (!trimmedAway) {
                        // A shortened match may not be continued, so the spaces and line breaks
                        // between joined texts must appear in the quote as they are. Writing a
                        // space for the line break in "be read.\ncannot open " therefore fails.
                        open.insert({next, endsText});
                    }
                }
            }
        }
    }
    return false;
}

// Fixed pieces are checked independently, so those on either side of a variable part may come from
// different texts, as in "Port " + name + " : port already open". A quote without fixed pieces
// holds.
bool ProgramTexts::Holds(const GuideQuote& quote) const {
    // The fixed pieces, each with whether a variable part comes before and after it.
    const auto& pieces = quote.pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].variable)
            continue;
        const bool first = i == 0;
        const bool last = i + 1 == pieces.size();
        if (!Covered(pieces[i].text, first, last))
            return false;
    }
    return true;
}

}  // namespace orvel::testing

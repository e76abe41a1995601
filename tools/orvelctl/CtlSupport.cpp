/*
 * Turns text and file names into something a command can report or rely on. Messages pass through
 * OneLine on their way to stderr or into the collected list, so a multi-line message box never
 * breaks the one-line form of a report. The two file checks follow symbolic links and only look at
 * the file system; they neither open nor create the file.
 */
#include "CtlSupport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "WholeFile.h"

namespace orvel {

int Fail(std::ostream& err, const std::string& reason) {
    err << "orvelctl: " << OneLine(reason) << '\n';
    return 1;
}

void Warn(std::ostream& err, const std::string& text) {
    err << "orvelctl: warning: " << OneLine(text) << '\n';
}

std::string OneLine(const std::string& text) {
    std::string result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const size_t last = line.find_last_not_of(" \t\r");
        line = line.substr(first, last - first + 1);
        // Tested after trimming, so an indented rule or one ending in a carriage return is dropped
        // too.
        if (line.find_first_not_of('-') == std::string::npos)
            continue;  // a rule under a title
        if (!result.empty())
            result += ": ";
        result += line;
    }
    return result;
}

std::string Printable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        // Where char is signed, byte 0xE9 would be negative and print as more than two hex digits;
        // the cast keeps it at 233, giving "\xE9".
        const auto byte = static_cast<unsigned char>(c);
        // Doubling the backslash keeps the output unambiguous: the four characters \x41 in the
        // input cannot be taken for an escaped byte.
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

MbAnswer CollectedMessages::Show(const std::string& text, const std::string& caption,
                                 MbButtons buttons, MbIcon icon) {
    // The forward's answer is dropped: the core gets the first button whatever the other seam
    // returns.
    if (m_forward != nullptr)
        m_forward->Show(text, caption, buttons, icon);
    m_lines.push_back(OneLine(text));
    return FirstButton(buttons);
}

std::vector<std::string> CollectedMessages::Take() {
    std::vector<std::string> lines;
    // The swap empties m_lines, so no line is handed out twice.
    lines.swap(m_lines);
    return lines;
}

bool CheckInputFile(const std::string& path, std::string& reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        reason = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = path + " is a folder, not a file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = path + " is not a regular file";
        return false;
    }
    return true;
}

bool CheckOutputFile(const std::string& path, std::string& reason) {
    // The folder that matters is the one the link's target lies in, not the one holding the link.
    std::string target;
    if (!ResolveLinks(path, target, reason))
        return false;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            reason = path + " is not a regular file";
            return false;
        }
        return true;
    }
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    // A bare name such as "log.txt" has an empty parent path, meaning the current folder, and
    // needs no check.
    if (!folder.empty() && (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
        reason = "cannot write " + path + ": its folder " + folder.string() + " does not exist";
        return false;
    }
    return true;
}

}  // namespace orvel

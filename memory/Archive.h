#pragma once
// The archive byte stream of configuration files (*.orx): length-prefixed strings and
// little-endian words, written to or read from a standard stream.
//
// String: the length, then the characters without terminator. The length is one byte when
// below 255; else 0xFF and a 2-byte length when below 0xFFFE; else 0xFF, 0xFFFF and a 4-byte
// length.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace orvel {

class CArchive {
public:
    // Strings longer than this are refused when loading (no archive of ours holds one).
    static constexpr uint32_t kMaxLoadedString = 4096;

    explicit CArchive(std::ostream& out) : m_out(&out) {}  // storing
    explicit CArchive(std::istream& in) : m_in(&in) {}     // loading
    // A stream that can do both (a string stream): the mode says which.
    enum class Mode { Store, Load };
    CArchive(std::iostream& stream, Mode mode) {
        if (mode == Mode::Store) {
            m_out = &stream;
        } else {
            m_in = &stream;
        }
    }

    bool IsStoring() const { return m_out != nullptr; }
    bool IsLoading() const { return m_in != nullptr; }

    void WriteString(const std::string& text);
    void WriteWord(uint16_t value);
    // False at the end of the data or for a malformed or oversized length.
    bool ReadString(std::string& text);
    bool ReadWord(uint16_t& value);
    // Loading: true when no byte is left.
    bool AtEnd();
    // Storing: every byte so far reached the stream.
    bool Good() const;

private:
    bool ReadBytes(void* data, size_t size);

    std::ostream* m_out = nullptr;
    std::istream* m_in = nullptr;
};

// The EEPROM section of an archive as found in a file.
struct ArchiveContents {
    std::string header;
    std::string code;
    std::vector<uint16_t> words;
};

// Archive files are far smaller; a larger file is refused before it is read.
inline constexpr size_t kMaxArchiveFileBytes = 64 * 1024;

// Reads a whole archive of wordCount words. False with a reason when the file cannot be read,
// is not a regular file, or its size or strings are wrong; contents then hold what was read.
bool ReadArchiveFile(const std::string& path, ArchiveContents& contents, std::string& reason,
                     int wordCount = 128);
// Reads the section from a stream that must end right after the last word.
bool ReadArchiveSection(std::istream& in, ArchiveContents& contents, std::string& reason,
                        int wordCount = 128);
// Writes a section (header, code, words) to a stream.
void WriteArchiveSection(std::ostream& out, const std::string& header, const std::string& code,
                         const uint16_t* words, int count);

}  // namespace orvel

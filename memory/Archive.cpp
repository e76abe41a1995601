/*
 * Reads and writes a small binary layout: a header string, a code string and a run of 16-bit
 * words, all little-endian. Strings carry a length prefix of 1, 3 or 7 bytes, as in MFC archives.
 * The number of words isn't stored, so the reader must be told it and then insists that the data
 * ends exactly there. Files are loaded whole under a size limit and parsed from memory.
 */
#include "Archive.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "WholeFile.h"

namespace orvel {

// Longer lengths are announced by escape values: 5 is written as 05, 300 as FF 2C 01, and 65534 as
// FF FF FF FE FF 00 00.
void CArchive::WriteString(const std::string& text) {
    const size_t length = text.size();
    uint8_t prefix[7];
    size_t prefixLength = 0;
    if (length < 0xFF) {
        prefix[prefixLength++] = static_cast<uint8_t>(length);
    } else if (length < 0xFFFE) {
        // The limit is 0xFFFE, not 0xFFFF, because in the two-byte field FFFE marks a
        // wide-character string and FFFF announces the four-byte length.
        prefix[prefixLength++] = 0xFF;
        prefix[prefixLength++] = static_cast<uint8_t>(length & 0xFF);
        prefix[prefixLength++] = static_cast<uint8_t>(length >> 8);
    } else {
        prefix[prefixLength++] = 0xFF;
        prefix[prefixLength++] = 0xFF;
        prefix[prefixLength++] = 0xFF;
        for (int i = 0; i < 4; ++i) {
            prefix[prefixLength++] = static_cast<uint8_t>((length >> (8 * i)) & 0xFF);
        }
    }
    m_out->write(reinterpret_cast<const char*>(prefix), static_cast<std::streamsize>(prefixLength));
    m_out->write(text.data(), static_cast<std::streamsize>(length));
}

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
void CArchive::WriteWord(uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    m_out->write(bytes, 2);
}

// A short read counts as failure, though the buffer may already hold the bytes that were there.
bool CArchive::ReadBytes(void* data, size_t size) {
    if (m_in == nullptr)
        return false;
    m_in->read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    return static_cast<size_t>(m_in->gcount()) == size;
}

// The prefix needn't be the shortest form: FF 05 00 is read as length 5 just like 05. When the
// body is cut short, text is left resized and partly filled, so it is usable only after true.
bool CArchive::ReadString(std::string& text) {
    uint8_t first = 0;
    if (!ReadBytes(&first, 1))
        return false;
    uint32_t length = first;
    if (first == 0xFF) {
        uint8_t word[2];
        if (!ReadBytes(word, 2))
            return false;
        length = static_cast<uint32_t>(word[0] | (word[1] << 8));
        if (length == 0xFFFE)
            return false;  // a wide-character string: never written by us
        if (length == 0xFFFF) {
            uint8_t dword[4];
            if (!ReadBytes(dword, 4))
                return false;
            length = static_cast<uint32_t>(dword[0]) | (static_cast<uint32_t>(dword[1]) << 8) |
                     (static_cast<uint32_t>(dword[2]) << 16) |
                     (static_cast<uint32_t>(dword[3]) << 24);
        }
    }
    // Checked before the allocation, because a corrupt four-byte prefix could otherwise ask for
    // nearly 4 GB.
    if (length > kMaxLoadedString)
        return false;
    text.assign(length, '\0');
    return length == 0 || ReadBytes(text.data(), length);
}

// The value changes only on success.
bool CArchive::ReadWord(uint16_t& value) {
    uint8_t bytes[2];
    if (!ReadBytes(bytes, 2))
        return false;
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool CArchive::AtEnd() {
    if (m_in == nullptr)
        return true;
    // peek looks for a further byte without consuming it.
    return m_in->peek() == std::char_traits<char>::eof();
}

// Reports on the output side only, so an archive opened for reading is not Good.
bool CArchive::Good() const {
    return m_out != nullptr && m_out->good();
}

bool ReadArchiveSection(std::istream& in, ArchiveContents& contents, std::string& reason,
                        int wordCount) {
    CArchive archive(in);
    // Old contents are cleared first, but a later failure leaves what was read so far; use
    // contents only when true is returned.
    contents = ArchiveContents();
    if (!archive.ReadString(contents.header) || !archive.ReadString(contents.code)) {
        reason = "not an archive: the header is missing or malformed";
        return false;
    }
    // A negative count reserves nothing and skips the loop, so the data must then end right after
    // the code string.
    contents.words.reserve(static_cast<size_t>(wordCount > 0 ? wordCount : 0));
    for (int i = 0; i < wordCount; ++i) {
        uint16_t word = 0;
        if (!archive.ReadWord(word)) {
            // i equals the number of complete words read: failing on the eleventh of 512 reports
            // "10 of 512".
            reason = "the file is truncated (" + std::to_string(i) + " of " +
                     std::to_string(wordCount) + " words)";
            return false;
        }
        contents.words.push_back(word);
    }
    // Trailing bytes are refused, which also catches a file holding more words than the caller
    // expected.
    if (!archive.AtEnd()) {
        reason = "the file is longer than an archive";
        return false;
    }
    return true;
}

bool ReadArchiveFile(const std::string& path, ArchiveContents& contents, std::string& reason,
                     int wordCount) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kMaxArchiveFileBytes, reason))
        return false;
    // The string stream keeps zero bytes, so binary data passes through unchanged.
    std::istringstream in(bytes);
    return ReadArchiveSection(in, contents, reason, wordCount);
}

// Returns no result, so the caller has to check the state of out afterwards. The words pointer
// must cover count entries; a count of 0 writes just the two strings.
void WriteArchiveSection(std::ostream& out, const std::string& header, const std::string& code,
                         const uint16_t* words, int count) {
    CArchive archive(out);
    archive.WriteString(header);
    archive.WriteString(code);
    for (int i = 0; i < count; ++i)
        archive.WriteWord(words[i]);
}

}  // namespace orvel

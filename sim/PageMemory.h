#pragma once
// The EEPROM of a unit or module as the unit itself keeps it: 16-bit words moved in pages of
// four, with an address pointer that an address-set places and that moves one page down after
// every page read or write (below page 0 it wraps to the last page).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvel::sim {

// Order of the 8 bytes of a page on the wire.
enum class PageByteOrder {
    Standard,  // read: w3H w3L w2H w2L w1H w1L w0H w0L; write: w0L w0H .. w3L w3H
    Reversed,  // read: w0L w0H .. w3L w3H;              write: w3H w3L .. w0H w0L
};

class PageMemory {
public:
    static constexpr size_t kWordsPerPage = 4;
    using Page = std::array<uint8_t, 8>;

    PageMemory(size_t wordCount, PageByteOrder order);

    size_t WordCount() const { return m_words.size(); }
    size_t PageCount() const { return (m_words.size() + kWordsPerPage - 1) / kWordsPerPage; }
    uint16_t Word(size_t index) const { return index < m_words.size() ? m_words[index] : 0; }
    void SetWord(size_t index, uint16_t value);
    const std::vector<uint16_t>& Words() const { return m_words; }
    // Replaces the image; extra words are ignored, missing ones keep their value.
    void Load(const std::vector<uint16_t>& words);

    // Address-set with the index A of the page's last word (4p + 3): the pointer becomes A / 4,
    // taken modulo the page count.
    void SetAddress(uint8_t address);
    size_t Pointer() const { return m_pointer; }
    // The page at the pointer in wire order; the pointer then moves one page down.
    Page ReadPage();
    // Stores a page given in wire order at the pointer; the pointer then moves one page down.
    void WritePage(const Page& bytes);

    // A page that reads as all 0xFF (a failing cell), until cleared with nullopt.
    void SetFailingPage(std::optional<size_t> page) { m_failingPage = page; }
    // A page whose writes are acknowledged and not kept (a worn-out cell), until cleared.
    void SetIgnoredPage(std::optional<size_t> page) { m_ignoredPage = page; }

private:
    void MoveDown();

    std::vector<uint16_t> m_words;
    PageByteOrder m_order;
    size_t m_pointer = 0;
    std::optional<size_t> m_failingPage;
    std::optional<size_t> m_ignoredPage;
};

}  // namespace orvel::sim

/*
 * Keeps 16-bit words and moves them as 8-byte pages at an address pointer, which steps one page
 * down after each read or write, so a run of pages needs only one address-set.
 */
#include "PageMemory.h"

namespace orvel::sim {

PageMemory::PageMemory(size_t wordCount, PageByteOrder order)
    : m_words(wordCount, 0xFFFF), m_order(order) {}

void PageMemory::SetWord(size_t index, uint16_t value) {
    if (index < m_words.size())
        m_words[index] = value;
}

void PageMemory::Load(const std::vector<uint16_t>& words) {
    for (size_t i = 0; i < words.size() && i < m_words.size(); ++i)
        m_words[i] = words[i];
}

void PageMemory::SetAddress(uint8_t address) {
    // Any word index of a page selects it: address 11 gives page 2. With 12 words (3 pages)
    // address 127 gives 31 % 3 = 1. The memory needs at least one word, since the page count is
    // the divisor.
    m_pointer = (address / kWordsPerPage) % PageCount();
}

void PageMemory::MoveDown() {
    m_pointer = m_pointer == 0 ? PageCount() - 1 : m_pointer - 1;
}

PageMemory::Page PageMemory::ReadPage() {
    Page bytes{};
    const size_t first = m_pointer * kWordsPerPage;
    // Only the bytes handed out become 0xFF; the stored words stay as they are.
    const bool failing = m_failingPage && *m_failingPage == m_pointer;
    for (size_t k = 0; k < kWordsPerPage; ++k) {
        const uint16_t w = failing ? 0xFFFF : Word(first + k);
        const uint8_t high = static_cast<uint8_t>(w >> 8);
        const uint8_t low = static_cast<uint8_t>(w);
        if (m_order == PageByteOrder::Standard) {
            bytes[2 * (3 - k)] = high;
            bytes[2 * (3 - k) + 1] = low;
        } else {
            bytes[2 * k] = low;
            bytes[2 * k + 1] = high;
        }
    }
    MoveDown();
    return bytes;
}

void PageMemory::WritePage(const Page& bytes) {
    const size_t first = m_pointer * kWordsPerPage;
    // The pointer moves here too, so the next write lands on the page it would reach after a kept
    // write.
    if (m_ignoredPage && *m_ignoredPage == m_pointer) {
        MoveDown();
        return;
    }
    for (size_t k = 0; k < kWordsPerPage; ++k) {
        uint8_t high, low;
        if (m_order == PageByteOrder::Standard) {
            low = bytes[2 * k];
            high = bytes[2 * k + 1];
        } else {
            high = bytes[2 * (3 - k)];
            low = bytes[2 * (3 - k) + 1];
        }
        SetWord(first + k, static_cast<uint16_t>((high << 8) | low));
    }
    MoveDown();
}

}  // namespace orvel::sim

/*
 * Holds the EEPROM of a unit or module as an image of 16-bit words and exchanges it with the
 * device in pages of four words. Setters change the image first and then send the pages concerned,
 * inside nested write operations; when the outermost one ends and no hold is open, the pages sent
 * are read back and differences are recorded. Beside the image, a second copy with a flag per page
 * records what the unit is known to hold. The derived classes differ in byte order, checksums and
 * the place of each value, which they take from a layout chosen by control unit type.
 */
#include "EEPROMClass.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Archive.h"
#include "LayoutTable.h"

namespace orvel {

namespace {

// These item bytes follow the operation byte of a request: commit, address and page write go with
// OP_SET, page read and status with OP_QUERY.
constexpr uint8_t kItemCommit = 0x11;
constexpr uint8_t kItemPageRead = 0x12;
constexpr uint8_t kItemStatus = 0x10;
constexpr uint8_t kItemAddress = 0x40;
constexpr uint8_t kItemPageWrite = 0x41;

uint8_t High(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
uint8_t Low(uint16_t word) {
    return static_cast<uint8_t>(word & 0xFF);
}
// 0x1234 becomes 0x3412. The shift is done in int, so the cast is what drops the bits above 16.
uint16_t Swap(uint16_t word) {
    return static_cast<uint16_t>((word << 8) | (word >> 8));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CBaseEEPROMClass

CBaseEEPROMClass::CBaseEEPROMClass(const MemoryServices& services, int ecuType, int wordCount)
    : m_pImage(new uint16_t[wordCount > 0 ? wordCount : 0]()),
      m_services(services),
      m_nSize(wordCount > 0 ? wordCount : 0),
      m_nEcuType(ecuType),
      m_unitWords(static_cast<size_t>(m_nSize), 0),
      m_unitPageKnown(static_cast<size_t>((m_nSize + 3) / 4), false) {}

CBaseEEPROMClass::~CBaseEEPROMClass() = default;

// Sends to m_node, the control unit or a module, and judges only the link's result; the content of
// the reply is not looked at.
bool CBaseEEPROMClass::SendSimple(const uint8_t* data, size_t length, uint8_t driverFlag) {
    CLinkPacket request(m_node, NODE_PROGRAM, data, length, driverFlag);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    return m_services.Link().SendCommand(request, reply, kTimeoutMs) == LINK_OK;
}

// Goes to the control unit even when this object stands for a module. The transfers that call it
// between pages ignore its result, so a failed poll does not fail them.
bool CBaseEEPROMClass::SendStatusPoll() {
    const uint8_t data[] = {OP_QUERY, kItemStatus};
    CLinkPacket request(NODE_CONTROL_UNIT, NODE_PROGRAM, data, sizeof data, 0);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    return m_services.Link().SendCommand(request, reply, kTimeoutMs) == LINK_OK;
}

bool CBaseEEPROMClass::CommitWithWait(uint32_t ticks) {
    const uint8_t data[] = {OP_SET, kItemCommit};
    // Both steps are run before their results are combined, so the wait takes place even when the
    // command failed.
    const bool sent = SendSimple(data, sizeof data, 0);
    const bool waited = m_services.Link().WaitTicks(ticks);
    return sent && waited;
}

// Changes the image only; nothing reaches the unit until the page is sent.
bool CBaseEEPROMClass::Store(int index, uint16_t value) {
    if (index < 0 || index >= m_nSize)
        return false;
    m_pImage[index] = value;
    return true;
}

// An index outside the image reads as 0, so callers can combine words without testing the range
// themselves.
uint16_t CBaseEEPROMClass::Word(int index) const {
    return index >= 0 && index < m_nSize ? m_pImage[index] : 0;
}

// A field the layout does not define counts as not set. With a mask of several bits, one set bit
// is enough.
bool CBaseEEPROMClass::IsSet(const FlagField& flag) const {
    return flag.defined && (Word(flag.word) & flag.mask) != 0;
}

// The two results differ: the return value is false only for a page outside the image, while
// transferOk tells whether the exchange and the waits succeeded. A caller that passes no
// transferOk cannot see a failed exchange.
bool CBaseEEPROMClass::SetPageAddress(int page, bool* transferOk) {
    if (page < 0 || 4 * page + 3 >= m_nSize) {
        if (transferOk != nullptr)
            *transferOk = false;
        return false;
    }
    UnitLink& link = m_services.Link();
    bool ok = true;
    // A module needs the bus quiet before it takes a new address.
    if (m_bModule)
        ok = link.WaitTicks(kAddressSettleTicks) && ok;
    // The address is that of the page's highest word: page 2 gives 11, and page 31, the last of
    // 128 words, gives 127.
    const uint8_t data[] = {OP_SET, kItemAddress, static_cast<uint8_t>(4 * page + 3)};
    ok = SendSimple(data, sizeof data, 0) && ok;
    // The call stands left of the && so that the wait is kept even after a failed command.
    ok = link.WaitTicks(kAddressSettleTicks) && ok;
    if (transferOk != nullptr)
        *transferOk = ok;
    return true;
}

// The request carries no page number: the unit answers with the page its pointer stands on, and
// page serves only for the range test. The caller must have brought the pointer there. The words
// are left alone until the reply has passed its checks.
bool CBaseEEPROMClass::FetchPage(int page, std::array<uint16_t, 4>& words) {
    // Without an address-set a page beyond the image cannot be stored anywhere.
    if (page < 0 || 4 * page + 3 >= m_nSize)
        return false;
    const uint8_t data[] = {OP_QUERY, kItemPageRead};
    CLinkPacket request(m_node, NODE_PROGRAM, data, sizeof data, 1);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    if (m_services.Link().SendCommand(request, reply, kTimeoutMs) != LINK_OK)
        return false;
    // Only a whole page-read reply counts. Offline every exchange "succeeds" with an empty
    // reply; storing it would wipe the image the program holds (factory defaults, an archive).
    const size_t dataBytes = reply.GetFrame()[0] >> 4;
    // Ten data bytes are needed: two in front, the second of which repeats the item, and eight for
    // the four words. The count stands in the upper half of the frame's first byte.
    if (reply.Data(1) != kItemPageRead || dataBytes < 10)
        return false;
    for (int k = 0; k < 4; ++k) {
        if (m_byteOrder == ByteOrder::Standard) {
            // word 3 high, word 3 low, ..., word 0 high, word 0 low
            const size_t at = 2 + 2 * static_cast<size_t>(3 - k);
            // Word 3 comes from bytes 2 and 3, word 0 from bytes 8 and 9, high byte first.
            words[static_cast<size_t>(k)] =
                static_cast<uint16_t>((reply.Data(at) << 8) | reply.Data(at + 1));
        } else {
            // word 0 low, word 0 high, ..., word 3 low, word 3 high
            const size_t at = 2 + 2 * static_cast<size_t>(k);
            // Word 0 comes from bytes 2 and 3, word 3 from bytes 8 and 9, low byte first.
            words[static_cast<size_t>(k)] =
                static_cast<uint16_t>(reply.Data(at) | (reply.Data(at + 1) << 8));
        }
    }
    return true;
}

// Without setAddress the page must be the one the unit's pointer has reached, as when the page
// above it has just been read. If the fetch fails, the image keeps its old words.
bool CBaseEEPROMClass::ReadPage(int page, bool setAddress) {
    bool ok = true;
    // Only a page outside the image ends here. After a failed address exchange the page is still
    // fetched, but ok stays false and becomes the result.
    if (setAddress && !SetPageAddress(page, &ok)) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid Pointer; m_nSize = %d", m_nSize);
        m_services.GetMessages().Show(text);
        return false;
    }
    std::array<uint16_t, 4> words{};
    if (!FetchPage(page, words))
        return false;
    std::copy(words.begin(), words.end(), &m_pImage[4 * page]);
    // Read after an address-set that failed, the words may be another page's.
    NoteUnitPage(page, ok ? words.data() : nullptr);
    return ok;
}

// Called alone, this also settles the page; called from a setter with its own operation, the
// settling waits for that one to end.
bool CBaseEEPROMClass::WritePage(int page, bool setAddress) {
    WriteOperation operation(*this);
    return operation.End(SendPage(page, setAddress));
}

bool CBaseEEPROMClass::SendPage(int page, bool setAddress) {
    bool ok = true;
    if (setAddress && !SetPageAddress(page, &ok))
        return false;
    // SetPageAddress has tested the range only when an address was wanted; this covers the pages
    // sent without one.
    if (page < 0 || 4 * page + 3 >= m_nSize)
        return false;
    uint8_t data[10] = {OP_SET, kItemPageWrite};
    const uint16_t* words = &m_pImage[4 * page];
    for (int k = 0; k < 4; ++k) {
        // Pages are sent in the opposite byte order to that in which they are read. The standard
        // order puts word 0 first, low byte first: 0x1234 goes out as 0x34, 0x12.
        if (m_byteOrder == ByteOrder::Standard) {
            // word 0 low, word 0 high, ..., word 3 low, word 3 high
            data[2 + 2 * k] = Low(words[k]);
            data[3 + 2 * k] = High(words[k]);
        } else {
            // word 3 high, word 3 low, ..., word 0 high, word 0 low
            data[2 + 2 * (3 - k)] = High(words[k]);
            data[3 + 2 * (3 - k)] = Low(words[k]);
        }
    }
    // At this point the image already holds the new words, while m_unitWords still has what was
    // last known of the unit.
    if (m_pObserver != nullptr)
        m_pObserver->BeforeWrite(*this);
    ok = SendSimple(data, sizeof data, 1) && ok;
    // The map is keyed by page, so a page sent twice in one operation keeps only its last words
    // and last result. The read-back then compares with the final state.
    WrittenPage& written = m_written[page];
    std::copy(words, words + 4, written.words.begin());
    written.acknowledged = ok;
    return ok;
}

bool CBaseEEPROMClass::Commit() {
    return CommitWithWait(kCommitTicks);
}

// Reads the whole image from the last page down to page 0. One address-set is enough, since the
// unit's pointer moves on by itself. A page that fails is noted and the rest is still read, so the
// image may end up partly new when false is returned.
bool CBaseEEPROMClass::Upload() {
    if (m_nSize < 4)
        return false;
    Clock& clock = m_services.GetClock();
    ProgressSeam& progress = m_services.GetProgress();
    const int last = LastPage();
    m_failedPages.clear();
    if (!ReadPage(last, true))
        m_failedPages.push_back(last);
    clock.SleepMs(kUploadPauseMs);
    progress.Open(kUploadCaption, last);
    for (int page = last - 1; page >= 0; --page) {
        if (m_bModule)
            SendStatusPoll();
        if (!ReadPage(page, false))
            m_failedPages.push_back(page);
        // With 31 as the last page, page 30 gives position 1 and page 0 gives 31, the end passed
        // to Open.
        progress.SetPosition(last - page);
        clock.SleepMs(kUploadPagePauseMs);
    }
    progress.Close();
    const bool all = m_failedPages.empty();
    // The observer hears of the image only when no page failed, so it is not handed a mixture of
    // old and new words.
    if (all && m_pObserver != nullptr)
        m_pObserver->ImageRead(*this);
    return all;
}

// ---------------------------------------------------------------------------------------------
// Read-back of what was written, and what the unit holds

CBaseEEPROMClass::WriteOperation::WriteOperation(CBaseEEPROMClass& memory) : m_memory(memory) {
    // Counts the operations open at this moment. Setters call other setters, and the count tells
    // the outermost from the nested ones.
    ++m_memory.m_nOperations;
}

CBaseEEPROMClass::WriteOperation::~WriteOperation() {
    // Covers a return without End, as in WriteRange for an empty range: the count must still go
    // down, or later writes would never be settled. A result from settling is lost on this way.
    if (!m_ended)
        End(true);
}

// Must be called at most once per operation, because each call lowers the count. Nested operations
// pass ok through unchanged. The outermost settles even if ok is already false, so the pages that
// were sent still get checked.
bool CBaseEEPROMClass::WriteOperation::End(bool ok) {
    m_ended = true;
    if (--m_memory.m_nOperations == 0 && m_memory.m_nHolds == 0)
        ok = m_memory.SettleWrites() && ok;
    return ok;
}

// Postpones settling over several setter calls until the matching Release. Holds nest, and a page
// written by more than one of those calls is then read back once.
void CBaseEEPROMClass::Hold() {
    ++m_nHolds;
}

bool CBaseEEPROMClass::Release() {
    // A Release without a Hold does nothing. If an operation is still open when the last hold
    // goes, its End does the settling, and true is returned here.
    if (m_nHolds > 0 && --m_nHolds == 0 && m_nOperations == 0)
        return SettleWrites();
    return true;
}

WriteCheck CBaseEEPROMClass::TakeWriteCheck() {
    WriteCheck check;
    // The swap empties the object's own list, so a mismatch is handed out once.
    check.pages.swap(m_writeCheck.pages);
    return check;
}

bool CBaseEEPROMClass::UnitImageKnown() const {
    return std::all_of(m_unitPageKnown.begin(), m_unitPageKnown.end(), [](bool known) { return known; });
}

void CBaseEEPROMClass::NoteUnitPage(int page, const uint16_t* words) {
    if (page < 0 || static_cast<size_t>(page) >= m_unitPageKnown.size())
        return;
    // Null words mark the page as unknown. Its old words stay in m_unitWords, so these may be used
    // only together with the flag.
    m_unitPageKnown[static_cast<size_t>(page)] = words != nullptr;
    if (words != nullptr) {
        // The page count is rounded up, so the last page can be short: six words make two pages,
        // the second with two words. The limit keeps the copy inside the array.
        for (int k = 0; k < 4 && 4 * page + k < m_nSize; ++k)
            m_unitWords[static_cast<size_t>(4 * page + k)] = words[k];
    }
}

bool CBaseEEPROMClass::SettleWrites() {
    // An operation that sent nothing has nothing to check and counts as success.
    if (m_written.empty())
        return true;
    if (m_services.verifyWrites && m_services.Link().ReachesUnit())
        return ReadBack();
    // Without read-back the unit is taken to hold what it acknowledged.
    for (const auto& [page, written] : m_written)
        NoteUnitPage(page, written.acknowledged ? written.words.data() : nullptr);
    m_written.clear();
    return true;
}

bool CBaseEEPROMClass::ReadBack() {
    std::map<int, WrittenPage> written;
    // The list is taken over at once, so pages written after this start a new one.
    written.swap(m_written);
    bool matched = true;
    // Runs of consecutive pages, each from its highest page down after one address-set, as
    // the unit's pointer moves.
    for (auto run = written.rbegin(); run != written.rend();) {
        // Pages 15, 14 and 10 make two runs: an address-set for 15, with 14 following by the
        // pointer, and another address-set for 10.
        const int highest = run->first;
        int expected = highest;
        bool addressed = false;
        for (; run != written.rend() && run->first == expected; ++run, --expected) {
            const int page = run->first;
            std::array<uint16_t, 4> read{};
            bool ok = true;
            if (page == highest) {
                addressed = SetPageAddress(page, &ok);
            } else if (m_bModule) {
                SendStatusPoll();
            }
            // After a failed address exchange the page is still fetched, but cannot count as good.
            // It is then noted as unknown and reported as a mismatch.
            ok = addressed && FetchPage(page, read) && ok;
            NoteUnitPage(page, ok ? read.data() : nullptr);
            // An earlier finding for this page is out of date once the page has been written
            // again. Removing it clears a page that is now right and keeps a wrong one from being
            // listed twice.
            auto previous = std::find_if(m_writeCheck.pages.begin(), m_writeCheck.pages.end(),
                                         [page](const PageMismatch& m) { return m.page == page; });
            if (previous != m_writeCheck.pages.end())
                m_writeCheck.pages.erase(previous);
            // The comparison is with the words that were sent, not with the image, which may have
            // changed since.
            if (ok && read == run->second.words)
                continue;
            matched = false;
            m_writeCheck.pages.push_back({page, run->second.words, ok, read});
        }
    }
    // The runs go downwards and older findings may remain in front, so the list is brought into
    // page order at the end.
    std::sort(m_writeCheck.pages.begin(), m_writeCheck.pages.end(),
              [](const PageMismatch& a, const PageMismatch& b) { return a.page < b.page; });
    return matched;
}

bool CBaseEEPROMClass::WriteSerialPage() {
    WriteOperation operation(*this);
    return operation.End(WritePage(2, true));
}

// The whole page goes out with the word: index 10 sends words 8 to 11 as the image holds them, so
// its neighbours must be current. No checksum is computed here; the standard and
// CVarroTREEPROMClass versions do that for their blocks.
bool CBaseEEPROMClass::SetWord(int index, uint16_t value) {
    WriteOperation operation(*this);
    if (!Store(index, value))
        return operation.End(false);
    return operation.End(WritePage(index / 4, true));
}

bool CBaseEEPROMClass::WriteRange(int first, const uint16_t* source, int count) {
    WriteOperation operation(*this);
    if (count <= 0)
        return true;
    if (first < 0 || first >= m_nSize || source == nullptr)
        return false;
    int last = first + count - 1;
    bool complete = true;
    // With 128 words, first 126 and count 4, the words 126 and 127 are written and the result is
    // false, since two words were dropped.
    if (last >= m_nSize) {
        // The words beyond the image are dropped, and the pages written are the image's own.
        last = m_nSize - 1;
        complete = false;
    }
    // All words are stored before the first page goes out. Pages at either end also send the
    // neighbouring words as the image has them.
    for (int i = first; i <= last; ++i)
        m_pImage[i] = source[i - first];
    const int highest = last / 4;
    const int lowest = first / 4;
    // Starts at the highest page with an address-set; the lower ones follow by the unit's pointer,
    // so the order must stay downwards.
    bool ok = WritePage(highest, true);
    if (m_bModule && highest != lowest)
        SendStatusPoll();
    for (int page = highest - 1; page >= lowest; --page)
        ok = WritePage(page, false) && ok;
    return operation.End(ok) && complete;
}

// The pointer leads into the image: a change made through it is not sent to the unit. The result
// of the refresh is ignored, so after a failed read the caller sees the older words.
uint16_t* CBaseEEPROMClass::GetWordPtr(int index, bool refresh) {
    if (index < 0)
        return nullptr;
    if (refresh)
        ReadPage(index / 4, true);
    if (index >= m_nSize)
        return nullptr;
    return &m_pImage[index];
}

// These four are the defaults for memories without such settings: the getters give zero values,
// and the setters report success without sending anything.
int CBaseEEPROMClass::GetHornSirenMode() {
    return 0;
}
bool CBaseEEPROMClass::SetHornSirenMode(int) {
    return true;
}
SirenTones CBaseEEPROMClass::GetSirenTones() {
    return {};
}
bool CBaseEEPROMClass::SetSirenTones(const SirenTones&) {
    return true;
}

// The options are the high byte of their word. 0 is also the answer when the layout has no such
// word.
uint8_t CBaseEEPROMClass::GetSirenOptions() {
    if (!m_layout.SirenOptionsWord.defined)
        return 0;
    return High(Word(m_layout.SirenOptionsWord.word));
}

bool CBaseEEPROMClass::SetSirenOptions(uint8_t options) {
    if (!m_layout.SirenOptionsWord.defined)
        return false;
    WriteOperation operation(*this);
    const int index = m_layout.SirenOptionsWord.word;
    // Only the high byte changes: options 0x05 turn 0x12AB into 0x05AB.
    Store(index, static_cast<uint16_t>((options << 8) | Low(Word(index))));
    return operation.End(WritePage(index / 4, true));
}

// Switching the variant where the layout has no such flag counts as done, not as a failure.
// Otherwise the other bits of the word are kept.
bool CBaseEEPROMClass::SetVariant(bool on) {
    const FlagField& variant = m_layout.Variant;
    if (!variant.defined)
        return true;
    uint16_t word = Word(variant.word);
    word = on ? static_cast<uint16_t>(word | variant.mask)
              : static_cast<uint16_t>(word & ~variant.mask);
    return SetWord(variant.word, word);
}

std::string CBaseEEPROMClass::GetAlphaCode() const {
    // These are the first three characters of the serial number: 0x6162 and 0x6300 give "ABC". A
    // zero byte ends the code early.
    const uint8_t bytes[3] = {High(Word(8)), Low(Word(8)), High(Word(9))};
    std::string code;
    for (uint8_t byte : bytes) {
        if (byte == 0)
            break;
        code.push_back(static_cast<char>(std::toupper(byte)));
    }
    return code;
}

bool CBaseEEPROMClass::SerialNumberIsText() const {
    for (int i = 8; i <= 13; ++i) {
        for (const uint8_t byte : {High(Word(i)), Low(Word(i))}) {
            // Zero bytes pass wherever they stand, so an empty serial number counts as text too.
            if (byte != 0 && (byte < 0x20 || byte > 0x7E))
                return false;
        }
    }
    return true;
}

bool CBaseEEPROMClass::StampProgrammingDate() {
    const LocalDateTime now = m_services.GetLocalTime().Now();
    // 16 December becomes 12 * 256 + 16 = 0x0C10, and 13:41 becomes 0x0D29. The three words, 2 to
    // 4, lie on two pages, so page 1 is sent first and then page 0.
    const uint16_t words[3] = {
        static_cast<uint16_t>(now.month * 256 + now.day),
        static_cast<uint16_t>(now.year),
        static_cast<uint16_t>(now.hour * 256 + now.minute),
    };
    return WriteRange(2, words, 3);
}

bool CBaseEEPROMClass::IsOptionPairSet() const {
    return IsSet(m_layout.TesselOptionD) && IsSet(m_layout.TesselOptionA);
}

SirenTones CBaseEEPROMClass::ReadTones(const ToneLayout& layout) const {
    SirenTones tones{};
    for (size_t i = 0; i < tones.size(); ++i) {
        // Nibbles are counted from the low end: nibble 2 of 0x4321 is 3.
        tones[i] = static_cast<uint8_t>((Word(layout.word[i]) >> (4 * layout.nibble[i])) & 0xF);
    }
    return tones;
}

bool CBaseEEPROMClass::WriteTones(const ToneLayout& layout, const SirenTones& tones) {
    WriteOperation operation(*this);
    // The tones are all put into the image before a page is sent, because several share a word and
    // a page.
    for (size_t i = 0; i < tones.size(); ++i) {
        const int shift = 4 * layout.nibble[i];
        uint16_t word = Word(layout.word[i]);
        // Clears the nibble, then inserts the tone: 0xA in nibble 1 turns 0x4321 into 0x43A1. A
        // tone above 15 is cut to its low four bits, so it cannot spill into its neighbour.
        word = static_cast<uint16_t>((word & ~(0xF << shift)) | ((tones[i] & 0xF) << shift));
        Store(layout.word[i], word);
    }
    bool ok = true;
    // The pages of the layout must cover the words it names (page = word / 4); a changed word on
    // another page would stay in the image only.
    for (int page : layout.pages)
        ok = WritePage(page, true) && ok;
    return operation.End(ok);
}

int CBaseEEPROMClass::HornSirenFromFlag(bool modeOneIsSet) const {
    // Mode 1 applies when the flag's state equals modeOneIsSet. An undefined flag reads as clear
    // and so gives mode 1 when modeOneIsSet is false.
    return IsSet(m_layout.HornSirenMode) == modeOneIsSet ? 1 : 0;
}

bool CBaseEEPROMClass::WriteHornSirenFlag(int mode, bool modeOneIsSet) {
    const FlagField& flag = m_layout.HornSirenMode;
    if (!flag.defined)
        return false;
    // Any mode other than 1 is treated as the opposite state. For mode 1 with modeOneIsSet false,
    // the bit is cleared.
    const bool on = (mode == 1) == modeOneIsSet;
    uint16_t word = Word(flag.word);
    word = on ? static_cast<uint16_t>(word | flag.mask) : static_cast<uint16_t>(word & ~flag.mask);
    // Unless an outer operation or a hold is open, the page is settled within this call, before
    // the commit. The commit is sent even if the write failed.
    bool ok = WriteRange(flag.word, &word, 1);
    ok = Commit() && ok;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// CStandardEEPROMClass

CStandardEEPROMClass::CStandardEEPROMClass(const MemoryServices& services, int ecuType,
                                           int wordCount)
    : CBaseEEPROMClass(services, ecuType, wordCount) {
    InitLayout();
}

void CStandardEEPROMClass::InitLayout() {
    LayoutColumn column;
    // A type without a column leaves the layout as it was constructed.
    if (LayoutColumnFor(m_nEcuType, column))
        FillLayout(m_layout, column);
}

// The code lies across two words: 0xAA12 in the high word and 0x34BB in the low word give 0x1234.
uint16_t CStandardEEPROMClass::TwoWordValetCode() const {
    return static_cast<uint16_t>((Low(Word(m_layout.ValetHighWord.word)) << 8) |
                                 High(Word(m_layout.ValetLowWord.word)));
}

bool CStandardEEPROMClass::SetTwoWordValetCode(uint16_t code) {
    const int lowIndex = m_layout.ValetLowWord.word;
    const int highIndex = m_layout.ValetHighWord.word;
    // Each word keeps its foreign byte: code 0x1234 turns 0x00BB into 0x34BB here, and 0xAA00 into
    // 0xAA12 in the next step.
    bool ok = SetWord(lowIndex, static_cast<uint16_t>(Low(Word(lowIndex)) + (code & 0xFF) * 256));
    ok = SetWord(highIndex, static_cast<uint16_t>(High(Word(highIndex)) * 256 + code / 256)) && ok;
    return ok;
}

uint16_t CStandardEEPROMClass::GetValetCode() {
    // Type 5 keeps the code in one whole word, the others split it over two. SetValetCode makes
    // the same distinction, and the two must agree.
    if (m_nEcuType == 5)
        return Word(m_layout.ValetLowWord.word);
    return TwoWordValetCode();
}

bool CStandardEEPROMClass::SetValetCode(uint16_t code) {
    // The outer operation joins the code, its checksum block and the date into one settling. The
    // date is stamped even when writing the code failed.
    WriteOperation operation(*this);
    bool ok =
        m_nEcuType == 5 ? SetWord(m_layout.ValetLowWord.word, code) : SetTwoWordValetCode(code);
    ok = StampProgrammingDate() && ok;
    return operation.End(ok);
}

bool CStandardEEPROMClass::InChecksumRange(int index) const {
    // Both ends belong to the range. Without a defined range no index matches, and SetWord then
    // sends just the one page.
    return m_layout.ChecksumFirst.defined && m_layout.ChecksumLast.defined &&
           index >= m_layout.ChecksumFirst.word && index <= m_layout.ChecksumLast.word;
}

void CStandardEEPROMClass::ComputeChecksum() {
    if (!m_layout.ChecksumWord.defined)
        return;
    // The checksum byte is the complement of the block's other bytes (the high byte of the
    // checksum word counts twice). Its own previous value is not part of the sum: folding it in
    // would make the result depend on the last one, so every second rewrite of the block would
    // leave a checksum that no longer matches the block.
    const int c = m_layout.ChecksumWord.word;
    uint16_t sum = High(Word(c));
    for (int k = m_layout.ChecksumFirst.word; k < m_layout.ChecksumLast.word; ++k) {
        const uint16_t low = k == c ? 0 : Low(Word(k));
        sum = static_cast<uint16_t>(sum + low + High(Word(k)));
    }
    // Only the low byte is replaced: a sum ending in 0x34 gives 0xCB.
    Store(c, static_cast<uint16_t>((Word(c) & 0xFF00) | (~sum & 0xFF)));
}

bool CStandardEEPROMClass::RewriteChecksumBlock() {
    WriteOperation operation(*this);
    ComputeChecksum();
    const int highest = m_layout.ChecksumLast.word / 4;
    const int lowest = m_layout.ChecksumFirst.word / 4;
    bool ok = true;
    // The address is set for the highest page only. The block goes out whole, so the changed word
    // and its new checksum reach the unit in the same operation.
    for (int page = highest; page >= lowest; --page)
        ok = WritePage(page, page == highest) && ok;
    return operation.End(ok);
}

bool CStandardEEPROMClass::SetWord(int index, uint16_t value) {
    WriteOperation operation(*this);
    if (!Store(index, value))
        return operation.End(false);
    // A word inside the range changes the checksum, so sending its page alone could leave the unit
    // with a checksum that does not match.
    if (InChecksumRange(index))
        return operation.End(RewriteChecksumBlock());
    return operation.End(WritePage(index / 4, true));
}

int CStandardEEPROMClass::GetHornSirenMode() {
    return HornSirenFromFlag(HornSirenModeIsFlagSet());
}

bool CStandardEEPROMClass::SetHornSirenMode(int mode) {
    return WriteHornSirenFlag(mode, HornSirenModeIsFlagSet());
}

// Gives, for the six tones in order, the word and the nibble in it, then the pages to send. Words
// 60 to 63 make up page 15.
CStandardEEPROMClass::ToneLayout CStandardEEPROMClass::Tones() const {
    if (m_nEcuType == 5)
        return {{60, 60, 60, 60, 61, 61}, {0, 1, 2, 3, 0, 1}, {15}};
    return {{61, 61, 62, 62, 62, 62}, {2, 3, 0, 1, 2, 3}, {15}};
}

SirenTones CStandardEEPROMClass::GetSirenTones() {
    return ReadTones(Tones());
}

bool CStandardEEPROMClass::SetSirenTones(const SirenTones& tones) {
    return WriteTones(Tones(), tones);
}

// ---------------------------------------------------------------------------------------------
// CTesselEEPROMClass

// The standard constructor fills the layout: the table's column for the type already holds the
// family's own fields.
CTesselEEPROMClass::CTesselEEPROMClass(const MemoryServices& services, int ecuType, int wordCount)
    : CStandardEEPROMClass(services, ecuType, wordCount) {}

uint16_t CTesselEEPROMClass::GetValetCode() {
    // Type 9 uses the split code of the standard class; the other types here have it in a word of
    // its own.
    if (m_nEcuType == 9)
        return CStandardEEPROMClass::GetValetCode();
    return Word(m_layout.ValetWord.word);
}

bool CTesselEEPROMClass::SetValetCode(uint16_t code) {
    if (m_nEcuType == 9)
        return CStandardEEPROMClass::SetValetCode(code);
    WriteOperation operation(*this);
    bool ok = SetWord(m_layout.ValetWord.word, code);
    ok = StampProgrammingDate() && ok;
    return operation.End(ok);
}

// Shows a message when the type has no such mode, so a mere query by the getter brings it up too.
// Of the types CreateEEPROMClass gives this class, that concerns 3, 4 and 20.
bool CTesselEEPROMClass::HornSirenModeApplies() const {
    if (m_nEcuType == 7 || m_nEcuType == 8 || m_nEcuType == 9)
        return true;
    m_services.GetMessages().Show(kHornSirenNotApplicable, MbIcon::Exclamation);
    return false;
}

int CTesselEEPROMClass::GetHornSirenMode() {
    if (!HornSirenModeApplies())
        return 0;
    return CStandardEEPROMClass::GetHornSirenMode();
}

bool CTesselEEPROMClass::SetHornSirenMode(int mode) {
    if (!HornSirenModeApplies())
        return false;
    return CStandardEEPROMClass::SetHornSirenMode(mode);
}

CStandardEEPROMClass::ToneLayout CTesselEEPROMClass::Tones() const {
    // Type 9 starts at word 59, the last of page 14, so two pages have to be sent.
    if (m_nEcuType == 9)
        return {{59, 59, 60, 60, 60, 60}, {2, 3, 0, 1, 2, 3}, {14, 15}};
    return {{61, 61, 61, 61, 62, 62}, {0, 1, 2, 3, 0, 1}, {15}};
}

// ---------------------------------------------------------------------------------------------
// CKestavEEPROMClass

CKestavEEPROMClass::CKestavEEPROMClass(const MemoryServices& services, int ecuType, int wordCount)
    : CStandardEEPROMClass(services, ecuType, wordCount) {}

uint8_t CKestavEEPROMClass::GetSirenOptions() {
    return Low(Word(m_layout.SirenOptionsWord.word));
}

bool CKestavEEPROMClass::SetSirenOptions(uint8_t options) {
    WriteOperation operation(*this);
    const int index = m_layout.SirenOptionsWord.word;
    // Here the options are the low byte, where the base class uses the high one: options 0x05 turn
    // 0x12AB into 0x1205.
    Store(index, static_cast<uint16_t>((High(Word(index)) << 8) | options));
    return operation.End(WritePage(index / 4, true));
}

// ---------------------------------------------------------------------------------------------
// CVarroTREEPROMClass

CVarroTREEPROMClass::CVarroTREEPROMClass(const MemoryServices& services, int ecuType, int wordCount)
    : CBaseEEPROMClass(services, ecuType, wordCount) {
    // Turns round the byte order for page reads and page writes alike; it has to be set before the
    // first transfer.
    m_byteOrder = ByteOrder::Reversed;
    InitLayout();
}

void CVarroTREEPROMClass::InitLayout() {
    FillLayout(m_layout, LayoutColumn::Type1);
}

uint16_t CVarroTREEPROMClass::GetValetCode() {
    // The code's bytes stand exchanged in the image: 0x3412 there is the code 0x1234. The setter
    // swaps in the same way.
    return Swap(Word(m_layout.ValetWord.word));
}

bool CVarroTREEPROMClass::SetValetCode(uint16_t code) {
    WriteOperation operation(*this);
    bool ok = SetWord(m_layout.ValetWord.word, Swap(code));
    ok = StampProgrammingDate() && ok;
    return operation.End(ok);
}

bool CVarroTREEPROMClass::Commit() {
    return CommitWithWait(kCommitTicks);
}

void CVarroTREEPROMClass::ComputeChecksumA() {
    const int c = m_layout.ChecksumAWord.word;
    // The sum starts with the high byte of the checksum word and leaves out the low byte, where
    // the result goes. Computing it again without a change therefore gives the same value.
    uint16_t sum = High(Word(c));
    for (int k = c + 1; k <= m_layout.ChecksumALast.word; ++k) {
        sum = static_cast<uint16_t>(sum + Low(Word(k)) + High(Word(k)));
    }
    Store(c, static_cast<uint16_t>((Word(c) & 0xFF00) | (~sum & 0xFF)));
}

void CVarroTREEPROMClass::ComputeChecksumB() {
    const int c = m_layout.ChecksumBWord.word;
    uint16_t sum = Low(Word(c));
    for (int k = m_layout.ChecksumBFirst.word; k < m_layout.ChecksumBLast.word; ++k) {
        sum = static_cast<uint16_t>(sum + Low(Word(k)) + High(Word(k)));
    }
    // This checksum goes into the high byte and the low byte is kept: a sum ending in 0x34 turns
    // 0x0077 into 0xCB77.
    Store(c, static_cast<uint16_t>((Word(c) & 0x00FF) | ((~sum & 0xFF) << 8)));
}

void CVarroTREEPROMClass::UpdateChecksums() {
    ComputeChecksumB();
    ComputeChecksumA();
}

bool CVarroTREEPROMClass::SetWord(int index, uint16_t value) {
    WriteOperation operation(*this);
    if (!Store(index, value))
        return operation.End(false);
    const int bFirst = m_layout.ChecksumBFirst.word;
    const int aFirst = m_layout.ChecksumAFirst.word;
    if (index >= bFirst && index <= m_layout.ChecksumBLast.word) {
        ComputeChecksumB();
        // A block is sent as two pages, the upper one first so that the lower follows by the
        // pointer. A block starting at word 40 would be pages 11 and 10. Both are sent even if the
        // first fails.
        bool ok = WritePage((bFirst + 4) / 4, true);
        return operation.End(WritePage(bFirst / 4, false) && ok);
    }
    if (index >= aFirst && index <= m_layout.ChecksumALast.word) {
        ComputeChecksumA();
        bool ok = WritePage((aFirst + 4) / 4, true);
        return operation.End(WritePage(aFirst / 4, false) && ok);
    }
    return operation.End(WritePage(index / 4, true));
}

int CVarroTREEPROMClass::GetHornSirenMode() {
    // Here mode 1 means that the flag is clear, for reading as well as for writing.
    return HornSirenFromFlag(false);
}

bool CVarroTREEPROMClass::SetHornSirenMode(int mode) {
    return WriteHornSirenFlag(mode, false);
}

CBaseEEPROMClass::ToneLayout CVarroTREEPROMClass::Tones() {
    // Words 52 to 55 are page 13. The first two tones take the upper half of word 54, the next two
    // its lower half.
    return {{54, 54, 54, 54, 53, 53}, {2, 3, 0, 1, 2, 3}, {13}};
}

SirenTones CVarroTREEPROMClass::GetSirenTones() {
    return ReadTones(Tones());
}

bool CVarroTREEPROMClass::SetSirenTones(const SirenTones& tones) {
    return WriteTones(Tones(), tones);
}

void CVarroTREEPROMClass::DescribeSubtype() {
    m_strDescription = "this is the subtype";
}

bool CVarroTREEPROMClass::Serialize(CArchive& archive) {
    // The words follow each other without a count, so an archive must be loaded into an image of
    // the size it was stored from. Loading changes the image only; if the data ends early, the
    // words before that point are already replaced.
    for (int i = 0; i < m_nSize; ++i) {
        if (archive.IsStoring()) {
            archive.WriteWord(m_pImage[i]);
        } else if (!archive.ReadWord(m_pImage[i])) {
            return false;
        }
    }
    return archive.IsStoring() ? archive.Good() : true;
}

// ---------------------------------------------------------------------------------------------
// CModuleEEPROMClass

CModuleEEPROMClass::CModuleEEPROMClass(const MemoryServices& services, int wordCount)
    : CBaseEEPROMClass(services, 0, wordCount) {
    // Being a module adds the wait before an address-set and the status polls between pages. The
    // pages go to the node set below, while the polls still go to the control unit.
    m_bModule = true;
    m_node = NODE_STARTER;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<CBaseEEPROMClass> CreateEEPROMClass(int ecuType, const MemoryServices& services) {
    // Chooses the class by type; type 20 is a Tessel one although its neighbours from 17 to 25 are
    // standard. An unknown type gives null, which the caller has to test for.
    switch (ecuType) {
        case 1:
            return std::make_unique<CVarroTREEPROMClass>(services, ecuType);
        case 2:
        case 5:
        case 6:
            return std::make_unique<CStandardEEPROMClass>(services, ecuType);
        case 3:
        case 4:
        case 7:
        case 8:
        case 9:
            return std::make_unique<CTesselEEPROMClass>(services, ecuType);
        case 17:
        case 18:
        case 19:
        case 21:
        case 22:
        case 23:
        case 24:
        case 25:
            return std::make_unique<CStandardEEPROMClass>(services, ecuType);
        case 20:
            return std::make_unique<CTesselEEPROMClass>(services, ecuType);
        case 118:
            return std::make_unique<CKestavEEPROMClass>(services, ecuType);
        default:
            return nullptr;
    }
}

}  // namespace orvel

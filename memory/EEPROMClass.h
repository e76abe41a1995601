#pragma once
// The memory-layout classes. One object owns one EEPROM image (an array of 16-bit words moved
// in pages of four words), knows where each feature of its kind of unit lives (the layout
// record), moves words between the image and the unit with the page protocol, keeps the unit's
// checksums right and offers the operations several screens share (valet code, siren tones and
// options, horn/siren mode, regional variant, programming date).
//
// Page protocol (requests from 0xC1 to the memory's node):
//   address-set      3B 40 A   (A = 4p+3, the page's last word), then a wait of 200 ticks
//   page-read        3C 12     reply data 2..9 carry the page
//   page-write       3B 41 + 8 bytes
//   settings-commit  3B 11     then a wait of 200 ticks (300 for the Varro family)
//   status poll      3C 10     to 0xC0, between module pages
// Without a new address-set the unit's address moves one page down after each page-read or
// page-write, so runs of pages go from the highest page down.
//
// Every write operation returns whether the unit took it: false when any transaction of the
// write failed, an address was refused or a wait on the driver failed. The commands sent are
// the same either way (a failed page does not stop the rest of a run). In offline mode every
// command succeeds at once, so writes report success and go nowhere.
//
// Read-back: when the services ask for it and the link reaches a unit, the pages a write
// operation sent are read back once it is over (one address-set per run of pages, highest
// first) and compared with the words sent; a page that differs or cannot be read makes the
// operation fail and is kept in the write check (TakeWriteCheck) until it reads back right or
// the check is taken. Operations nest (SetValetCode writes words and the date): only the
// outermost one reads back, and Hold/Release put the read-back off to the end of a whole
// programming action (the document's ProgrammingAction), after its commit. The commands of
// the write itself are never interleaved with reads.
//
// What the unit holds, as far as the program knows: the pages of the last upload and of later
// read-backs (without read-back, the pages the unit acknowledged). The document's backups are
// made from it (UnitImageKnown, UnitImage), told by the observer after every complete upload
// and before every page write.
//
// Lifetime: owned by the EEPROM document; used from the user-interface thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LayoutRecord.h"
#include "UnitLink.h"

namespace orvel {

class CArchive;
class CBaseEEPROMClass;

// Six siren tone numbers t1..t6, 0 to 15 each.
using SirenTones = std::array<uint8_t, 6>;

// A page that did not read back as it was written: the words sent and the words read (none
// when the page could not be read back).
struct PageMismatch {
    int page = 0;
    std::array<uint16_t, 4> written{};
    bool read = false;
    std::array<uint16_t, 4> words{};
};

// The pages of a memory that did not read back right, lowest page first.
struct WriteCheck {
    std::vector<PageMismatch> pages;
    bool Passed() const { return pages.empty(); }
};

// Told what passes between a memory object and its unit (the document's backups).
class UnitMemoryObserver {
public:
    virtual ~UnitMemoryObserver() = default;
    // An upload read every page of the image.
    virtual void ImageRead(CBaseEEPROMClass& memory) = 0;
    // A page of the image is about to be written to the unit.
    virtual void BeforeWrite(CBaseEEPROMClass& memory) = 0;
};

class CBaseEEPROMClass {
public:
    static constexpr const char* kUploadCaption = "Uploading System Data. Standby...";
    static constexpr uint32_t kTimeoutMs = 500;
    static constexpr uint32_t kAddressSettleTicks = 200;
    static constexpr uint32_t kCommitTicks = 200;
    static constexpr uint32_t kUploadPauseMs = 100;
    static constexpr uint32_t kUploadPagePauseMs = 1;

    CBaseEEPROMClass(const MemoryServices& services, int ecuType, int wordCount);
    virtual ~CBaseEEPROMClass();
    CBaseEEPROMClass(const CBaseEEPROMClass&) = delete;
    CBaseEEPROMClass& operator=(const CBaseEEPROMClass&) = delete;

    // Virtual interface, in this order.
    virtual void Hook() {}
    virtual uint16_t GetValetCode() = 0;
    // Stores and writes the code, then stamps the programming date.
    virtual bool SetValetCode(uint16_t code) = 0;
    virtual int GetWordCount() const { return m_nSize; }
    virtual void InitLayout() = 0;
    // Settings-commit and the wait after it; true when both succeeded.
    virtual bool Commit();
    // Reads the whole image from the highest page down, with the upload progress dialog. Pages
    // that fail keep their old words and do not stop the upload; true when every page was read.
    // FailedPages then names the pages that were not.
    virtual bool Upload();
    // Page 2 (words 8 to 11) with address-set.
    virtual bool WriteSerialPage();
    // Stores one word and writes it (with its checksum block where the family keeps one).
    // False, and nothing stored, for an index beyond the image.
    virtual bool SetWord(int index, uint16_t value);
    // Stores count words from source at first.. and writes their pages from the highest down,
    // only the highest with address-set; never recomputes a checksum. Words beyond the image
    // are not stored (and the result is then false).
    virtual bool WriteRange(int first, const uint16_t* source, int count);
    // Pointer to the word, null when the index is beyond the image. With refresh, the word's
    // page is read from the unit first.
    virtual uint16_t* GetWordPtr(int index, bool refresh);
    virtual int GetHornSirenMode();
    // Sets the flag so that GetHornSirenMode returns mode, writes the word and commits.
    virtual bool SetHornSirenMode(int mode);
    virtual SirenTones GetSirenTones();
    virtual bool SetSirenTones(const SirenTones& tones);
    virtual uint8_t GetSirenOptions();
    virtual bool SetSirenOptions(uint8_t options);
    // Sets or clears the regional-variant bit and writes it; true without doing anything when
    // the layout has no such bit.
    virtual bool SetVariant(bool on);
    virtual void DescribeSubtype() {}
    // Checksum block of the standard family; the others have none.
    virtual bool InChecksumRange(int /*index*/) const { return false; }
    virtual bool RewriteChecksumBlock() { return true; }
    virtual void ComputeChecksum() {}
    // Recomputes every checksum of the image in memory without writing anything (for tools
    // that build images).
    virtual void UpdateChecksums() {}

    // Page operations. SetPageAddress refuses (false, nothing sent) a page beyond the image;
    // transferOk, when given, tells whether its transaction and waits succeeded.
    bool SetPageAddress(int page, bool* transferOk = nullptr);
    bool ReadPage(int page, bool setAddress);
    bool WritePage(int page, bool setAddress);

    // Pages the last Upload could not read, highest first; empty when it read them all.
    const std::vector<int>& FailedPages() const { return m_failedPages; }

    // Read-back (see the top of this file). Hold puts it off until the matching Release, which
    // then reads back what was written meanwhile and returns whether it all matched.
    void Hold();
    bool Release();
    // The pages that did not read back right since the check was last taken; emptied.
    WriteCheck TakeWriteCheck();
    const WriteCheck& PeekWriteCheck() const { return m_writeCheck; }
    // Every page of what the unit holds is known, and its words.
    bool UnitImageKnown() const;
    bool UnitPageKnown(int page) const {
        return page >= 0 && static_cast<size_t>(page) < m_unitPageKnown.size() &&
               m_unitPageKnown[static_cast<size_t>(page)];
    }
    std::vector<uint16_t> UnitImage() const { return m_unitWords; }
    void SetObserver(UnitMemoryObserver* observer) { m_pObserver = observer; }

    // First three characters of the serial number (words 8, 9), upper case; shorter when the
    // image holds a zero byte there.
    std::string GetAlphaCode() const;
    // The serial number (words 8..13) is text: every byte a printable character or zero. A
    // serial page that reads otherwise (a failing cell reads FFFF) was not read right.
    bool SerialNumberIsText() const;
    // Words 2..4 = month·256 + day, year, hour·256 + minute of the local time.
    bool StampProgrammingDate();
    // Both the TesselOptionD and the TesselOptionA flags are set.
    bool IsOptionPairSet() const;

    // Reading features.
    bool IsSet(const FlagField& flag) const;
    uint16_t Word(int index) const;

    const CLayoutRecord& Layout() const { return m_layout; }
    int GetEcuType() const { return m_nEcuType; }
    const std::string& GetDescription() const { return m_strDescription; }
    // Node that page commands go to: 0xC0 for the control unit, the module's node otherwise.
    uint8_t GetNode() const { return m_node; }
    // Index of the word the grid shows as current.
    int GetGridCursor() const { return m_nGridCursor; }
    void SetGridCursor(int index) { m_nGridCursor = index; }

protected:
    // One write operation: the outermost one of a nest reads back what it wrote when it ends
    // (unless a programming action holds the read-back).
    class WriteOperation {
    public:
        explicit WriteOperation(CBaseEEPROMClass& memory);
        ~WriteOperation();
        WriteOperation(const WriteOperation&) = delete;
        WriteOperation& operator=(const WriteOperation&) = delete;
        // Ends the operation: ok, and the read-back when this one does it.
        bool End(bool ok);

    private:
        CBaseEEPROMClass& m_memory;
        bool m_ended = false;
    };

    enum class ByteOrder { Standard, Reversed };
    // Where the six tones live: word and nibble of each tone, and the pages written.
    struct ToneLayout {
        std::array<uint8_t, 6> word;
        std::array<uint8_t, 6> nibble;
        std::vector<int> pages;
    };
    SirenTones ReadTones(const ToneLayout& layout) const;
    bool WriteTones(const ToneLayout& layout, const SirenTones& tones);
    // Horn/siren mode from the flag; modeOneIsSet gives the polarity of the class.
    int HornSirenFromFlag(bool modeOneIsSet) const;
    bool WriteHornSirenFlag(int mode, bool modeOneIsSet);
    bool SendSimple(const uint8_t* data, size_t length, uint8_t driverFlag);
    // WritePage without an operation of its own.
    bool SendPage(int page, bool setAddress);
    // Page-read at the unit's pointer (no address-set); false unless a whole page came.
    bool FetchPage(int page, std::array<uint16_t, 4>& words);
    // What the unit holds of a page: known words, or unknown.
    void NoteUnitPage(int page, const uint16_t* words);
    // Reads back the pages written since the last settling (or takes the acknowledged ones as
    // the unit's without read-back); true when every page matched.
    bool SettleWrites();
    bool ReadBack();
    bool SendStatusPoll();
    bool CommitWithWait(uint32_t ticks);
    // Stores value at index when it lies in the image; false otherwise.
    bool Store(int index, uint16_t value);
    int LastPage() const { return (m_nSize - 1) / 4; }

    CLayoutRecord m_layout;
    std::string m_strDescription;
    std::unique_ptr<uint16_t[]> m_pImage;
    MemoryServices m_services;
    int m_nSize;
    int m_nGridCursor = 0;
    int m_nEcuType;
    std::vector<int> m_failedPages;
    // Pages written and not yet settled: the words sent last and whether the unit acknowledged.
    struct WrittenPage {
        std::array<uint16_t, 4> words{};
        bool acknowledged = false;
    };
    std::map<int, WrittenPage> m_written;
    WriteCheck m_writeCheck;
    std::vector<uint16_t> m_unitWords;
    std::vector<bool> m_unitPageKnown;
    UnitMemoryObserver* m_pObserver = nullptr;
    int m_nOperations = 0;
    int m_nHolds = 0;
    uint8_t m_node = NODE_CONTROL_UNIT;
    ByteOrder m_byteOrder = ByteOrder::Standard;
    bool m_bModule = false;
};

// ECU types 2, 5, 6, 17, 18, 19, 21 to 25; base of the Tessel and Kestav families.
class CStandardEEPROMClass : public CBaseEEPROMClass {
public:
    CStandardEEPROMClass(const MemoryServices& services, int ecuType, int wordCount = 128);

    uint16_t GetValetCode() override;
    bool SetValetCode(uint16_t code) override;
    void InitLayout() override;
    bool SetWord(int index, uint16_t value) override;
    int GetHornSirenMode() override;
    bool SetHornSirenMode(int mode) override;
    SirenTones GetSirenTones() override;
    bool SetSirenTones(const SirenTones& tones) override;
    bool InChecksumRange(int index) const override;
    bool RewriteChecksumBlock() override;
    void ComputeChecksum() override;
    void UpdateChecksums() override { ComputeChecksum(); }

protected:
    virtual ToneLayout Tones() const;
    // The horn/siren flag's polarity: true when mode 1 is the flag set.
    virtual bool HornSirenModeIsFlagSet() const { return false; }
    uint16_t TwoWordValetCode() const;
    bool SetTwoWordValetCode(uint16_t code);
};

// ECU types 3, 4, 7, 8, 9, 20.
class CTesselEEPROMClass : public CStandardEEPROMClass {
public:
    static constexpr const char* kHornSirenNotApplicable = "Horn/Siren mode not applicable";

    CTesselEEPROMClass(const MemoryServices& services, int ecuType, int wordCount = 128);

    uint16_t GetValetCode() override;
    bool SetValetCode(uint16_t code) override;
    int GetHornSirenMode() override;
    bool SetHornSirenMode(int mode) override;

protected:
    ToneLayout Tones() const override;
    bool HornSirenModeIsFlagSet() const override { return true; }
    bool HornSirenModeApplies() const;
};

// ECU type 118.
class CKestavEEPROMClass : public CStandardEEPROMClass {
public:
    CKestavEEPROMClass(const MemoryServices& services, int ecuType = 118, int wordCount = 128);

    uint8_t GetSirenOptions() override;
    bool SetSirenOptions(uint8_t options) override;

protected:
    bool HornSirenModeIsFlagSet() const override { return true; }
};

// ECU type 1: two checksum blocks of its own and the reversed page byte order.
class CVarroTREEPROMClass : public CBaseEEPROMClass {
public:
    static constexpr const char* kClassName = "CVarroTREEPROMClass";
    static constexpr uint32_t kCommitTicks = 300;

    CVarroTREEPROMClass(const MemoryServices& services, int ecuType = 1, int wordCount = 128);

    uint16_t GetValetCode() override;
    bool SetValetCode(uint16_t code) override;
    void InitLayout() override;
    bool Commit() override;
    bool SetWord(int index, uint16_t value) override;
    int GetHornSirenMode() override;
    bool SetHornSirenMode(int mode) override;
    SirenTones GetSirenTones() override;
    bool SetSirenTones(const SirenTones& tones) override;
    void DescribeSubtype() override;
    void UpdateChecksums() override;

    void ComputeChecksumA();
    void ComputeChecksumB();
    // Writes (or reads) every image word in order as a 2-byte little-endian word.
    bool Serialize(CArchive& archive);

private:
    static ToneLayout Tones();
};

// The image of an add-on module (remote start 0xB1, voice 0x91, window modules 0xA1). No
// layout; page commands go to the module's node; the unit is polled between pages.
class CModuleEEPROMClass : public CBaseEEPROMClass {
public:
    CModuleEEPROMClass(const MemoryServices& services, int wordCount);

    uint16_t GetValetCode() override { return 0; }
    bool SetValetCode(uint16_t) override { return true; }
    void InitLayout() override {}
    bool Commit() override { return true; }
    int GetHornSirenMode() override { return 0; }
    bool SetHornSirenMode(int) override { return true; }
    SirenTones GetSirenTones() override { return {}; }
    bool SetSirenTones(const SirenTones&) override { return true; }
    uint8_t GetSirenOptions() override { return 0; }
    bool SetSirenOptions(uint8_t) override { return true; }
    bool SetVariant(bool) override { return true; }

    void SetNode(uint8_t node) { m_node = node; }
};

// The memory class for an ECU type (128 words), or null when the type has none.
std::unique_ptr<CBaseEEPROMClass> CreateEEPROMClass(int ecuType, const MemoryServices& services);

}  // namespace orvel

#pragma once
// What the memory model needs from the outside world: the unit link (one request/reply
// command at a time, and waits on the driver's tick counter), the clock for its pauses, the
// message boxes, the progress seam and the local time for the programming date.

#include <cstdint>

#include "Clock.h"
#include "LinkPacket.h"
#include "MessageBox.h"
#include "Progress.h"

namespace orvel {

class CSerialDataDoc;

// The command path to the unit. Status words as the link document's SendCommand.
class UnitLink {
public:
    virtual ~UnitLink() = default;
    virtual uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) = 0;
    // Waits until the driver's tick counter moved on by count; false when a driver call failed.
    virtual bool WaitTicks(uint32_t count) = 0;
    // Commands reach a unit that answers them (false offline, where every command "succeeds"
    // at once with an empty reply): only then can what was written be read back.
    virtual bool ReachesUnit() const { return true; }
};

// The running program's link: the link document.
class SerialDataDocLink final : public UnitLink {
public:
    explicit SerialDataDocLink(CSerialDataDoc& doc) : m_doc(doc) {}
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override;
    bool WaitTicks(uint32_t count) override;
    bool ReachesUnit() const override;

private:
    CSerialDataDoc& m_doc;
};

// A link without a unit, as the link document behaves offline: every command succeeds at once
// and the reply stays an empty receive buffer; waits return at once. For tools that build or
// inspect images without a unit.
class OfflineUnitLink final : public UnitLink {
public:
    uint32_t SendCommand(CLinkPacket&, CLinkPacket&, uint32_t) override { return LINK_OK; }
    bool WaitTicks(uint32_t) override { return true; }
    bool ReachesUnit() const override { return false; }
};

struct LocalDateTime {
    int year = 0;    // four digits
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
};

class LocalTimeSource {
public:
    virtual ~LocalTimeSource() = default;
    virtual LocalDateTime Now() = 0;
};

// The machine's local time.
class SystemLocalTime final : public LocalTimeSource {
public:
    LocalDateTime Now() override;
};

// A fixed time, for tests.
class FixedLocalTime final : public LocalTimeSource {
public:
    explicit FixedLocalTime(LocalDateTime time) : m_time(time) {}
    LocalDateTime Now() override { return m_time; }
    void Set(LocalDateTime time) { m_time = time; }

private:
    LocalDateTime m_time;
};

// Everything a memory object or the EEPROM document talks to. Null members fall back to the
// process-wide defaults (system clock, Messages(), Progress(), system local time); the link
// falls back to an OfflineUnitLink. verifyWrites: every page written is read back and compared
// with what was sent (where the link reaches a unit).
struct MemoryServices {
    UnitLink* link = nullptr;
    Clock* clock = nullptr;
    MessageBoxSeam* messages = nullptr;
    ProgressSeam* progress = nullptr;
    LocalTimeSource* localTime = nullptr;
    bool verifyWrites = true;

    UnitLink& Link() const;
    Clock& GetClock() const;
    MessageBoxSeam& GetMessages() const;
    ProgressSeam& GetProgress() const;
    LocalTimeSource& GetLocalTime() const;
};

}  // namespace orvel

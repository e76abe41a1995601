/*
 * Passes link calls through to the link document and supplies the defaults that a MemoryServices
 * falls back on. The getters test their pointer anew at each call, so a member may be set or
 * cleared between calls. The objects pointed to are borrowed and must outlive their use.
 */
#include "UnitLink.h"

#include <ctime>

#include "SerialDataDoc.h"

namespace orvel {

uint32_t SerialDataDocLink::SendCommand(CLinkPacket& request, CLinkPacket& reply,
                                        uint32_t timeoutMs) {
    return m_doc.SendCommand(request, reply, timeoutMs);
}

bool SerialDataDocLink::WaitTicks(uint32_t count) {
    // Offline there is no driver to wait on: the wait is over at once, like every command.
    if (m_doc.IsOffline())
        return true;
    return m_doc.WaitTicks(count);
}

bool SerialDataDocLink::ReachesUnit() const {
    return !m_doc.IsOffline();
}

LocalDateTime SystemLocalTime::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    LocalDateTime time;
    // std::tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and
    // leaves as 2024 and 3.
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    return time;
}

UnitLink& MemoryServices::Link() const {
    // One instance serves all MemoryServices objects; it holds no state they could share.
    static OfflineUnitLink offline;
    return link != nullptr ? *link : offline;
}

Clock& MemoryServices::GetClock() const {
    return clock != nullptr ? *clock : SystemClockInstance();
}

MessageBoxSeam& MemoryServices::GetMessages() const {
    return messages != nullptr ? *messages : Messages();
}

ProgressSeam& MemoryServices::GetProgress() const {
    return progress != nullptr ? *progress : Progress();
}

LocalTimeSource& MemoryServices::GetLocalTime() const {
    static SystemLocalTime system;
    return localTime != nullptr ? *localTime : system;
}

}  // namespace orvel

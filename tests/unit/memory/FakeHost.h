/*
 * Answers the document's questions from public fields that a test sets beforehand, and keeps what
 * the document hands back in the same fields for checking. System lookups go to the real system
 * table, and a code missing there makes the host ask the unit over the link.
 */
#pragma once
// The application as the EEPROM document sees it, for tests.

#include <string>
#include <vector>

#include "EEPROMDoc.h"
#include "SystemTable.h"

namespace orvel::testing {

class FakeHost final : public EEPROMDocHost {
public:
    // The link is kept by reference and must outlive the host.
    explicit FakeHost(UnitLink& link) : m_link(link) {}

    bool IsOfflineMode() const override { return offline; }
    std::string GetCurrentAlphaCode() const override { return code; }
    void SetCurrentAlphaCode(const std::string& value) override { code = value; }
    // Returns true just for a type found in the table. Otherwise the unit's answer is still stored
    // in ecuType, or 0 if none came, but the result is false.
    bool GetSystemType(int& ecuType) override {
        if (const CSystemEntry* entry = SystemTable().Lookup(code)) {
            ecuType = entry->ecuType;
            return true;
        }
        ++unitQueries;
        const uint8_t query[] = {OP_QUERY, 0x13};
        CLinkPacket request(NODE_CONTROL_UNIT, NODE_PROGRAM, query, 2, 1);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        // The type is read as a signed byte, so 0xFE becomes -2.
        ecuType = m_link.SendCommand(request, reply, 500) == LINK_OK
                      ? static_cast<int8_t>(reply.Data(2))
                      : 0;
        return false;
    }
    bool HasStarterModule() const override { return starter; }
    bool HasVoiceModule() const override { return voice; }
    bool HasWindowModule() const override { return windows; }
    int& WindowChannelCount() override { return windowChannels; }
    // For an unknown code, variant keeps the value the caller gave it.
    bool LookupSystem(const std::string& code, bool& variant) const override {
        const CSystemEntry* entry = SystemTable().Lookup(code);
        if (entry != nullptr)
            variant = entry->variant != 0;
        return entry != nullptr;
    }
    CBackupStore* GetBackupStore() override { return backups; }
    void BackupNotWritten(const std::string& reason) override { backupProblems.push_back(reason); }

    bool offline = false;
    std::string code;
    bool starter = false;
    bool voice = false;
    bool windows = false;
    int windowChannels = 0;
    int unitQueries = 0;
    CBackupStore* backups = nullptr;
    std::vector<std::string> backupProblems;

private:
    UnitLink& m_link;
};

}  // namespace orvel::testing

#pragma once
// The simulated control unit (node 0xC0): identity (ECU type, serial number, version bytes),
// its 128-word EEPROM with the page protocol, status replies in its family's layout, status
// broadcasts, output commands, remote learning, alarm history, proximity levels and the
// light-sensor threshold commands.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EEPROMClass.h"
#include "Frame.h"
#include "PageMemory.h"
#include "UnitFamily.h"
#include "Vehicle.h"

namespace orvel::sim {

using ReplyData = std::vector<uint8_t>;  // data bytes of a reply, starting with 0x3F

class ControlUnit {
public:
    static constexpr size_t kWordCount = 128;
    static constexpr size_t kRemoteSlots = 4;
    static constexpr uint64_t kPressUs = 1000000;          // a remote button held this long
    static constexpr uint64_t kLearnTimeoutUs = 30000000;  // learning mode without a press
    static constexpr uint64_t kLearnedShownUs = 3000000;   // "learned" stays in the reply

    // Unknown ECU types have no family: such a unit answers only the type query and the
    // page protocol (standard byte order).
    ControlUnit(int ecuType, Vehicle& vehicle);
    ~ControlUnit();

    int EcuType() const { return m_type; }
    const FamilyTraits* Traits() const { return m_traits; }
    PageMemory& Memory() { return m_memory; }
    const PageMemory& Memory() const { return m_memory; }
    void SetVersion(uint8_t major, uint8_t minor) { m_version = {major, minor}; }
    std::array<uint8_t, 2> Version() const { return m_version; }

    // Serial number in words 8..13 (12 characters, the earlier one in the high byte).
    std::string SerialNumber() const;
    void SetSerialNumber(const std::string& serial);

    // A request addressed to the control unit; nullopt when the unit does not answer it.
    std::optional<ReplyData> Handle(const ReceivedFrame& request, uint64_t nowUs);
    // Data bytes of the status broadcast to 0xF1: 3F 10 s2 s3.
    ReplyData Broadcast(uint64_t nowUs) const;
    ReplyData StatusReply(uint64_t nowUs) const;

    // Remote transmitters.
    enum class Learning { Idle, WaitingFirstPress, WaitingSecondPress, Learned };
    Learning LearningState() const { return m_learning; }
    void EnterLearning(uint64_t nowUs);
    // A press of a remote that is not learned yet; only learning mode takes it.
    // Returns false when the unit is not learning.
    bool PressNewRemote(uint8_t kind, bool dealer, uint64_t nowUs);
    // A press of the learned remote in slot 0..3, with a button code (0..15) or without one
    // (buttonCode < 0: the press is only shown). The code runs the first channel assigned to
    // it on the slot's bank; *channel (when given) is that channel, or -1 for none. Returns
    // false when that slot holds no remote.
    bool PressRemote(size_t slot, int buttonCode, bool batteryLow, uint64_t nowUs,
                     int* channel = nullptr);
    int RemoteCount() const;

    // An alarm: the event code (1..15) is recorded first in the history and the unit sounds
    // the alarm (state 6, siren on).
    void TriggerAlarm(uint8_t eventCode, uint64_t nowUs);
    std::array<uint8_t, 8> AlarmHistory() const;

    // Time-driven changes of the unit itself (learning mode ending).
    void Advance(uint64_t nowUs);

    // The last output command {3B code} the unit was sent, and how many it has taken.
    uint8_t LastOutputCommand() const { return m_lastOutputCommand; }
    uint64_t OutputCommands() const { return m_outputCommands; }

private:
    std::optional<ReplyData> Command(uint8_t item, const ReceivedFrame& request, uint64_t nowUs);
    bool RunOutputCommand(uint8_t code, uint64_t nowUs);
    void AdjustProximity(uint8_t item);
    void SetLightLevel(uint8_t item);
    void StoreLearnedValue(uint64_t nowUs);
    void StoreRemote(uint8_t kind);
    // Keeps the unit's own checksums right after it changed a word itself.
    void RefreshChecksums();
    // A word index of the layout, or -1 when the type's layout has none.
    int LayoutWord(WordIndex CLayoutRecord::*field) const;
    void ApplyFieldZones(std::array<uint8_t, kStatusReplyData>& data) const;

    int m_type;
    Vehicle& m_vehicle;
    // The program's memory class of this ECU type (null for a type without one): where the
    // unit's own words lie, and how its checksums are computed.
    OfflineUnitLink m_offline;
    std::unique_ptr<CBaseEEPROMClass> m_layout;
    const FamilyTraits* m_traits;
    PageMemory m_memory;
    std::array<uint8_t, 2> m_version{4, 1};

    Learning m_learning = Learning::Idle;
    uint64_t m_learningUntil = 0;
    uint8_t m_learnKind = 0;
    bool m_learnedDealer = false;
    size_t m_learnedSlot = 0;
    uint16_t m_nextRemoteId = 0x5A31;
    uint8_t m_lastOutputCommand = 0;
    uint64_t m_outputCommands = 0;
};

}  // namespace orvel::sim

#pragma once
// CRemoteLearning: what the "Remote Programming" dialog does, without a display. It counts and
// erases the remotes the control unit knows, teaches it a new remote of one of three kinds, and
// opens the button-assignment dialog of a remote whose button is pressed. Everything it learns
// about the remotes comes from the control unit's status reply, polled every 200 ms on the
// dialog's timer; where the remote bits lie in that reply comes from the memory layout
// (RemoteConfig1..4).
//
//   waiting for a press ──New──▶ learning, first press ──▶ learning, second press
//        ▲     │                        │ dealer remote            │ learned
//        │     └─ press ─▶ assignment   ▼                          ▼
//        └──────────────────────── (re-read the image) ◀── assignment dialog
//
// Offline it is a demonstration: the "Btn-1" buttons stand in for a remote's presses, and
// nothing is written to the image or sent to a unit except the status queries the offline
// link swallows.
//
// The host (the dialog window) owns the timer, shows the fields and runs the modal assignment
// dialogs; the poll stops the timer before it opens one. Lifetime: as long as the dialog.

#include <array>
#include <cstdint>
#include <string>

#include "LinkPacket.h"
#include "RemoteKinds.h"

namespace orvel {

class CBaseEEPROMClass;
class Clock;
class MessageBoxSeam;
class UnitLink;

// What only the dialog window can do.
class RemoteLearningHost {
public:
    virtual ~RemoteLearningHost() = default;
    // The poll timer (period kPollPeriodMs) runs from now on / is stopped.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    // Shows the instruction, the count and the slots now (a long step may follow).
    virtual void ShowFields() = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // Shows an assignment dialog (or the dealer-remote dialog) modally for the bank.
    virtual void RunAssignmentDialog(RemoteDialog dialog, int bank, bool openedAfterLearning) = 0;
};

struct RemoteLearningSetup {
    CBaseEEPROMClass* eeprom = nullptr;  // the control unit's memory: layout and image
    UnitLink* link = nullptr;
    Clock* clock = nullptr;              // null: the system clock
    MessageBoxSeam* messages = nullptr;  // null: the process-wide seam
    int systemType = 0;
    std::string alphaCode;
    bool offline = false;
};

// Sets or clears the dealer-remote flag (bit 11 of word 55) in the image and the unit: writes
// that one word and commits. True when the unit took both.
bool WriteDealerRemoteFlag(CBaseEEPROMClass* eeprom, bool on);

class CRemoteLearning {
public:
    static constexpr uint32_t kPollPeriodMs = 200;
    static constexpr uint32_t kReplyTimeoutMs = 500;
    static constexpr uint32_t kSettleMs = 300;
    static constexpr int kSlotCount = 3;
    static constexpr int kDealerWord = 55;
    static constexpr uint16_t kDealerFlag = 0x0800;
    static constexpr int kRemoteRecordsFirst = 80;
    static constexpr int kRemoteRecordsWords = 32;

    static constexpr const char* kOfflineInstruction =
        "Press Btn-1 for the type of remote to be demonstrated as an existing remote.\n"
        "Press New to demonstrate how to program a new remote";
    static constexpr const char* kOnlineInstruction =
        "Press Arm/Lock on remote to change existing remote.Press New in Program New Remote to "
        "program a new remote.";
    static constexpr const char* kOfflineFirstPress = "Press Btn-1 for remote to be programmed.";
    static constexpr const char* kOnlineFirstPress = "Press any button on new remote.";
    static constexpr const char* kOfflineSecondPress = "Press Btn-1 again.";
    static constexpr const char* kOnlineSecondPress = "Press button on remote again.";
    static constexpr const char* kPleaseWait = "Please wait...";
    static constexpr const char* kEraseQuestion = "Are you sure you want to clear all remotes?";
    static constexpr const char* kNotProgrammed =
        "The control unit was not programmed.\nCheck the cable and try again.";
    static constexpr const char* kLearningRefused =
        "The control unit did not start learning a remote.\nCheck the cable and try again.";
    static constexpr const char* kNotReread =
        "The remote was learned, but the control unit's memory could not be read back.\n"
        "Press a button on the remote to assign its buttons.";

    enum class Poll { None, ExistingRemote, Learning };

    struct Slot {
        bool visible = true;
        int picture = 0;
        bool demoButtonEnabled = true;
    };

    CRemoteLearning(const RemoteLearningSetup& setup, RemoteLearningHost& host);

    // Dialog events.
    void Open();
    void OnTimer();
    void OnNew(int slot);         // slot 0..2
    void OnDemoButton(int slot);  // "Btn-1" of slot 0..2 (offline)
    void OnEraseAll();

    // What the dialog shows.
    int Count() const { return m_nCount; }
    const std::string& Instruction() const { return m_strInstruction; }
    const Slot& SlotAt(int slot) const { return m_slots[static_cast<size_t>(slot)]; }
    bool DemoButtonsShown() const { return m_setup.offline; }

    // State, for the window and for tests.
    Poll ActivePoll() const { return m_poll; }
    bool InFirstPhase() const { return m_bFirstPhase; }
    int NewKind() const { return m_nNewKind; }
    int DemoKind() const { return m_nDemoKind; }

    // The assignment dialog for a remote of this kind that a learned remote's press reports;
    // None for a kind without one.
    RemoteDialog DialogForPressedKind(int kind) const;
    // The assignment dialog after learning a remote of new-remote kind.
    RemoteDialog DialogForNewKind(int kind) const;

    // Status reply bits (the frame bytes and masks of RemoteConfig1..4).
    static bool IsValidStatusReply(const CLinkPacket& reply);

private:
    MessageBoxSeam& Boxes() const;
    Clock& GetClock() const;
    bool IsNmq() const { return m_setup.alphaCode == "NMQ"; }
    bool DealerFlagSet() const;
    // Status query; the reply's frame, or zeros when nothing came back.
    CLinkPacket QueryStatus(bool& valid);
    int FieldOf(const CLinkPacket& reply, int config) const;  // (byte AND mask) of RemoteConfigN
    int ByteOf(const CLinkPacket& reply, int config) const;   // the whole byte of RemoteConfigN
    int MaskOf(int config) const;

    void SetInstruction(const char* text);
    void Start(Poll poll);
    void Stop();
    void ExistingRemotePoll();
    void LearningPoll();
    void StartLearning();
    void FinishLearning(const CLinkPacket& reply);
    void FinishDealerRemote(const CLinkPacket& reply);
    // Reads the image again after the unit stored a remote; false (and the user told) when
    // the read failed. Offline nothing is read.
    bool RereadImage();
    void Restart();
    int CountRemotes() const;

    RemoteLearningSetup m_setup;
    RemoteLearningHost& m_host;
    std::array<Slot, kSlotCount> m_slots{};
    std::string m_strInstruction;
    int m_nCount = 0;
    int m_nDemoFirstPress = 0;
    int m_nDemoSecondPress = 0;
    int m_nDemoKind = -1;
    int m_nNewKind = 0;
    bool m_bFirstPhase = false;
    Poll m_poll = Poll::None;
    bool m_bInTimer = false;
};

}  // namespace orvel

/*
 * Runs the dialog that waits for a press on a learned remote or teaches the unit a new one. Each
 * timer tick polls the unit's status, and m_poll decides whether the reply is read as a press or
 * as learning progress. OnNew leads through StartLearning and LearningPoll to one of the two
 * finish methods, and Restart then returns to waiting for presses. Offline, the demo buttons take
 * the place of the unit's replies through the m_nDemo members.
 */
#include "RemoteLearning.h"

#include <vector>

#include "Clock.h"
#include "EEPROMClass.h"
#include "MessageBox.h"
#include "UnitLink.h"

namespace orvel {
namespace {

constexpr uint8_t kItemStatus = 0x10;
// The same number as kItemStatus; the operation byte, OP_SET or OP_QUERY, keeps the two requests
// apart.
constexpr uint8_t kItemLearnRemote = 0x10;
// Keeps the low four bits of RemoteConfig2's byte, which DialogForPressedKind compares with 0, 2
// and 4.
constexpr int kRemoteKindMask = 0x0F;

// Pictures of the slots.
constexpr int kThreeButtonPicture = 388;
constexpr int kFourButtonPicture = 142;
constexpr int kPaceraPicture = 174;
constexpr int kFiveButtonPicture = 396;
constexpr int kLaterFiveButtonPicture = 170;

// RemoteConfigN (1..4) of the layout, when the type defines it.
const StatusBitsField* ConfigField(const CBaseEEPROMClass* eeprom, int config) {
    // config must be 1 to 4, as it indexes the array below directly. Null means that this layout
    // has no such field, and ByteOf, MaskOf and FieldOf then all give 0.
    if (eeprom == nullptr)
        return nullptr;
    const CLayoutRecord& layout = eeprom->Layout();
    const StatusBitsField* fields[] = {&layout.RemoteConfig1, &layout.RemoteConfig2,
                                       &layout.RemoteConfig3, &layout.RemoteConfig4};
    const StatusBitsField* field = fields[config - 1];
    // The frame byte is checked here so that ByteOf can index the reply without a test of its own.
    return (field->defined && field->frameByte < CLinkPacket::kFrameBufferSize) ? field : nullptr;
}

// The kind each slot's "New" button teaches.
constexpr std::array<int, CRemoteLearning::kSlotCount> kNewKinds = {2, 4, 0};

}  // namespace

CRemoteLearning::CRemoteLearning(const RemoteLearningSetup& setup, RemoteLearningHost& host)
    : m_setup(setup), m_host(host) {}

MessageBoxSeam& CRemoteLearning::Boxes() const {
    return m_setup.messages ? *m_setup.messages : Messages();
}

Clock& CRemoteLearning::GetClock() const {
    return m_setup.clock ? *m_setup.clock : SystemClockInstance();
}

// --- Status reply -------------------------------------------------------------------------

bool CRemoteLearning::IsValidStatusReply(const CLinkPacket& reply) {
    // The request names the control unit first and the program second; a genuine answer carries
    // the two nodes the other way round.
    const uint8_t* frame = reply.GetFrame();
    return frame[1] == NODE_PROGRAM && frame[2] == NODE_CONTROL_UNIT && frame[3] == OP_REPLY;
}

// The reply is returned even when valid is false, so a caller must look at valid before it trusts
// any field.
CLinkPacket CRemoteLearning::QueryStatus(bool& valid) {
    const uint8_t data[] = {OP_QUERY, kItemStatus};
    CLinkPacket request(NODE_CONTROL_UNIT, NODE_PROGRAM, data, sizeof data, 1);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    // Having no link counts as a timeout, which lets the demonstration run through the same polls
    // without a unit.
    const uint32_t status =
        m_setup.link ? m_setup.link->SendCommand(request, reply, kReplyTimeoutMs) : LINK_TIMEOUT;
    valid = status == LINK_OK && IsValidStatusReply(reply);
    return reply;
}

int CRemoteLearning::ByteOf(const CLinkPacket& reply, int config) const {
    const StatusBitsField* field = ConfigField(m_setup.eeprom, config);
    return field ? reply.GetFrame()[field->frameByte] : 0;
}

int CRemoteLearning::MaskOf(int config) const {
    const StatusBitsField* field = ConfigField(m_setup.eeprom, config);
    return field ? field->mask : 0;
}

// The bits are masked but not shifted down: byte 0x1D with mask 0x0C gives 0x0C, not 3. Compare
// the result with zero or with the mask unless the field starts at bit 0.
int CRemoteLearning::FieldOf(const CLinkPacket& reply, int config) const {
    return ByteOf(reply, config) & MaskOf(config);
}

// --- Image ---------------------------------------------------------------------------------

bool CRemoteLearning::DealerFlagSet() const {
    // With no image, or one too short to hold the word, the flag counts as clear and the ordinary
    // Pacera dialog is chosen.
    return m_setup.eeprom && m_setup.eeprom->GetWordCount() > kDealerWord &&
           (m_setup.eeprom->Word(kDealerWord) & kDealerFlag) != 0;
}

bool WriteDealerRemoteFlag(CBaseEEPROMClass* eeprom, bool on) {
    uint16_t* word = eeprom ? eeprom->GetWordPtr(CRemoteLearning::kDealerWord, false) : nullptr;
    if (word == nullptr)
        return false;
    const uint16_t flag = CRemoteLearning::kDealerFlag;
    const uint16_t value =
        on ? static_cast<uint16_t>(*word | flag) : static_cast<uint16_t>(*word & ~flag);
    // Only the flag differs from the word in the image; the other bits are written back unchanged.
    // The new value is built in a local, so the image is not edited directly here.
    const bool written = eeprom->WriteRange(CRemoteLearning::kDealerWord, &value, 1);
    const bool committed = eeprom->Commit();
    return written && committed;
}

int CRemoteLearning::CountRemotes() const {
    if (m_setup.offline || m_setup.eeprom == nullptr)
        return 0;
    const CLayoutRecord& layout = m_setup.eeprom->Layout();
    int count = 0;
    for (const WordIndex* remote :
         {&layout.RemoteWord1, &layout.RemoteWord2, &layout.RemoteWord3, &layout.RemoteWord4}) {
        // A layout may define fewer than four remotes or place one beyond this unit's memory; such
        // a slot is not counted.
        if (!remote->defined || remote->word >= m_setup.eeprom->GetWordCount())
            continue;
        const uint16_t first = m_setup.eeprom->Word(remote->word);
        // A record whose first word is 0 or 0xFFFF counts as empty. OnEraseAll leaves zeros there.
        if (first != 0 && first != 0xFFFF)
            ++count;
    }
    return count;
}

// Returns true when there is nothing to reread, so the demonstration goes on to the assignment
// dialog. On failure the user has been told already, and callers need no message of their own.
bool CRemoteLearning::RereadImage() {
    if (m_setup.offline || m_setup.eeprom == nullptr)
        return true;
    if (m_setup.eeprom->Upload())
        return true;
    Boxes().Show(kNotReread, MbIcon::Exclamation);
    return false;
}

// --- Dialog choice -------------------------------------------------------------------------

RemoteDialog CRemoteLearning::DialogForPressedKind(int kind) const {
    switch (kind) {
        case 0:
            return RemoteDialog::FiveButton;
        case 2:
            // Pressed Pacera remotes are expected as kind 2, the same as 3-button ones, so the
            // system type has to tell them apart. "NMQ" is left out and keeps the 3-button dialog.
            if (IsPaceraSystem(m_setup.systemType) && !IsNmq())
                return DealerFlagSet() ? RemoteDialog::PaceraDealer : RemoteDialog::Pacera;
            return RemoteDialog::ThreeButton;
        case 4:
            return RemoteDialog::FourButton;
        default:
            return RemoteDialog::None;
    }
}

// Differs from DialogForPressedKind because the kind comes from the slot whose "New" button was
// used, not from the unit. The Pacera slot is slot 1, which teaches kind 4, so the Pacera test
// sits under 4 here and under 2 there.
RemoteDialog CRemoteLearning::DialogForNewKind(int kind) const {
    switch (kind) {
        case 0:
            return RemoteDialog::FiveButton;
        case 2:
            return RemoteDialog::ThreeButton;
        case 4:
            if (IsPaceraSystem(m_setup.systemType))
                return DealerFlagSet() ? RemoteDialog::PaceraDealer : RemoteDialog::Pacera;
            return RemoteDialog::FourButton;
        default:
            return RemoteDialog::None;
    }
}

// --- Timer ---------------------------------------------------------------------------------

void CRemoteLearning::Start(Poll poll) {
    m_poll = poll;
    m_host.StartTimer();
}

void CRemoteLearning::Stop() {
    m_poll = Poll::None;
    m_host.StopTimer();
}

void CRemoteLearning::SetInstruction(const char* text) {
    m_strInstruction = text;
    m_host.ShowFields();
}

void CRemoteLearning::OnTimer() {
    // A modal dialog opened from a tick runs its own event loop: no tick inside a tick.
    if (m_bInTimer)
        return;
    m_bInTimer = true;
    if (m_poll == Poll::ExistingRemote)
        ExistingRemotePoll();
    else if (m_poll == Poll::Learning)
        LearningPoll();
    m_bInTimer = false;
}

// --- Opening -------------------------------------------------------------------------------

void CRemoteLearning::Open() {
    m_strInstruction = m_setup.offline ? kOfflineInstruction : kOnlineInstruction;
    m_slots[0].picture = kThreeButtonPicture;
    // Tested before the Pacera types, so an "NMQ" system of type 7 or 8 shows slot 0 and not the
    // Pacera slot.
    if (IsNmq()) {
        m_slots[1].visible = false;
        m_slots[2].visible = false;
    } else if (IsPaceraSystem(m_setup.systemType)) {
        m_slots[0].visible = false;
        m_slots[2].visible = false;
        m_slots[1].picture = kPaceraPicture;
    } else {
        m_slots[1].picture = kFourButtonPicture;
        m_slots[2].picture = HasLaterRemotePictures(m_setup.systemType) ? kLaterFiveButtonPicture
                                                                        : kFiveButtonPicture;
    }
    // -1 means that no demo button is waiting to be answered.
    m_nDemoKind = -1;
    m_bFirstPhase = false;
    m_nCount = CountRemotes();
    m_host.ShowFields();
    Start(Poll::ExistingRemote);
}

// --- A learned remote's button ---------------------------------------------------------------

void CRemoteLearning::ExistingRemotePoll() {
    bool valid = false;
    const CLinkPacket reply = QueryStatus(valid);
    // RemoteConfig2 is zero while no button is pressed, so an idle tick ends here.
    if (FieldOf(reply, 2) == 0 && m_nDemoKind == -1)
        return;
    // A reply that is not the unit's status says nothing about a remote, and the notice of a
    // dealer remote just learned (both learned bits) is no press of a button.
    if (!m_setup.offline && (!valid || (MaskOf(4) != 0 && FieldOf(reply, 4) == MaskOf(4))))
        return;
    const int bank = FieldOf(reply, 1);
    // The kind is read from the low four bits of the byte, not through the field's mask, which
    // only tells that something was pressed.
    const int kind = m_setup.offline ? m_nDemoKind : (ByteOf(reply, 2) & kRemoteKindMask);
    // Polling stops while the assignment dialog is open and starts again after it, so a press made
    // meanwhile opens no second dialog.
    Stop();
    const RemoteDialog dialog = DialogForPressedKind(kind);
    // A kind without an assignment dialog, or a bank beyond the four remotes, is not a press
    // this dialog can answer: keep waiting for one.
    if (dialog != RemoteDialog::None && bank < 4)
        m_host.RunAssignmentDialog(dialog, bank, false);
    // Without this the same demo click would open the dialog again on the next tick.
    m_nDemoKind = -1;
    Start(Poll::ExistingRemote);
}

// --- Learning a new remote -----------------------------------------------------------------

void CRemoteLearning::OnNew(int slot) {
    if (slot < 0 || slot >= kSlotCount)
        return;
    // Demo clicks made before learning began must not count as its first or second press.
    m_nDemoFirstPress = 0;
    m_nDemoSecondPress = 0;
    m_nNewKind = kNewKinds[static_cast<size_t>(slot)];
    // Only the chosen slot's demo button stays enabled until Restart enables them all again.
    for (int other = 0; other < kSlotCount; ++other) {
        if (other != slot)
            m_slots[static_cast<size_t>(other)].demoButtonEnabled = false;
    }
    // The dealer flag is cleared before learning so that DialogForNewKind picks the ordinary
    // Pacera dialog afterwards. If the write fails, learning does not start.
    if (slot == 1 && IsPaceraSystem(m_setup.systemType) && !m_setup.offline &&
        !WriteDealerRemoteFlag(m_setup.eeprom, false)) {
        Boxes().Show(kNotProgrammed, MbIcon::Exclamation);
        Restart();
        return;
    }
    StartLearning();
}

void CRemoteLearning::StartLearning() {
    // Ends the wait for learned remotes first, since the presses that follow belong to the new
    // one.
    Stop();
    SetInstruction(m_setup.offline ? kOfflineFirstPress : kOnlineFirstPress);
    const uint8_t data[] = {OP_SET, kItemLearnRemote};
    CLinkPacket request(NODE_CONTROL_UNIT, NODE_PROGRAM, data, sizeof data, 1);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint32_t status =
        m_setup.link ? m_setup.link->SendCommand(request, reply, kReplyTimeoutMs) : LINK_TIMEOUT;
    // Offline the failed send is ignored and the demo buttons carry the learning forward.
    if (status != LINK_OK && !m_setup.offline) {
        Boxes().Show(kLearningRefused, MbIcon::Exclamation);
        Restart();
        return;
    }
    m_bFirstPhase = true;
    Start(Poll::Learning);
}

// Works in two phases, one per press of the new remote. The first phase returns after handling its
// reply, so the second press is judged on a later poll.
void CRemoteLearning::LearningPoll() {
    bool valid = false;
    const CLinkPacket reply = QueryStatus(valid);
    if (m_bFirstPhase) {
        // Keeps waiting until the unit answers or, in the demonstration, a demo button is clicked.
        if (!valid && m_nDemoFirstPress == 0)
            return;
        if (m_setup.offline) {
            SetInstruction(kOfflineSecondPress);
            m_bFirstPhase = false;
            return;
        }
        // RemoteConfig4's mask is also applied to RemoteConfig3's byte below; all its bits set
        // there mark a dealer remote.
        const int learnedMask = MaskOf(4);
        // The test for a zero mask matters: an undefined field gives 0 for both mask and value,
        // and 0 == 0 would pass as a first press on every reply.
        if (MaskOf(3) != 0 && FieldOf(reply, 3) == MaskOf(3)) {
            SetInstruction(kOnlineSecondPress);
            m_bFirstPhase = false;
        } else if (learnedMask != 0 && (ByteOf(reply, 3) & learnedMask) == learnedMask) {
            FinishDealerRemote(reply);
        } else if (FieldOf(reply, 4) != 0 && FieldOf(reply, 2) == 0) {
            // Both presses came between two polls: the remote is learned already. (With the
            // press bit as well it is a learned remote's button, not the new remote.)
            m_bFirstPhase = false;
            FinishLearning(reply);
        }
        return;
    }
    // The second phase ends when the unit reports the remote as learned or the second demo click
    // has been made.
    if (!((valid && FieldOf(reply, 4) != 0) || m_nDemoSecondPress == 1))
        return;
    FinishLearning(reply);
}

void CRemoteLearning::FinishLearning(const CLinkPacket& reply) {
    m_host.SetWaitCursor(true);
    SetInstruction(kPleaseWait);
    const int bank = FieldOf(reply, 1);
    // Waits before reading the image, so that the unit has time to store the new remote.
    GetClock().SleepMs(kSettleMs);
    const bool reread = RereadImage();
    Stop();
    m_host.SetWaitCursor(false);
    const RemoteDialog dialog = DialogForNewKind(m_nNewKind);
    // After a failed reread the image does not show the new remote, so no dialog opens on it. The
    // last argument says that the dialog follows learning, unlike the false passed for a press.
    if (reread && dialog != RemoteDialog::None && bank < 4)
        m_host.RunAssignmentDialog(dialog, bank, true);
    Restart();
}

void CRemoteLearning::FinishDealerRemote(const CLinkPacket& reply) {
    SetInstruction(kPleaseWait);
    // The dialog comes before the reread here, unlike in FinishLearning, so polling has to stop
    // before it opens.
    Stop();
    m_host.RunAssignmentDialog(RemoteDialog::PaceraDealer, FieldOf(reply, 1), true);
    m_bFirstPhase = false;
    // The unit stored the dealer remote with its first press: learning is over. Read the
    // image again so that the count shows it, and wait for presses as after any learning.
    m_host.SetWaitCursor(true);
    GetClock().SleepMs(kSettleMs);
    // The result is not needed: RereadImage reports a failure itself, and waiting for presses
    // resumes in either case.
    RereadImage();
    m_host.SetWaitCursor(false);
    Restart();
}

// The common way back from learning, whether it finished, was refused or could not start. It
// clears all demo state, so no click from the learning run is taken for a press.
void CRemoteLearning::Restart() {
    m_nDemoKind = -1;
    Start(Poll::ExistingRemote);
    for (Slot& slot : m_slots)
        slot.demoButtonEnabled = true;
    m_strInstruction = m_setup.offline ? kOfflineInstruction : kOnlineInstruction;
    m_nDemoFirstPress = 0;
    m_nDemoSecondPress = 0;
    // Callers that learned a remote reread the image first, so the count includes it.
    m_nCount = CountRemotes();
    m_host.ShowFields();
}

// --- Demonstration and erase ---------------------------------------------------------------

void CRemoteLearning::OnDemoButton(int slot) {
    if (slot < 0 || slot >= kSlotCount)
        return;
    static constexpr std::array<int, kSlotCount> kDemoKinds = {2, 4, 0};
    // On Pacera types slot 1 must give kind 2, because DialogForPressedKind looks for Pacera
    // there; 4 would open the 4-button dialog.
    m_nDemoKind = (slot == 1 && IsPaceraSystem(m_setup.systemType))
                      ? 2
                      : kDemoKinds[static_cast<size_t>(slot)];
    // One click serves both polls: the kind answers the wait for a press, while these two flags
    // advance learning. After OnNew the first click ends phase one and the second ends phase two;
    // further clicks change neither flag.
    if (m_nDemoFirstPress == 0)
        m_nDemoFirstPress = 1;
    else if (m_nDemoSecondPress == 0)
        m_nDemoSecondPress = 1;
}

void CRemoteLearning::OnEraseAll() {
    if (Boxes().Show(kEraseQuestion, std::string(), MbButtons::YesNo, MbIcon::Question) !=
        MbAnswer::Yes) {
        return;
    }
    if (!m_setup.offline && m_setup.eeprom != nullptr) {
        uint16_t* image = m_setup.eeprom->GetWordPtr(0, false);
        // The copy has to be taken before the write, because it is what a failed erase puts back.
        const std::vector<uint16_t> before(image + kRemoteRecordsFirst,
                                           image + kRemoteRecordsFirst + kRemoteRecordsWords);
        const std::vector<uint16_t> zeros(kRemoteRecordsWords, 0);
        if (!m_setup.eeprom->WriteRange(kRemoteRecordsFirst, zeros.data(), kRemoteRecordsWords)) {
            // The image keeps what the unit was last known to hold.
            std::copy(before.begin(), before.end(), image + kRemoteRecordsFirst);
            Boxes().Show(kNotProgrammed, MbIcon::Exclamation);
            // Counts from the restored records, so the dialog again shows the remotes that were
            // there before.
            m_nCount = CountRemotes();
            m_host.ShowFields();
            return;
        }
    }
    // Reached after a successful erase and also offline, where nothing is written.
    m_nCount = 0;
    m_host.ShowFields();
}

}  // namespace orvel

/*
 * Plays one control unit: Handle answers queries that start with 0x3C and passes commands that
 * start with 0x3B to Command, which changes the unit's words, its learning state or the Vehicle it
 * shares with the simulator. The words live in m_memory; m_layout supplies the positions of many
 * of them and serves as a work area when RefreshChecksums recomputes the checksums. Remote
 * learning is a small state machine that EnterLearning starts, PressNewRemote moves on and Advance
 * ends. Time comes in as nowUs, and deadlines are checked in Advance alone, so it has to run
 * before a reply that should reflect an expired learning mode.
 */
#include "ControlUnit.h"

#include <algorithm>

namespace orvel::sim {
namespace {

// Alarm history when the layout does not say: word 74 holds events 2|1 (high byte) and 4|3,
// word 73 events 6|5 and 8|7.
constexpr int kAlarmHistoryWord = 74;
// Remote records: four records of 8 words from word 80.
constexpr int kRemoteFirstWord = 80, kRemoteRecordWords = 8;
// Button assignments: channel c on bank b is the nibble b of word 127 - c.
constexpr int kAssignmentLastWord = 127, kChannels = 13;

constexpr uint8_t Low(uint16_t w) {
    return static_cast<uint8_t>(w);
}
constexpr uint8_t High(uint16_t w) {
    return static_cast<uint8_t>(w >> 8);
}

}  // namespace

// m_traits must be declared before m_memory in the class, because members are built in declaration
// order and the page order is read from it here. For the same reason m_offline stands before
// m_layout: the layout object is created with a pointer to it, and reverse destruction keeps the
// link alive until the layout is gone.
ControlUnit::ControlUnit(int ecuType, Vehicle& vehicle)
    : m_type(ecuType),
      m_vehicle(vehicle),
      m_traits(TraitsFor(ecuType)),
      m_memory(kWordCount, m_traits ? m_traits->pageOrder : PageByteOrder::Standard) {
    MemoryServices services;
    services.link = &m_offline;
    m_layout = CreateEEPROMClass(ecuType, services);
}

ControlUnit::~ControlUnit() = default;

// The pointer to member lets one function serve every word index of the layout record. Callers
// that test for a negative result then treat a type without a layout and a layout without that
// word alike, and do nothing.
int ControlUnit::LayoutWord(WordIndex CLayoutRecord::*field) const {
    if (!m_layout)
        return -1;
    const WordIndex& index = m_layout->Layout().*field;
    return index.defined ? index.word : -1;
}

// Zero bytes are skipped wherever they stand, so the zero padding that SetSerialNumber writes
// after a short serial does not come back as characters.
std::string ControlUnit::SerialNumber() const {
    std::string serial;
    for (size_t w = 8; w <= 13; ++w) {
        const uint16_t word = m_memory.Word(w);
        for (uint8_t c : {High(word), Low(word)}) {
            if (c != 0)
                serial.push_back(static_cast<char>(c));
        }
    }
    return serial;
}

// Writes all six words each time, so a shorter serial leaves nothing of the previous one behind.
// "AB1" becomes 0x4142, 0x3100 and four zero words; characters after the twelfth are dropped.
void ControlUnit::SetSerialNumber(const std::string& serial) {
    for (size_t i = 0; i < 12; i += 2) {
        const uint8_t high = i < serial.size() ? static_cast<uint8_t>(serial[i]) : 0;
        const uint8_t low = i + 1 < serial.size() ? static_cast<uint8_t>(serial[i + 1]) : 0;
        m_memory.SetWord(8 + i / 2, static_cast<uint16_t>((high << 8) | low));
    }
}

// The first data byte selects query or command and the second the item; with fewer than two there
// is nothing to dispatch on. Replies start with 0x3F and repeat the item, so the asker can match
// them to its request. A query item without a case of its own still gets this bare two-byte
// answer.
std::optional<ReplyData> ControlUnit::Handle(const ReceivedFrame& request, uint64_t nowUs) {
    if (request.DataLength() < 2)
        return std::nullopt;
    const uint8_t op = request.Data(0);
    const uint8_t item = request.Data(1);
    if (op == 0x3C) {
        switch (item) {
            case 0x13:
                return ReplyData{0x3F, 0x13, static_cast<uint8_t>(m_type), m_version[0],
                                 m_version[1]};
            case 0x12: {
                ReplyData reply{0x3F, 0x12};
                // ReadPage takes no address: it works from the state of the page memory, where
                // command 0x40 sets the address beforehand.
                const PageMemory::Page page = m_memory.ReadPage();
                reply.insert(reply.end(), page.begin(), page.end());
                return reply;
            }
            case 0x10:
                return StatusReply(nowUs);
            case 0x11: {
                // Units with a built-in remote starter report their thermistor and battery
                // counts first; the first four events of the history follow.
                const std::array<uint8_t, 8> e = AlarmHistory();
                // Two events share a byte, the newer in the low nibble. The pairs are sent oldest
                // first, so packed(0) ends the reply: with 1 as the newest event and 2 before it,
                // the last byte is 0x21.
                auto packed = [&](int i) { return static_cast<uint8_t>((e[i + 1] << 4) | e[i]); };
                if (m_traits && m_traits->batteryReading) {
                    return ReplyData{
                        0x3F,      0x11,     m_vehicle.temperatureCount, m_vehicle.voltageCount,
                        packed(2), packed(0)};
                }
                return ReplyData{0x3F, 0x11, packed(6), packed(4), packed(2), packed(0)};
            }
            default:
                return ReplyData{0x3F, item};
        }
    }
    if (op == 0x3B)
        return Command(item, request, nowUs);
    return std::nullopt;  // replies and anything else are not for us to answer
}

// Each command is acknowledged with 3F and its item, also when it changed nothing, for example
// because it does not apply to this ECU type. The reply therefore tells that the command arrived,
// not that it had an effect.
std::optional<ReplyData> ControlUnit::Command(uint8_t item, const ReceivedFrame& request,
                                              uint64_t nowUs) {
    switch (item) {
        case 0x40:
            m_memory.SetAddress(request.Data(2));
            break;
        case 0x41:
            // Data returns 0 past the end of the frame, so without this test a short request would
            // put zeros into the page. It is acknowledged and the page stays as it was.
            if (request.DataLength() >= 10) {
                PageMemory::Page page;
                for (size_t i = 0; i < page.size(); ++i)
                    page[i] = request.Data(2 + i);
                m_memory.WritePage(page);
            }
            break;
        case 0x11:  // settings-commit: the unit works with what is stored
            break;
        case 0x10:
            EnterLearning(nowUs);
            break;
        case 0x1A:
            StoreLearnedValue(nowUs);
            break;
        // The proximity and light codes act on type 1. On other types they end here too: they do
        // not reach the default branch, so they neither count as output commands nor run an
        // output.
        case 0x15:
        case 0x16:
        case 0x17:
        case 0x18:
            if (m_type == 1)
                AdjustProximity(item);
            break;
        case 0x42:
        case 0x43:
        case 0x44:
            if (m_type == 1)
                SetLightLevel(item);
            break;
        default:
            // Recorded before the code is looked up, so a code that the family's table does not
            // hold is counted as well, and the result of RunOutputCommand is not passed on.
            m_lastOutputCommand = item;
            ++m_outputCommands;
            RunOutputCommand(item, nowUs);
            break;
    }
    return ReplyData{0x3F, item};
}

// Looks the code up in the family's command table and carries the action out on the vehicle. False
// means that the type has no family or the table has no such code; an engine command that the
// family does not support still returns true.
bool ControlUnit::RunOutputCommand(uint8_t code, uint64_t nowUs) {
    if (!m_traits)
        return false;
    const OutputCommand* command = FindCommand(*m_traits, code);
    if (!command)
        return false;
    Vehicle& v = m_vehicle;
    switch (command->action) {
        case CommandAction::Toggle:
            v.ToggleOutput(command->output, nowUs);
            break;
        case CommandAction::Pulse:
            v.PulseOutput(command->output, nowUs);
            break;
        case CommandAction::Flash:
            v.ToggleOutput(command->output, nowUs);
            break;
        case CommandAction::Arm:
            v.SetArmed(!v.Armed());
            break;
        case CommandAction::Engine:
            // Only these two families start the engine from the unit itself; Broadcast uses the
            // same pair to decide whether to report the running remote start.
            if (m_traits->family != Family::OstraB && m_traits->family != Family::OstraC)
                break;
            if (v.remoteStart) {
                v.StopEngine();
            } else {
                v.StartEngine(nowUs);
            }
            break;
        case CommandAction::Windows: {
            // One decision is taken for both windows before either changes. If just the left
            // output is on, both go off, and the next command switches both on, so they cannot
            // stay out of step.
            const bool on = !(v.Out(Output::WindowLeft) || v.Out(Output::WindowRight));
            v.SetOutput(Output::WindowLeft, on, nowUs);
            v.SetOutput(Output::WindowRight, on, nowUs);
            break;
        }
        case CommandAction::Unlock:
            // An unlock that arrives while the previous unlock output is still on also pulses
            // UnlockAll. The test has to come before the pulse below, which would otherwise switch
            // on the very output being tested.
            if (v.Out(Output::Unlock))
                v.PulseOutput(Output::UnlockAll, nowUs);
            v.PulseOutput(Output::Unlock, nowUs);
            break;
        case CommandAction::ClearAll:
            v.ClearOutputs();
            if (v.remoteStart)
                v.StopEngine();
            break;
    }
    return true;
}

// Builds the reply in layers: status bits first, then the tachometer byte and the field zones, and
// the remote fields last. The order matters because the remote fields overwrite part of their
// bytes and keep just the bits masked out for them.
ReplyData ControlUnit::StatusReply(uint64_t nowUs) const {
    std::array<uint8_t, kStatusReplyData> data{};
    data[0] = 0x3F;
    data[1] = 0x10;
    if (m_traits) {
        // Bits are ORed in, so the family's table and the type's own table can both contribute to
        // one byte, and a signal that is off leaves the byte alone.
        auto place = [&](const StatusBit& row) {
            if (m_vehicle.Value(row.signal, nowUs))
                data[row.data] |= uint8_t(1u << row.bit);
        };
        for (const StatusBit& row : m_traits->statusBits)
            place(row);
        for (const StatusBit& row : TypeStatusBits(m_type))
            place(row);
        // A negative index marks a family whose reply has no tachometer byte. The value is
        // assigned, not ORed, so it replaces whatever the tables put there.
        if (m_traits->tachometerData >= 0) {
            data[m_traits->tachometerData] = m_vehicle.Tachometer(nowUs);
        }
        if (m_type == 1)
            ApplyFieldZones(data);
    }

    // Remote fields: while the unit learns, or while a learned remote's button is held.
    const RemoteFieldBytes fields = RemoteFieldsFor(m_type);
    // The traits count bytes from the start of the frame, while data starts after the three header
    // bytes: frame byte 5 is data[2].
    uint8_t& bank = data[fields.bankFrameByte - 3];
    uint8_t& press = data[fields.pressFrameByte - 3];
    switch (m_learning) {
        case Learning::Idle:
            // A held button is shown in the idle state alone, so learning takes precedence over
            // it. Slot 2 with kind 3 gives a bank nibble of 2 and a press byte of 0x83; the high
            // nibble of bank and bit 4 of press stay as the status tables left them.
            if (m_vehicle.Transmitting(nowUs)) {
                bank = static_cast<uint8_t>((bank & 0xF0) | m_vehicle.pressBank);
                press = static_cast<uint8_t>((press & 0x10) | 0x80 | m_vehicle.pressKind);
            }
            break;
        case Learning::WaitingFirstPress:
            press = static_cast<uint8_t>(press & 0x10);
            break;
        case Learning::WaitingSecondPress:
            press = static_cast<uint8_t>((press & 0x10) | 0x20);
            break;
        case Learning::Learned:
            // The slot fits the low nibble because it is below kRemoteSlots. An ordinary remote of
            // kind 3 shows 0x43 in the press byte and a dealer one 0xC3, bit 4 aside.
            bank = static_cast<uint8_t>((bank & 0xF0) | m_learnedSlot);
            press = static_cast<uint8_t>((press & 0x10) | (m_learnedDealer ? 0xC0 : 0x40) |
                                         m_learnKind);
            break;
    }
    return ReplyData(data.begin(), data.end());
}

void ControlUnit::ApplyFieldZones(std::array<uint8_t, kStatusReplyData>& data) const {
    // The field sensor's zones: a zone triggers when the signal strength reaches 32 minus its
    // level, so a higher level is a more sensitive zone. Warning level in the high byte of the
    // proximity word, alarm level in the low byte.
    const uint8_t signal = m_vehicle.fieldSignal;
    if (signal == 0)
        return;
    const int proximityWord = LayoutWord(&CLayoutRecord::ProximityWord);
    if (proximityWord < 0)
        return;
    const uint16_t word = m_memory.Word(proximityWord);
    // std::min needs both arguments of one type, hence uint8_t{31}. With a warning level of 16 and
    // an alarm level of 12, a signal of 16 triggers the warning zone and the alarm zone follows at
    // 20.
    const int warning = std::min(High(word), uint8_t{31});
    const int alarm = std::min(Low(word), uint8_t{31});
    if (signal + alarm >= 32)
        data[7] |= 0x01;
    if (signal + warning >= 32)
        data[7] |= 0x04;
}

// Packs the vehicle's state into two bytes, independent of the family's status layout. State code
// 6 with threeWay 1 and the hood signal on gives s2 = 0x06 | 0x10 | 0x40 = 0x56.
ReplyData ControlUnit::Broadcast(uint64_t nowUs) const {
    const Vehicle& v = m_vehicle;
    uint8_t s2 = static_cast<uint8_t>(v.stateCode & 0x0F);
    s2 |= static_cast<uint8_t>((v.threeWay & 3) << 4);
    if (v.Value(Signal::Hood, nowUs))
        s2 |= 0x40;
    if (v.Value(Signal::BrakeIn, nowUs))
        s2 |= 0x80;
    uint8_t s3 = 0;
    if (v.Out(Output::Aux1))
        s3 |= 0x01;
    if (v.Out(Output::Aux2))
        s3 |= 0x02;
    if (v.Out(Output::Aux3))
        s3 |= 0x04;
    if (v.door)
        s3 |= 0x08;
    const bool builtInStarter =
        m_traits && (m_traits->family == Family::OstraB || m_traits->family == Family::OstraC);
    if (builtInStarter && v.remoteStart)
        s3 |= 0x10;
    return ReplyData{0x3F, 0x10, s2, s3};
}

// May be called in any state: it drops a half-finished learning and starts again with the full
// timeout.
void ControlUnit::EnterLearning(uint64_t nowUs) {
    m_learning = Learning::WaitingFirstPress;
    m_learningUntil = nowUs + kLearnTimeoutUs;
}

// A dealer remote is stored on its first press, an ordinary one on its second. Each step sets a
// new deadline, and in the Learned state a press is refused until Advance has returned the unit to
// Idle.
bool ControlUnit::PressNewRemote(uint8_t kind, bool dealer, uint64_t nowUs) {
    if (m_learning == Learning::WaitingFirstPress) {
        m_learnKind = static_cast<uint8_t>(kind & 0x0F);
        if (dealer) {
            m_learnedDealer = true;
            StoreRemote(m_learnKind);
            m_learning = Learning::Learned;
            m_learningUntil = nowUs + kLearnedShownUs;
        } else {
            m_learning = Learning::WaitingSecondPress;
            m_learningUntil = nowUs + kLearnTimeoutUs;
        }
        return true;
    }
    // The second press is a confirmation: the kind kept from the first press is stored, and this
    // call's own kind and dealer arguments are not used.
    if (m_learning == Learning::WaitingSecondPress) {
        m_learnedDealer = false;
        StoreRemote(m_learnKind);
        m_learning = Learning::Learned;
        m_learningUntil = nowUs + kLearnedShownUs;
        return true;
    }
    return false;
}

void ControlUnit::StoreRemote(uint8_t kind) {
    // The first free record (first word erased), else the one after the last learned.
    size_t slot = kRemoteSlots;
    for (size_t s = 0; s < kRemoteSlots; ++s) {
        const uint16_t first = m_memory.Word(kRemoteFirstWord + s * kRemoteRecordWords);
        // Both 0 and 0xFFFF mark an empty record. PressRemote and RemoteCount apply the same test,
        // so the three must change together.
        if (first == 0 || first == 0xFFFF) {
            slot = s;
            break;
        }
    }
    // With four full records the oldest choice is replaced in turn: after slot 3 comes slot 0.
    // This relies on m_learnedSlot keeping its value once learning has ended.
    if (slot == kRemoteSlots)
        slot = (m_learnedSlot + 1) % kRemoteSlots;
    const size_t first = kRemoteFirstWord + slot * kRemoteRecordWords;
    m_memory.SetWord(first, m_nextRemoteId);
    m_memory.SetWord(first + 1, kind);
    for (size_t w = 2; w < kRemoteRecordWords; ++w)
        m_memory.SetWord(first + w, 0);
    // Steps to the next identifier in 16 bits: 0x5A31 * 5 + 0x1357 wraps to 0xD64C. The two values
    // that mean an empty record are replaced below, otherwise a stored remote would look like a
    // free slot.
    m_nextRemoteId = static_cast<uint16_t>(m_nextRemoteId * 5 + 0x1357);
    if (m_nextRemoteId == 0 || m_nextRemoteId == 0xFFFF)
        m_nextRemoteId = 0x2468;
    m_learnedSlot = slot;
}

// Fills in the press fields that StatusReply shows until pressUntil, then looks for the channel.
// *channel is set to -1 before any return, so the caller can read it after a failure too.
bool ControlUnit::PressRemote(size_t slot, int buttonCode, bool batteryLow, uint64_t nowUs,
                              int* channel) {
    if (channel)
        *channel = -1;
    if (slot >= kRemoteSlots)
        return false;
    const size_t first = kRemoteFirstWord + slot * kRemoteRecordWords;
    const uint16_t id = m_memory.Word(first);
    if (id == 0 || id == 0xFFFF)
        return false;
    Vehicle& v = m_vehicle;
    v.pressUntil = nowUs + kPressUs;
    v.pressBank = static_cast<uint8_t>(slot);
    v.pressKind = static_cast<uint8_t>(m_memory.Word(first + 1) & 0x0F);
    v.pressBatteryLow = batteryLow;
    // The button code runs the channel assigned to it on this bank; channel 0 arms and
    // disarms.
    if (buttonCode < 0)
        return true;
    for (int c = 0; c < kChannels; ++c) {
        const uint16_t word = m_memory.Word(kAssignmentLastWord - c);
        // The slot picks the nibble, and the lowest channel with the code wins. Slot 1 with code 2
        // and 0x2222 in word 127 gives (0x2222 >> 4) & 0x0F = 2, so channel 0 matches and the
        // arming state flips.
        if (((word >> (4 * slot)) & 0x0F) != buttonCode)
            continue;
        if (c == 0)
            v.SetArmed(!v.Armed());
        if (channel)
            *channel = c;
        break;
    }
    return true;
}

int ControlUnit::RemoteCount() const {
    int count = 0;
    for (size_t s = 0; s < kRemoteSlots; ++s) {
        const uint16_t first = m_memory.Word(kRemoteFirstWord + s * kRemoteRecordWords);
        if (first != 0 && first != 0xFFFF)
            ++count;
    }
    return count;
}

// Returns the events newest first. A first word of 0x2143 unpacks to 1, 2, 3, 4: within each byte
// the low nibble is the newer event.
std::array<uint8_t, 8> ControlUnit::AlarmHistory() const {
    const int word = m_layout ? LayoutWord(&CLayoutRecord::AlarmHistoryWord) : kAlarmHistoryWord;
    const uint16_t newer = m_memory.Word(word);
    const uint16_t older = m_memory.Word(word - 1);
    const uint8_t bytes[4] = {High(newer), Low(newer), High(older), Low(older)};
    std::array<uint8_t, 8> events{};
    for (int i = 0; i < 4; ++i) {
        events[2 * i] = bytes[i] & 0x0F;
        events[2 * i + 1] = bytes[i] >> 4;
    }
    return events;
}

void ControlUnit::TriggerAlarm(uint8_t eventCode, uint64_t nowUs) {
    std::array<uint8_t, 8> e = AlarmHistory();
    // Rotating through reverse iterators moves each event one place back and brings the oldest to
    // the front, where the new code overwrites it. A first word of 0x2143 with new event 5 becomes
    // 0x1532, and event 4 moves into the second word.
    std::rotate(e.rbegin(), e.rbegin() + 1, e.rend());
    e[0] = eventCode & 0x0F;
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>((e[2 * i + 1] << 4) | e[2 * i]);
    const int word = m_layout ? LayoutWord(&CLayoutRecord::AlarmHistoryWord) : kAlarmHistoryWord;
    m_memory.SetWord(word, static_cast<uint16_t>((b[0] << 8) | b[1]));
    m_memory.SetWord(word - 1, static_cast<uint16_t>((b[2] << 8) | b[3]));
    m_vehicle.stateCode = 6;
    m_vehicle.SetOutput(Output::Siren, true, nowUs);
}

// Moves one level by a single step and keeps the other. From 0x100C (warning 16, alarm 12), item
// 0x15 gives 0x100D; at 31 or 0 a further step in the same direction leaves the level where it is.
void ControlUnit::AdjustProximity(uint8_t item) {
    const int proximityWord = LayoutWord(&CLayoutRecord::ProximityWord);
    if (proximityWord < 0)
        return;
    uint16_t word = m_memory.Word(proximityWord);
    int warning = High(word);
    int alarm = Low(word);
    switch (item) {
        case 0x15:
            alarm = std::min(alarm + 1, 31);
            break;
        case 0x16:
            alarm = std::max(alarm - 1, 0);
            break;
        case 0x17:
            warning = std::min(warning + 1, 31);
            break;
        case 0x18:
            warning = std::max(warning - 1, 0);
            break;
        default:
            break;
    }
    word = static_cast<uint16_t>((warning << 8) | alarm);
    m_memory.SetWord(proximityWord, word);
    RefreshChecksums();
}

// Copies one of three stored thresholds into the high byte of the level word, the value in use,
// and keeps the low byte. All three words must exist before anything is read, so a layout with
// just some of them is left unchanged.
void ControlUnit::SetLightLevel(uint8_t item) {
    const int levelWord = LayoutWord(&CLayoutRecord::DuskeyeLevelWord);
    const int thresholdWord = LayoutWord(&CLayoutRecord::DuskeyeThresholdWord);
    const int threshold3Word = LayoutWord(&CLayoutRecord::DuskeyeThreshold3Word);
    if (levelWord < 0 || thresholdWord < 0 || threshold3Word < 0)
        return;
    const uint16_t thresholds = m_memory.Word(thresholdWord);
    uint8_t level = 0;
    switch (item) {
        case 0x42:
            level = Low(thresholds);
            break;  // lighter
        case 0x43:
            level = High(thresholds);
            break;  // twilight
        default:
            level = Low(m_memory.Word(threshold3Word));
            break;  // darker
    }
    const uint16_t word = m_memory.Word(levelWord);
    m_memory.SetWord(levelWord, static_cast<uint16_t>((level << 8) | Low(word)));
    RefreshChecksums();
}

void ControlUnit::StoreLearnedValue(uint64_t nowUs) {
    // The unit learns the tachometer signal it sees now. Varro and Brennet units keep it in
    // the low byte of the word, the others in the high byte.
    const int learnedWord = LayoutWord(&CLayoutRecord::LearnedValueWord);
    if (learnedWord < 0)
        return;
    const bool lowByte = m_type == 1 || m_type == 6;
    const uint8_t value = m_vehicle.Tachometer(nowUs);
    const uint16_t word = m_memory.Word(learnedWord);
    // The other byte of the word is preserved. With a reading of 0x50, the word 0x1234 becomes
    // 0x1250 for types 1 and 6 and 0x5034 for the others.
    const uint16_t updated = lowByte ? static_cast<uint16_t>((word & 0xFF00) | value)
                                     : static_cast<uint16_t>((word & 0x00FF) | (value << 8));
    m_memory.SetWord(learnedWord, updated);
    RefreshChecksums();
}

void ControlUnit::RefreshChecksums() {
    // The same computation as the program's memory class, run over the unit's words.
    if (!m_layout)
        return;
    uint16_t* image = m_layout->GetWordPtr(0, false);
    const size_t count = static_cast<size_t>(m_layout->GetWordCount());
    // The layout object has its own copy of the words, which page writes do not reach, so the
    // whole image is copied in before each computation. Copying all of it back carries over
    // whichever words UpdateChecksums changed.
    for (size_t i = 0; i < count; ++i)
        image[i] = m_memory.Word(i);
    m_layout->UpdateChecksums();
    for (size_t i = 0; i < count; ++i)
        m_memory.SetWord(i, image[i]);
}

// The deadline itself counts as expired. Leaving Learned this way does not touch the stored
// remote; it just ends the display in the status reply.
void ControlUnit::Advance(uint64_t nowUs) {
    if (m_learning != Learning::Idle && nowUs >= m_learningUntil)
        m_learning = Learning::Idle;
}

}  // namespace orvel::sim

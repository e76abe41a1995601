/*
 * Holds the window screen's state and carries out its link traffic without touching any widget.
 * Open fills the channel list and loads channel 1; SelectEntry loads another one, the setters
 * change only the values in memory, and Program writes those to the module. Switch programming is
 * a separate path: PressProgram starts it, repeated Tick calls poll and move the state, and
 * PressDone ends it. Both paths share the channel list, because a channel reported by a poll is
 * added there and can then be selected.
 */
#include "GlideraCore.h"

#include <cstdio>
#include <vector>

namespace orvel {

namespace {

constexpr uint8_t kItemStatus = 0x10;
constexpr uint8_t kItemVersion = 0x13;
constexpr uint8_t kItemStore = 0x11;
constexpr uint8_t kItemSwitchProgramming = 0x10;

}  // namespace

int FieldValue(const GlideraField& field, uint16_t word) {
    return (word & field.mask) >> field.shift;
}

// Replaces only the masked bits: 128 put into kFirstSetting of a word 0x12AB gives 0x80AB. Excess
// high bits of value are masked away.
uint16_t WithFieldValue(const GlideraField& field, uint16_t word, int value) {
    const uint16_t bits = static_cast<uint16_t>((value << field.shift) & field.mask);
    return static_cast<uint16_t>((word & ~field.mask) | bits);
}

std::string SettingText(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value / 255.0);
    return text;
}

CGlideraCore::CGlideraCore(CommandSender& sender, Clock& clock, WindowImages* images,
                           int windowChannels)
    : m_sender(sender), m_clock(clock), m_images(images), m_nWindowChannels(windowChannels) {}

// Channels count from 1 and the array from 0. The result is null without an image array, for a
// channel outside it, or for an empty slot, so callers must test it.
CModuleEEPROMClass* CGlideraCore::ImageOf(int channel) const {
    if (m_images == nullptr || channel < 1 || channel > static_cast<int>(m_images->size()))
        return nullptr;
    return (*m_images)[static_cast<size_t>(channel - 1)].get();
}

uint32_t CGlideraCore::Send(uint8_t destination, std::initializer_list<uint8_t> data, uint8_t flag,
                            uint32_t timeoutMs, CLinkPacket& reply) {
    const std::vector<uint8_t> bytes(data);
    CLinkPacket request(destination, NODE_PROGRAM, bytes.data(), bytes.size(), flag);
    return m_sender.SendCommand(request, reply, timeoutMs);
}

uint32_t CGlideraCore::Send(uint8_t destination, std::initializer_list<uint8_t> data,
                            uint8_t flag) {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    return Send(destination, data, flag, kCommandTimeoutMs, reply);
}

void CGlideraCore::SendKeepAlive() {
    Send(NODE_CONTROL_UNIT, {OP_QUERY, kItemStatus});
}

void CGlideraCore::SendVersionQuery(int channel) {
    Send(NODE_WINDOWS, {OP_QUERY, kItemVersion, static_cast<uint8_t>(channel)});
}

uint32_t CGlideraCore::SendSwitchPoll(uint8_t flag, uint32_t timeoutMs, CLinkPacket& reply) {
    return Send(NODE_WINDOWS, {OP_SET, kItemSwitchProgramming, 0x08, 0x00}, flag, timeoutMs, reply);
}

void CGlideraCore::Open() {
    m_listed.clear();
    // The count is one above the highest channel, hence the strict comparison: a count of 5 lists
    // 1 to 4, and a count of 0 or 1 lists nothing.
    for (int channel = 1; channel < m_nWindowChannels && channel <= kMaxListed; ++channel)
        m_listed.push_back(channel);
    m_nChannel = 1;
    LoadChannel(m_nChannel);
    m_nSelected = m_listed.empty() ? -1 : 0;
    m_state = STATE_IDLE;
    m_bProgramEnabled = true;
    m_strStatus = kIdleText;
}

void CGlideraCore::SelectEntry(int position) {
    if (position < 0 || position >= static_cast<int>(m_listed.size()))
        return;
    m_nSelected = position;
    const int channel = m_listed[static_cast<size_t>(position)];
    // Choosing the current channel again sends nothing and keeps edits that have not been
    // programmed yet.
    if (channel == m_nChannel)
        return;
    m_nChannel = channel;
    LoadChannel(channel);
}

// Fetches the word, then sends a keep-alive so that a run of reads does not leave the control unit
// without one. A word that cannot be had reads as 0.
int CGlideraCore::ReadField(CModuleEEPROMClass& image, const GlideraField& field) {
    const uint16_t* word = image.GetWordPtr(field.word, true);
    SendKeepAlive();
    return word != nullptr ? FieldValue(field, *word) : 0;
}

void CGlideraCore::LoadChannel(int channel) {
    SendVersionQuery(channel);
    SendKeepAlive();
    if (m_nWindowChannels < 1)
        return;
    // A channel reported during programming may lie beyond the images made at start-up.
    CModuleEEPROMClass* image = ImageOf(channel);
    if (image == nullptr)
        return;
    m_nFirst = ReadField(*image, kFirstSetting);
    m_nSecond = ReadField(*image, kSecondSetting);
    m_nOption = ReadField(*image, kOptionField);
}

// Merges the value into the word's present contents, so the word has to be available first;
// without it nothing is written and the result is false.
bool CGlideraCore::WriteField(CModuleEEPROMClass& image, const GlideraField& field, int value) {
    const uint16_t* word = image.GetWordPtr(field.word, false);
    if (word == nullptr)
        return false;
    const bool written = image.SetWord(field.word, WithFieldValue(field, *word, value));
    SendKeepAlive();
    return written;
}

bool CGlideraCore::Program() {
    SendKeepAlive();
    SendVersionQuery(m_nChannel);
    bool programmed = false;
    if (m_nSelected >= 0) {
        if (CModuleEEPROMClass* image = ImageOf(m_listed[static_cast<size_t>(m_nSelected)])) {
            programmed = WriteField(*image, kFirstSetting, m_nFirst);
            // WriteField stands left of && so that it runs even after an earlier field failed; the
            // other way round, one failure would skip the remaining writes.
            programmed = WriteField(*image, kSecondSetting, m_nSecond) && programmed;
            programmed = WriteField(*image, kOptionField, m_nOption) && programmed;
        }
    }
    // The store command goes out even if no channel is selected or a write failed; the return
    // value then still reports false.
    const bool stored =
        Send(NODE_WINDOWS, {OP_SET, kItemStore, static_cast<uint8_t>(m_nChannel)}) == LINK_OK;
    return programmed && stored;
}

void CGlideraCore::SetFirstSetting(int value) {
    m_nFirst = value < 0 ? 0 : (value > 255 ? 255 : value);
}

void CGlideraCore::SetSecondSetting(int value) {
    m_nSecond = value < 0 ? 0 : (value > 255 ? 255 : value);
}

void CGlideraCore::SetOption(int choice) {
    m_nOption = choice != 0 ? 1 : 0;
}

void CGlideraCore::PressProgram() {
    m_bProgramEnabled = false;
    Send(NODE_WINDOWS, {OP_SET, kItemSwitchProgramming, 0x01, 0x00});
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    // The answer to this first poll is not examined. The state becomes waiting regardless, and the
    // polls made by Tick decide when programming has begun.
    SendSwitchPoll(0, kCommandTimeoutMs, reply);
    Send(NODE_WINDOWS, {OP_SET, kItemStore});
    m_state = STATE_WAITING_FOR_SWITCH;
}

void CGlideraCore::PressDone() {
    m_state = STATE_IDLE;
    m_bProgramEnabled = true;
    Send(NODE_WINDOWS, {OP_SET, kItemSwitchProgramming, 0x00, 0x00});
}

void CGlideraCore::Tick() {
    SendKeepAlive();
    // The state at entry governs the whole tick, so a change made below takes effect on the next
    // one. The tick that gets the first answer therefore still shows the waiting text.
    const State state = m_state;
    if (state == STATE_PROGRAMMING) {
        m_clock.SleepMs(kStatusQueryPauseMs);
        Send(NODE_WINDOWS, {OP_QUERY, kItemStatus, static_cast<uint8_t>(m_nChannel)}, 1);
    }
    switch (state) {
        case STATE_IDLE:
            m_strStatus = kIdleText;
            break;
        case STATE_WAITING_FOR_SWITCH: {
            CLinkPacket reply = CLinkPacket::ReceiveBuffer();
            if (SendSwitchPoll(1, kPollTimeoutMs, reply) == LINK_OK)
                m_state = STATE_PROGRAMMING;
            m_strStatus = kWaitingText;
            break;
        }
        case STATE_PROGRAMMING: {
            CLinkPacket reply = CLinkPacket::ReceiveBuffer();
            const uint32_t status = SendSwitchPoll(1, kPollTimeoutMs, reply);
            // A status that is neither success nor time-out changes neither the state nor the
            // reported channel, and the next tick polls again.
            if (status == LINK_OK) {
                // The channel is the upper half of the byte: 0x35 gives 3.
                const int channel = reply.GetFrame()[5] >> 4;
                m_strReported = std::to_string(channel);
                AddChannel(channel);
            } else if (status == LINK_TIMEOUT) {
                m_strReported = kNoResponse;
                m_state = STATE_WAITING_FOR_SWITCH;
            }
            m_strStatus = kProgrammingText;
            break;
        }
    }
}

// Keeps the list free of duplicates and within kMaxListed; a new channel beyond that is dropped.
// Entries go at the end, so m_nSelected stays valid.
void CGlideraCore::AddChannel(int channel) {
    for (int listed : m_listed) {
        if (listed == channel)
            return;
    }
    if (static_cast<int>(m_listed.size()) < kMaxListed)
        m_listed.push_back(channel);
}

void CGlideraCore::PressTest(size_t button) {
    if (button >= kTestCommands.size())
        return;
    Send(NODE_WINDOWS, {OP_SET, kTestCommands[button], static_cast<uint8_t>(m_nChannel)});
}

}  // namespace orvel

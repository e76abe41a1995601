/*
 * Translates between the voice module's eight-word image and the values a screen edits, and builds
 * the commands that try out its sounds and messages. CVoxtelLogic ties these together: Open
 * uploads the image, decodes it into the public fields and keeps the words as hex text, and
 * Program builds a new image from those fields. Program depends on Open having set m_bImageRead.
 * Test needs only the link and the selection fields, so it works without an image.
 */
#include "VoiceModule.h"

#include <algorithm>
#include <cstdio>

#include "EEPROMClass.h"
#include "LinkPacket.h"
#include "UnitLink.h"

namespace orvel {

namespace {

// What follows the item byte of a test command.
enum class Argument { None, Fixed, Sound, Message };

// One row per test selection. The fixed byte is sent only when argument is Fixed; in the other
// rows it is a filler.
struct TestRow {
    int selection;  // -1: no selection
    uint8_t destination;
    uint8_t item;
    Argument argument;
    uint8_t fixed;
};

// clang-format off
constexpr TestRow kTestTable[] = {
    {-1, NODE_SIREN, 0x10, Argument::Fixed,   0x00},
    { 0, NODE_SIREN, 0x10, Argument::Fixed,   0x02},
    { 1, NODE_SIREN, 0x10, Argument::Fixed,   0x03},
    { 2, NODE_SIREN, 0x10, Argument::Fixed,   0x54},
    { 3, NODE_SIREN, 0x10, Argument::Fixed,   0x55},
    { 4, NODE_SIREN, 0x10, Argument::Sound,   0x00},
    { 5, NODE_SIREN, 0x12, Argument::None,    0x00},
    { 6, NODE_VOICE, 0x20, Argument::Message, 0x00},
    { 7, NODE_VOICE, 0x23, Argument::Message, 0x00},
};

// Tells which control groups go with a selection. It has no row for -1, so GroupsForTest returns
// nullopt there and the caller can leave the controls as they are.
struct GroupRow {
    int selection;
    VoiceTestGroups groups;
};

constexpr GroupRow kGroupTable[] = {
    {0, {false, false}},
    {1, {false, false}},
    {2, {false, false}},
    {3, {false, false}},
    {4, {false, true}},
    {5, {false, false}},
    {6, {true,  false}},
    {7, {true,  false}},
};
// clang-format on

constexpr uint16_t kFillWords[] = {0x2222, 0x3333, 0x4444, 0x5555};
constexpr uint16_t kLastFillWord = 0x7777;

}  // namespace

// A code such as 0 has no position, yet Open keeps it in the settings, so Program writes it back
// unless a slider position replaces it.
std::optional<int> VolumePositionOf(uint8_t code) {
    for (const VolumeStep& step : kVolumeSteps) {
        if (step.code == code)
            return step.position;
    }
    return std::nullopt;
}

uint8_t VolumeCodeAt(int position) {
    // Clamping first means the search below finds a row for whatever position comes in: 9 is taken
    // as 4 and gives code 14.
    position = std::clamp(position, kVolumeSteps.front().position, kVolumeSteps.back().position);
    for (const VolumeStep& step : kVolumeSteps) {
        if (step.position == position)
            return step.code;
    }
    return kVolumeSteps.front().code;
}

VoiceSettings DecodeVoiceImage(const VoiceImage& words) {
    VoiceSettings settings;
    // Example: word 0 of 0x00A0 gives level 10, and word 6 of 0x00E7 gives internal code 7 and
    // external code 14.
    settings.level = (words[0] & 0xF0) >> 4;
    settings.choice = words[1] == 0xFFFF ? -1 : words[1];
    settings.internalCode = static_cast<uint8_t>(words[6] & 0x0F);
    settings.externalCode = static_cast<uint8_t>((words[6] >> 4) & 0x0F);
    return settings;
}

VoiceImage BuildVoiceImage(const VoiceSettings& settings) {
    VoiceImage words{};
    words[0] = static_cast<uint16_t>((settings.level & 0x0F) << 4);
    // The cast turns -1 into 0xFFFF, the value DecodeVoiceImage reads back as no choice.
    words[1] = static_cast<uint16_t>(settings.choice);
    for (size_t i = 0; i < std::size(kFillWords); ++i)
        words[2 + i] = kFillWords[i];
    words[6] = static_cast<uint16_t>((settings.internalCode & 0x0F) |
                                     ((settings.externalCode & 0x0F) << 4));
    words[7] = kLastFillWord;
    return words;
}

std::string VoiceWordText(uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", word);
    return text;
}

std::string VoiceLevelText(int level) {
    return level == 0 ? "OFF" : std::to_string(level);
}

VoiceTestCommand VoiceTest(int selection, int soundValue, int messageIndex) {
    // The first row is the default, so a selection the table does not hold sends the same command
    // as -1.
    const TestRow* row = &kTestTable[0];
    for (const TestRow& candidate : kTestTable) {
        if (candidate.selection == selection)
            row = &candidate;
    }
    VoiceTestCommand command;
    command.destination = row->destination;
    command.data = {OP_SET, row->item};
    switch (row->argument) {
        case Argument::None:
            break;
        case Argument::Fixed:
            command.data.push_back(row->fixed);
            break;
        case Argument::Sound:
            // The scale is inverted and fills the low three bits: slider 0 sends 255, 15 sends 135
            // and 31 sends 7. A value outside 0..31 would wrap in the cast.
            command.data.push_back(static_cast<uint8_t>((31 - soundValue) * 8 + 7));
            break;
        case Argument::Message:
            // List entries are sent counting from 1, which leaves 0 for no message: -1 sends 0 and
            // index 2 sends 3.
            command.data.push_back(static_cast<uint8_t>(messageIndex < 0 ? 0 : messageIndex + 1));
            break;
    }
    return command;
}

std::optional<VoiceTestGroups> GroupsForTest(int selection) {
    for (const GroupRow& row : kGroupTable) {
        if (row.selection == selection)
            return row.groups;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// CVoxtelLogic

CVoxtelLogic::CVoxtelLogic(CBaseEEPROMClass* voice, UnitLink* link)
    : m_pVoice(voice), m_pLink(link) {}

bool CVoxtelLogic::Open() {
    if (m_pVoice == nullptr)
        return false;
    const bool uploaded = m_pVoice->Upload();
    // With a link that reaches no unit there is nothing to upload, so the image in memory counts
    // as read and Program stays possible. A failed upload from a reachable unit blocks Program.
    m_bImageRead = uploaded || (m_pLink != nullptr && !m_pLink->ReachesUnit());
    const uint16_t* image = m_pVoice->GetWordPtr(0, false);
    if (image == nullptr || m_pVoice->GetWordCount() < kVoiceWordCount)
        return false;
    VoiceImage words{};
    std::copy(image, image + kVoiceWordCount, words.begin());
    ShowWords(words.data());
    const VoiceSettings settings = DecodeVoiceImage(words);
    m_nLevel = settings.level;
    m_nChoice = settings.choice;
    m_nInternalCode = settings.internalCode;
    m_nExternalCode = settings.externalCode;
    m_nSoundValue = kSoundOpening;
    return uploaded;
}

int CVoxtelLogic::ShownChoice() const {
    return m_nChoice >= 0 && m_nChoice < kChoiceButtons ? m_nChoice : -1;
}

void CVoxtelLogic::StepLevel(int step) {
    m_nLevel = std::clamp(m_nLevel + step, 0, kLevelHigh);
}

bool CVoxtelLogic::Program() {
    if (m_pVoice == nullptr || !m_bImageRead)
        return false;
    VoiceSettings settings;
    settings.level = m_nLevel;
    // A word 1 that names none of the four buttons becomes -1 here and is written as 0xFFFF.
    settings.choice = ShownChoice();
    settings.internalCode = m_nInternalCode;
    settings.externalCode = m_nExternalCode;
    const VoiceImage words = BuildVoiceImage(settings);
    const bool written = m_pVoice->WriteRange(0, words.data(), kVoiceWordCount);
    // The words are shown even when the write failed, so the hex text tells what was sent, not
    // what the module holds.
    ShowWords(words.data());
    m_nChoice = settings.choice;
    return written;
}

void CVoxtelLogic::Test() {
    if (m_pLink == nullptr)
        return;
    const VoiceTestCommand command = VoiceTest(m_nTestSelection, m_nSoundValue, m_nMessage);
    CLinkPacket request(command.destination, NODE_PROGRAM, command.data.data(),
                        command.data.size(), 0);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    m_pLink->SendCommand(request, reply, kTimeoutMs);
}

void CVoxtelLogic::ShowWords(const uint16_t* words) {
    for (int i = 0; i < kVoiceWordCount; ++i)
        m_words[static_cast<size_t>(i)] = VoiceWordText(words[i]);
}

}  // namespace orvel

/*
 * Converts tone numbers to texts, file names, packed bytes and enable bits, and builds the editing
 * and testing of the six slots on top of that. A test first stores its tones with StoreTones;
 * StartPlaying then hands them to the CTonePlayback worker when offline, or reads them back from
 * memory and sends them to the siren when online. Stop ends either kind of test and resets the
 * buttons. Because a test overwrites the stored tones, m_opening and m_bTestTonesStored tell
 * Cancel and Accept what has to be written back. Open must run before the other dialog methods.
 */
#include "SirenTones.h"

#include "LinkPacket.h"
#include "UnitLink.h"

namespace orvel {

// clang-format off
const std::array<SirenToneRow, kSirenToneCount> kSirenToneTable = {{
    { 1, " 1: Flying Saucer",              "FlyingSaucer.wav"},
    { 2, " 2: British Police",             "BritishPolice.wav"},
    { 3, " 3: Rising Swoops High & Slow",  "RisingSwoops.wav"},
    { 4, " 4: High Cricket",               "HighCricket.wav"},
    { 5, " 5: Lazer Torpedos",             "LazerTorpedos.wav"},
    { 6, " 6: Martian Blast 1",            "MartianBlast1.wav"},
    { 7, " 7: Low Cricket",                "LowCricket.wav"},
    { 8, " 8: Generic Beeps Slow",         "GenericBeepsSlow.wav"},
    { 9, " 9: Generic Beeps Fast",         "GenericBeepsFast.wav"},
    {10, "10: Generic Beeps Extra Slow",   "GenericBeepsExtraSlow.wav"},
    {11, "11: Generic Beeps Extra Fast",   "GenericBeepsExtraFast.wav"},
    {12, "12: Slow Siren",                 "SlowSiren.wav"},
    {13, "13: Fast Siren",                 "FastSiren.wav"},
    {14, "14: Martian Blast 2",            "MartianBlast2.wav"},
    {15, "15: Rising Swoops Low & Fast",   "RisingSwoopsLowFast.wav"},
}};
// clang-format on

namespace {

// Row n - 1 holds tone n, so the table has to stay in number order without gaps. Tone 0, an empty
// slot, gives null, which the callers turn into the undefined text or an empty file name.
const SirenToneRow* FindTone(int tone) {
    if (tone < 1 || tone > kSirenToneCount)
        return nullptr;
    return &kSirenToneTable[static_cast<size_t>(tone - 1)];
}

}  // namespace

std::string SirenToneText(int tone) {
    const SirenToneRow* row = FindTone(tone);
    return row ? row->listText : kUndefinedToneText;
}

std::string SirenToneFile(int tone) {
    const SirenToneRow* row = FindTone(tone);
    return row ? row->fileName : "";
}

std::array<uint8_t, 3> PackSirenTones(const SirenTones& tones) {
    std::array<uint8_t, 3> packed{};
    for (size_t i = 0; i < packed.size(); ++i) {
        // The earlier tone of each pair goes into the low half: tones 1 to 6 in order give 0x21,
        // 0x43, 0x65. Four bits are enough for the highest tone, 15.
        packed[i] = static_cast<uint8_t>(((tones[2 * i + 1] & 0x0F) << 4) | (tones[2 * i] & 0x0F));
    }
    return packed;
}

SirenTones UnpackSirenTones(const std::array<uint8_t, 3>& packed) {
    SirenTones tones{};
    for (size_t i = 0; i < packed.size(); ++i) {
        tones[2 * i] = packed[i] & 0x0F;
        tones[2 * i + 1] = packed[i] >> 4;
    }
    return tones;
}

std::array<uint8_t, 6> SirenPlayData(const SirenTones& tones) {
    const std::array<uint8_t, 3> packed = PackSirenTones(tones);
    return {OP_SET, CSirenToneLogic::ITEM_SIREN_PLAY, 0x01, packed[0], packed[1], packed[2]};
}

// The slot must be 1..6: slot 1 gives 0x04 and slot 6 gives 0x80, the top bit of the byte.
uint8_t SlotEnableMask(int slot) {
    return static_cast<uint8_t>(1u << (slot + 1));
}

bool SlotDisabled(uint8_t options, int slot) {
    return (options & SlotEnableMask(slot)) != 0;
}

// Starting from the current byte keeps the bits that belong to no slot: 0x03 with only slot 2
// disabled becomes 0x0B.
uint8_t WithSlotsEnabled(uint8_t options, const std::array<bool, kSirenSlots>& enabled) {
    for (int slot = 1; slot <= kSirenSlots; ++slot) {
        if (enabled[static_cast<size_t>(slot - 1)])
            options = static_cast<uint8_t>(options & ~SlotEnableMask(slot));
        else
            options = static_cast<uint8_t>(options | SlotEnableMask(slot));
    }
    return options;
}

// ---------------------------------------------------------------------------------------------
// CTonePlayback

CTonePlayback::CTonePlayback(SoundOutput& output, Clock& clock, std::string soundFolder)
    : m_output(output), m_clock(clock), m_folder(std::move(soundFolder)) {}

CTonePlayback::~CTonePlayback() {
    Stop();
}

std::string CTonePlayback::FileOf(int tone) const {
    const std::string file = SirenToneFile(tone);
    // An empty name stays empty; with the folder put in front it would look like a real path.
    return file.empty() ? file : m_folder + "/" + file;
}

void CTonePlayback::Start(const SirenTones& tones) {
    // The old worker must be joined first, since assigning to a std::thread that is still joinable
    // terminates the program.
    Stop();
    // Set before the thread exists, otherwise Run could find the flag false and return at once.
    m_bRunning = true;
    m_worker = std::thread([this, tones] { Run(tones); });
}

void CTonePlayback::Stop() {
    // The flag falls before the waiters are woken, so that a worker coming out of its wait finds
    // it false and leaves Run, which lets the join finish. Without a worker the join is skipped,
    // so repeated calls do no harm.
    m_bRunning = false;
    m_clock.WakeWaiters();
    if (m_worker.joinable())
        m_worker.join();
    m_output.Silence();
}

void CTonePlayback::Run(SirenTones tones) {
    while (m_bRunning) {
        bool played = false;
        for (uint8_t tone : tones) {
            // Checked before each tone too, so that a stop does not have to wait for the rest of
            // the round.
            if (!m_bRunning)
                break;
            if (tone != 0 && PlaySoundToEnd(m_output, m_clock, FileOf(tone), m_bRunning))
                played = true;
        }
        if (!played && m_bRunning)
            m_clock.WaitMs(kIdleRoundMs, m_bRunning);
    }
}

// ---------------------------------------------------------------------------------------------
// CSirenToneLogic

CSirenToneLogic::CSirenToneLogic(CBaseEEPROMClass* eeprom, UnitLink* link, bool offline,
                                 int systemType, CTonePlayback* playback)
    : m_pEEPROM(eeprom),
      m_pLink(link),
      m_bOffline(offline),
      m_nSystemType(systemType),
      m_pPlayback(playback) {}

CSirenToneLogic::~CSirenToneLogic() {
    if (m_pPlayback != nullptr)
        m_pPlayback->Stop();
}

void CSirenToneLogic::Open() {
    if (m_pEEPROM != nullptr)
        m_tones = m_pEEPROM->GetSirenTones();
    // Kept as the tones that Cancel writes back, whatever tests store in the meantime.
    m_opening = m_tones;
    ReadEnables();
    for (size_t k = 0; k < m_tones.size(); ++k)
        m_texts[k] = SirenToneText(m_tones[k]);
    m_bEnableBoxesHidden = m_nSystemType == kNoEnableBoxesType;
    m_bModified = false;
}

void CSirenToneLogic::ReadEnables() {
    // Without a memory object the byte counts as 0, which shows all slots as enabled.
    const uint8_t options = m_pEEPROM ? m_pEEPROM->GetSirenOptions() : 0;
    for (int slot = 1; slot <= kSirenSlots; ++slot)
        m_checked[static_cast<size_t>(slot - 1)] = !SlotDisabled(options, slot);
}

void CSirenToneLogic::Set(int slot, int selected) {
    if (selected < 0 || selected >= kSirenToneCount || slot < 1 || slot > kSirenSlots)
        return;
    const size_t k = static_cast<size_t>(slot - 1);
    // List positions start at 0 and tones at 1, so position 14 stores tone 15.
    m_tones[k] = static_cast<uint8_t>(selected + 1);
    m_texts[k] = SirenToneText(m_tones[k]);
    // A test still playing would sound the tones from before this change.
    Stop();
    m_bModified = true;
}

bool CSirenToneLogic::SetEnables(const std::array<bool, kSirenSlots>& checked) {
    if (m_pEEPROM == nullptr)
        return false;
    const uint8_t options = WithSlotsEnabled(m_pEEPROM->GetSirenOptions(), checked);
    const bool stored = m_pEEPROM->SetSirenOptions(options);
    const bool applied = SendToUnit(ITEM_APPLY_SETTINGS) == LINK_OK;
    // Read again rather than copied from the argument, so the boxes follow the stored byte even
    // when the write failed.
    ReadEnables();
    return stored && applied;
}

void CSirenToneLogic::TestAll() {
    StoreTones(m_tones);
    m_bTestTonesStored = false;  // the unit holds what the slots show
    StartPlaying();
    ShowPlaying();
}

void CSirenToneLogic::TestSlot(int slot) {
    if (slot < 1 || slot > kSirenSlots)
        return;
    const size_t k = static_cast<size_t>(slot - 1);
    // Only one slot test runs at a time: a test of another slot is stopped before this one starts,
    // while a second press on the same slot just stops it.
    for (size_t j = 0; j < m_slotTests.size(); ++j) {
        if (j != k && m_slotTests[j]) {
            Stop();  // clears every slot's test flag
            break;
        }
    }
    if (m_slotTests[k]) {
        Stop();
        return;
    }
    // The flag is set even for an empty slot, which plays nothing; the next press then takes the
    // stop path above.
    m_slotTests[k] = true;
    if (m_tones[k] == 0)
        return;
    StoreTones({m_tones[k], 0, 0, 0, 0, 0});
    m_bTestTonesStored = true;
    StartPlaying();
    ShowPlaying();
}

void CSirenToneLogic::Stop() {
    m_bTestAllEnabled = true;
    m_bOkCancelEnabled = true;
    m_bStopEnabled = false;
    m_slotTests.fill(false);
    if (m_bOffline && m_pPlayback != nullptr)
        m_pPlayback->Stop();
    // The same item goes out when a siren test starts and when it ends, so the flag keeps it from
    // being sent here without a start before it.
    if (m_bSirenTestRunning) {
        SendToUnit(ITEM_SIREN_TEST);
        m_bSirenTestRunning = false;
    }
    const uint8_t stop[] = {OP_SET, ITEM_SIREN_PLAY, 0x00};
    Send(NODE_SIREN, stop, sizeof stop);
}

CSirenToneLogic::ToneTest CSirenToneLogic::TestTone(int selected) {
    if (selected < 0 || selected >= kSirenToneCount)
        return ToneTest::NoSelection;
    // The flag is set only by online tests. Offline, another call therefore replaces the playing
    // tone instead of stopping it.
    if (m_bSirenTestRunning) {
        Stop();
        return ToneTest::Stopped;
    }
    const uint8_t options = m_pEEPROM ? m_pEEPROM->GetSirenOptions() : 0;
    // The tone plays from slot 1: enable that slot for the test.
    if (m_pEEPROM != nullptr && SlotDisabled(options, 1))
        m_pEEPROM->SetSirenOptions(static_cast<uint8_t>(options & ~SlotEnableMask(1)));
    if (m_bOffline && m_pPlayback != nullptr)
        m_pPlayback->Stop();
    StoreTones({static_cast<uint8_t>(selected + 1), 0, 0, 0, 0, 0});
    m_bTestTonesStored = true;
    StartPlaying();
    ShowPlaying();
    // The enable byte can go back now because StartPlaying has already read it and handed over its
    // own copy of the tones.
    if (m_pEEPROM != nullptr)
        m_pEEPROM->SetSirenOptions(options);
    return ToneTest::Playing;
}

bool CSirenToneLogic::Accept() {
    if (!m_bModified && !m_bTestTonesStored)
        return true;
    // On failure both flags stay as they are, so another OK tries the write again.
    if (!StoreTones(m_tones))
        return false;
    m_bModified = false;
    m_bTestTonesStored = false;
    m_opening = m_tones;
    return true;
}

bool CSirenToneLogic::Cancel() {
    const bool restored = StoreTones(m_opening);
    Stop();
    m_tones = m_opening;
    // If the opening tones were not taken, the flag makes a later Accept write even without
    // changes.
    m_bTestTonesStored = !restored;
    return restored;
}

bool CSirenToneLogic::StoreTones(const SirenTones& tones) {
    // Copied before the memory check, so offline playback works without a memory object although
    // the result is then false.
    if (m_bOffline)
        m_playback = tones;
    if (m_pEEPROM == nullptr)
        return false;
    const bool stored = m_pEEPROM->SetSirenTones(tones);
    // Sent even when storing failed; the results are combined only at the end, so no step is
    // skipped.
    const bool applied = SendToUnit(ITEM_APPLY_SETTINGS) == LINK_OK;
    const bool waited = m_pLink == nullptr || m_pLink->WaitTicks(kStoreTicks);
    return stored && applied && waited;
}

void CSirenToneLogic::StartPlaying() {
    if (m_bOffline) {
        // Disabled slots are silent. The enable byte is read now, not the boxes, so that a
        // tone tested alone from slot 1 plays even while the box of slot 1 is unchecked.
        const uint8_t options = m_pEEPROM ? m_pEEPROM->GetSirenOptions() : 0;
        SirenTones tones = m_playback;
        for (int slot = 1; slot <= kSirenSlots; ++slot) {
            if (SlotDisabled(options, slot))
                tones[static_cast<size_t>(slot - 1)] = 0;
        }
        if (m_pPlayback != nullptr)
            m_pPlayback->Start(tones);
        return;
    }
    // A further play command during a running test must not send the start item again.
    if (!m_bSirenTestRunning) {
        SendToUnit(ITEM_SIREN_TEST);
        m_bSirenTestRunning = true;
    }
    // Taken from memory, so StoreTones has to run before this.
    const SirenTones tones = m_pEEPROM ? m_pEEPROM->GetSirenTones() : SirenTones{};
    const std::array<uint8_t, 6> play = SirenPlayData(tones);
    Send(NODE_SIREN, play.data(), play.size());
}

void CSirenToneLogic::ShowPlaying() {
    m_bTestAllEnabled = false;
    m_bStopEnabled = true;
    m_bOkCancelEnabled = false;
}

uint32_t CSirenToneLogic::Send(uint8_t destination, const uint8_t* data, size_t length) {
    // Offline without a link counts as success, which lets StoreTones succeed on the image alone.
    if (m_pLink == nullptr)
        return m_bOffline ? LINK_OK : LINK_TIMEOUT;
    CLinkPacket request(destination, NODE_PROGRAM, data, length, 0);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    return m_pLink->SendCommand(request, reply, kTimeoutMs);
}

uint32_t CSirenToneLogic::SendToUnit(uint8_t item) {
    const uint8_t data[] = {OP_SET, item};
    return Send(NODE_CONTROL_UNIT, data, sizeof data);
}

}  // namespace orvel

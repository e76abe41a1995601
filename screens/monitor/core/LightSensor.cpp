/*
 * Turns the light-sensor words of the unit's image into dialog state and back. Opening unpacks
 * mode, duration, level and three tuning values, and decides which threshold the level belongs to.
 * The dialog then edits the public fields directly or through the slider and threshold methods,
 * which keep value and position in step. Saving rebuilds the words from those fields, refreshes
 * the checksums in the image, and then sends the block, the threshold command and the commit in
 * that order. A save needs an earlier opening that got as far as choosing a threshold.
 */
#include "LightSensor.h"

#include <algorithm>
#include <vector>

#include "EEPROMClass.h"
#include "LinkPacket.h"
#include "Proximity.h"
#include "UnitLink.h"

namespace orvel {

// clang-format off
const std::array<CLightSensorLogic::Threshold, 3> CLightSensorLogic::kThresholds = {{
    // name        slider label  low  high  base  command
    {"lighter",    1127,  1480,  120, 160,  280,  ITEM_LIGHT_LIGHTER},
    {"twilight",   1128,  1481,  106, 134,  240,  ITEM_LIGHT_TWILIGHT},
    {"darker",     1129,  1482,   80, 120,  200,  ITEM_LIGHT_DARKER},
}};
// clang-format on

namespace {

// These indexes must match the row order of kThresholds, since they also select entries of the
// value, position and enabled arrays.
constexpr int kLighter = 0;
constexpr int kTwilight = 1;
constexpr int kDarker = 2;

uint8_t Low(uint16_t word) {
    return static_cast<uint8_t>(word & 0xFF);
}
uint8_t High(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
// Both halves are masked, so an int beyond 255 cannot spill into the neighbouring byte. Join(0x12,
// 0x134) gives 0x1234.
uint16_t Join(int high, int low) {
    return static_cast<uint16_t>(((high & 0xFF) << 8) | (low & 0xFF));
}

}  // namespace

CLightSensorLogic::CLightSensorLogic(CBaseEEPROMClass* eeprom, UnitLink* link, bool offline)
    : m_pEEPROM(eeprom), m_pLink(link), m_bOffline(offline) {}

// The first mask must be tested first: the off mode is stored with both masks set, so testing the
// second one first would read it as on without postpark.
int CLightSensorLogic::ModeFromWord(uint16_t word, uint16_t firstMask, uint16_t secondMask) {
    if ((word & firstMask) != 0)
        return kModeOff;
    if ((word & secondMask) != 0)
        return kModeOnWithoutPostpark;
    return kModeOn;
}

uint16_t CLightSensorLogic::WordWithMode(uint16_t word, int mode, uint16_t firstMask,
                                         uint16_t secondMask) {
    // Clearing both masks first removes the old mode and keeps the word's other bits. With masks
    // 0x01 and 0x02, word 0x13 becomes 0x10, and then 0x12 for on without postpark.
    word = static_cast<uint16_t>(word & ~(firstMask | secondMask));
    if (mode == kModeOnWithoutPostpark)
        word = static_cast<uint16_t>(word | secondMask);
    else if (mode == kModeOff)
        word = static_cast<uint16_t>(word | firstMask | secondMask);
    return word;
}

// The index is not checked here, so it must be 0 to 2. For the lighter row, position 120 gives 280
// - 120 = 160, the top of its range.
int CLightSensorLogic::ValueOfPosition(int threshold, int position) {
    return kThresholds[static_cast<size_t>(threshold)].positionBase - position;
}

// The same subtraction as in ValueOfPosition, so each undoes the other. Twilight value 106 gives
// position 240 - 106 = 134.
int CLightSensorLogic::PositionOfValue(int threshold, int value) {
    return kThresholds[static_cast<size_t>(threshold)].positionBase - value;
}

uint16_t CLightSensorLogic::ImageWord(int index) const {
    return m_pEEPROM->Word(index);
}

void CLightSensorLogic::ReadTunings(std::array<int, 3>& values) const {
    const CLayoutRecord& layout = m_pEEPROM->Layout();
    // Two tunings share one word: lighter in the low byte, twilight in the high byte. Writing one
    // of them has to carry the other along.
    const uint16_t thresholds = ImageWord(layout.DuskeyeThresholdWord.word);
    values[kLighter] = Low(thresholds);
    values[kTwilight] = High(thresholds);
    values[kDarker] = Low(ImageWord(layout.DuskeyeThreshold3Word.word));
}

bool CLightSensorLogic::Open() {
    if (m_pEEPROM == nullptr)
        return false;
    const CLayoutRecord& layout = m_pEEPROM->Layout();
    // The code below uses these five layout entries without further checks, so an undefined one
    // ends the opening before the dialog fields are touched.
    if (!layout.DuskeyeLevelWord.defined || !layout.DuskeyeThresholdWord.defined ||
        !layout.DuskeyeThreshold3Word.defined || !layout.DuskeyeSensitivityWord.defined ||
        !layout.DuskeyeMode.defined)
        return false;
    // The returned pointer is not needed. The call is made for the refreshed image, which
    // ImageWord reads below, so it has to come first.
    if (!m_bOffline)
        m_pEEPROM->GetWordPtr(layout.DuskeyeLevelWord.word, true);

    m_nMode = ModeFromWord(ImageWord(layout.DuskeyeMode.word), layout.DuskeyeMode.a,
                           layout.DuskeyeMode.b);
    // A stored byte of 0 becomes 1, the shortest duration the dialog accepts.
    m_nDuration = std::clamp<int>(High(ImageWord(layout.DuskeyeSensitivityWord.word)),
                                  kDurationLow, kDurationHigh);

    const int level = High(ImageWord(layout.DuskeyeLevelWord.word));
    m_nLevel = level;
    std::array<int, 3> values{};
    ReadTunings(values);
    bool adopted = true;
    // Equal tunings resolve in this order, so lighter wins over twilight and twilight over darker.
    if (level == values[kLighter]) {
        m_nThreshold = kLighter;
    } else if (level == values[kTwilight]) {
        m_nThreshold = kTwilight;
    } else if (level == values[kDarker]) {
        m_nThreshold = kDarker;
    } else {
        // The level matches no threshold: it becomes the tuning of the threshold whose range
        // holds it.
        const Threshold& lighter = kThresholds[kLighter];
        const Threshold& twilight = kThresholds[kTwilight];
        const int thresholdWord = layout.DuskeyeThresholdWord.word;
        const int threshold3Word = layout.DuskeyeThreshold3Word.word;
        // The ranges overlap, so the order decides: 125 fits lighter and twilight and goes to
        // lighter, 110 goes to twilight. Whatever fits neither, such as 100, falls to darker.
        if (level >= lighter.low && level <= lighter.high) {
            // Only the low byte is replaced; the twilight tuning in the high byte is carried over.
            adopted = m_pEEPROM->SetWord(thresholdWord, Join(High(ImageWord(thresholdWord)), level));
            m_nThreshold = kLighter;
        } else if (level >= twilight.low && level <= twilight.high) {
            adopted = m_pEEPROM->SetWord(thresholdWord, Join(level, Low(ImageWord(thresholdWord))));
            m_nThreshold = kTwilight;
        } else {
            adopted =
                m_pEEPROM->SetWord(threshold3Word, Join(High(ImageWord(threshold3Word)), level));
            m_nThreshold = kDarker;
        }
        // The words may have just changed, so the tunings are read again before the sliders are
        // set from them.
        ReadTunings(values);
    }

    m_nFocusSlider = -1;
    for (size_t i = 0; i < kThresholds.size(); ++i) {
        const Threshold& row = kThresholds[i];
        // Only the shown value is limited here. A stored lighter tuning of 170 shows as 160 at
        // position 120, and the image keeps 170 until a save.
        m_values[i] = std::clamp(values[i], row.low, row.high);
        m_positions[i] = PositionOfValue(static_cast<int>(i), m_values[i]);
        m_sliderEnabled[i] = level == m_values[i];
        if (m_sliderEnabled[i])
            m_nFocusSlider = static_cast<int>(i);
    }
    return adopted;
}

// Moves the enabled state from the old slider to the new one. An index outside the table is
// ignored, and the tuning values stay as they are.
void CLightSensorLogic::ChangeThreshold(int choice) {
    if (choice < 0 || choice >= static_cast<int>(kThresholds.size()))
        return;
    if (m_nThreshold >= 0)
        m_sliderEnabled[static_cast<size_t>(m_nThreshold)] = false;
    m_nThreshold = choice;
    m_sliderEnabled[static_cast<size_t>(choice)] = true;
}

void CLightSensorLogic::MoveSlider(int threshold, int position) {
    if (threshold < 0 || threshold >= static_cast<int>(kThresholds.size()))
        return;
    const size_t i = static_cast<size_t>(threshold);
    // The position is taken as it comes, without a range check, so the slider control itself must
    // keep to the row's limits.
    m_positions[i] = position;
    m_values[i] = ValueOfPosition(threshold, position);
}

void CLightSensorLogic::StepSlider(int threshold, int direction) {
    if (threshold < 0 || threshold >= static_cast<int>(kThresholds.size()) || direction == 0)
        return;
    const size_t i = static_cast<size_t>(threshold);
    const Threshold& row = kThresholds[i];
    // A step right from lighter value 140 gives 139, which is position 141. At 120 the clamp holds
    // the value, so another step right changes nothing.
    const int value = std::clamp(m_values[i] - (direction > 0 ? 1 : -1), row.low, row.high);
    MoveSlider(threshold, PositionOfValue(threshold, value));
}

bool CLightSensorLogic::Save() {
    // The threshold is still -1 until an opening has chosen one, and it indexes the tables below.
    if (m_pEEPROM == nullptr || m_nThreshold < 0)
        return false;
    const CLayoutRecord& layout = m_pEEPROM->Layout();
    const int first = layout.DuskeyeFirst.word;
    const int last = layout.DuskeyeLast.word;
    const uint16_t* image = m_pEEPROM->GetWordPtr(0, false);
    // Working on a copy keeps the block's unedited words at their image values.
    std::vector<uint16_t> block(image + first, image + last + 1);
    auto put = [&](int index, uint16_t value) {
        // The index is an absolute word number, so the word must lie inside the block for the
        // subtraction to hit a valid element.
        block[static_cast<size_t>(index - first)] = value;
    };

    const int modeWord = layout.DuskeyeMode.word;
    const int sensitivityWord = layout.DuskeyeSensitivityWord.word;
    const int thresholdWord = layout.DuskeyeThresholdWord.word;
    const int threshold3Word = layout.DuskeyeThreshold3Word.word;
    const int levelWord = layout.DuskeyeLevelWord.word;

    put(modeWord, WordWithMode(image[modeWord], m_nMode, layout.DuskeyeMode.a, layout.DuskeyeMode.b));
    put(sensitivityWord, Join(m_nDuration, Low(image[sensitivityWord])));
    // Save takes the tunings from the slider positions, not from m_values, so code that changes a
    // value must update its position too.
    std::array<int, 3> tunings{};
    for (size_t i = 0; i < tunings.size(); ++i)
        tunings[i] = ValueOfPosition(static_cast<int>(i), m_positions[i]);
    put(thresholdWord, Join(tunings[kTwilight], tunings[kLighter]));
    put(threshold3Word, Join(High(image[threshold3Word]), tunings[kDarker]));
    const Threshold& chosen = kThresholds[static_cast<size_t>(m_nThreshold)];
    const int levelByte = tunings[static_cast<size_t>(m_nThreshold)];
    // With a unit attached the unit sets its level itself on the threshold command.
    if (m_bOffline)
        put(levelWord, Join(levelByte, Low(image[levelWord])));

    // The block holds both checksum words of the unit (62 and 64) and words they cover: they
    // are computed over the new words before the block goes out, so the unit is never left
    // with a checksum of the old ones.
    uint16_t* words = m_pEEPROM->GetWordPtr(0, false);
    std::copy(block.begin(), block.end(), words + first);
    m_pEEPROM->UpdateChecksums();
    // UpdateChecksums works on the image, so its results have to be copied back into the block
    // that is sent.
    std::copy(words + first, words + last + 1, block.begin());

    const bool written = m_pEEPROM->WriteRange(first, block.data(), last - first);
    // Starting at LINK_OK means a missing link does not count as a failed command.
    uint32_t status = LINK_OK;
    if (m_pLink != nullptr) {
        const uint8_t data[] = {OP_SET, chosen.command};
        CLinkPacket request(NODE_CONTROL_UNIT, NODE_PROGRAM, data, sizeof data, 0);
        CLinkPacket reply = CLinkPacket::ReceiveBuffer();
        status = m_pLink->SendCommand(request, reply, kTimeoutMs);
    }
    // The commit is sent whatever the earlier steps returned; their results only enter the return
    // value.
    const bool committed = m_pEEPROM->Commit();
    return written && status == LINK_OK && committed;
}

}  // namespace orvel

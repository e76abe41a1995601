#include "FactoryImage.h"

#include <cstdio>

#include "EEPROMClass.h"

namespace orvel::sim {
namespace {

void SetByte(CBaseEEPROMClass& m, const ByteField& field, uint8_t value) {
    if (!field.defined)
        return;
    uint16_t* word = m.GetWordPtr(field.word, false);
    if (field.mask == 0xFF00) {
        *word = static_cast<uint16_t>((*word & 0x00FF) | (value << 8));
    } else {
        *word = static_cast<uint16_t>((*word & 0xFF00) | value);
    }
}

void SetHighByte(CBaseEEPROMClass& m, const WordIndex& index, uint8_t value) {
    if (!index.defined)
        return;
    uint16_t* word = m.GetWordPtr(index.word, false);
    *word = static_cast<uint16_t>((*word & 0x00FF) | (value << 8));
}

void SetLowByte(CBaseEEPROMClass& m, const WordIndex& index, uint8_t value) {
    if (!index.defined)
        return;
    uint16_t* word = m.GetWordPtr(index.word, false);
    *word = static_cast<uint16_t>((*word & 0xFF00) | value);
}

void SetFlag(CBaseEEPROMClass& m, const FlagField& flag) {
    if (flag.defined)
        *m.GetWordPtr(flag.word, false) |= flag.mask;
}

}  // namespace

std::string FactorySerial(const CSystemEntry& entry, size_t rowIndex) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05zu", (rowIndex + 1) % 100000);
    return entry.key + digits + "A0AA";
}

size_t RowIndexOf(const CSystemEntry& entry) {
    const auto& entries = SystemTable().Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].key == entry.key)
            return i;
    }
    return entries.size();
}

std::vector<uint16_t> BuildFactoryImage(const CSystemEntry& entry, size_t rowIndex) {
    OfflineUnitLink offline;
    MemoryServices services;
    services.link = &offline;
    std::unique_ptr<CBaseEEPROMClass> memory = CreateEEPROMClass(entry.ecuType, services);
    if (!memory)
        return {};
    const int count = memory->GetWordCount();
    uint16_t* image = memory->GetWordPtr(0, false);
    for (int i = 0; i < count; ++i)
        image[i] = 0;

    // Calibration of the battery reading (1.000), and the date the unit was programmed.
    image[1] = 1000;
    image[2] = (1 << 8) | 15;
    image[3] = 2004;
    image[4] = (9 << 8) | 30;

    const std::string serial = FactorySerial(entry, rowIndex);
    for (int i = 0; i < 6; ++i) {
        image[8 + i] = static_cast<uint16_t>((static_cast<uint8_t>(serial[2 * i]) << 8) |
                                             static_cast<uint8_t>(serial[2 * i + 1]));
    }

    // Features: the values an installer finds on a new unit.
    const CLayoutRecord& layout = memory->Layout();
    SetByte(*memory, layout.InstValue10, 10);
    SetByte(*memory, layout.InstValue11, 10);
    SetByte(*memory, layout.InstValue12, 10);
    SetByte(*memory, layout.InstValue23, 10);
    if (entry.ecuType != 1) {
        SetByte(*memory, layout.StarterVoltageThreshold, 150);     // about 10.9 V
        SetByte(*memory, layout.StarterTemperatureThreshold, 79);  // -15 degrees
    }
    SetHighByte(*memory, layout.StarterShutdownWord, 15);  // minutes
    SetLowByte(*memory, layout.StarterIntervalWord, 60);   // two hours, in 2-minute units
    SetHighByte(*memory, layout.StarterTimerBWord, 50);    // 0.50 s
    SetFlag(*memory, layout.InstOption3);
    SetFlag(*memory, layout.UserOption1);

    if (entry.ecuType == 1) {
        // Light sensor: lighter 140, twilight 122 (in use), darker 90; headlights 30 s.
        SetLowByte(*memory, layout.DuskeyeThresholdWord, 140);
        SetHighByte(*memory, layout.DuskeyeThresholdWord, 122);
        SetLowByte(*memory, layout.DuskeyeThreshold3Word, 90);
        SetHighByte(*memory, layout.DuskeyeLevelWord, 122);
        SetHighByte(*memory, layout.DuskeyeSensitivityWord, 30);
        // Proximity sensor: warning level 16, alarm level 12.
        if (layout.ProximityWord.defined)
            image[layout.ProximityWord.word] = (16 << 8) | 12;
    }

    // No remote learned yet: the records are erased.
    for (const WordIndex* remote :
         {&layout.RemoteWord1, &layout.RemoteWord2, &layout.RemoteWord3, &layout.RemoteWord4}) {
        if (!remote->defined)
            continue;
        for (int w = 0; w < 8; ++w)
            image[remote->word + w] = 0xFFFF;
    }
    // Button assignments: arm and disarm with button code 2 on every bank.
    image[127] = 0x2222;

    // Siren: tones 1 to 6, every slot enabled; no valet code; the regional variant bit.
    memory->SetSirenTones({1, 2, 3, 4, 5, 6});
    memory->SetSirenOptions(0);
    memory->SetValetCode(0);
    image[2] = (1 << 8) | 15;  // the valet code write stamped today's date: keep the factory's
    image[3] = 2004;
    image[4] = (9 << 8) | 30;
    memory->SetVariant(entry.variant != 0);
    // The standard checksum sums its own previous byte: compute it once from zero, so the
    // image holds the complement of the block's other bytes.
    if (layout.ChecksumWord.defined)
        image[layout.ChecksumWord.word] &= 0xFF00;
    memory->UpdateChecksums();
    return std::vector<uint16_t>(image, image + count);
}

}  // namespace orvel::sim

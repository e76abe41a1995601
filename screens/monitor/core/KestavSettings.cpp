/*
 * Ties the Kestav form's controls to fields of the unit's memory image through one binding table.
 * Loading decodes the image into the model and the valet text. Programming runs the other way: it
 * lays the model's values and the valet code over a copy of the installer block and writes that
 * copy. Both need the context's EEPROM object and stop at once without it.
 */
#include "KestavSettings.h"

#include <cstdio>

#include "EEPROMClass.h"
#include "LinkPacket.h"
#include "ValetCodeText.h"

namespace orvel {

namespace {

using L = CLayoutRecord;

constexpr uint8_t kLearnCommand = 0x1A;

// clang-format off
const std::vector<BindingRow> kKestavRows = {
    // control, kind, field, code
    {3105, Kind::Radio, &L::TesselOptionA, Code::N},
    {1070, Kind::Radio, &L::HornSirenMode, Code::N},
    {1068, Kind::Radio, &L::InstOption7,   Code::F},
    {1009, Kind::Radio, &L::UserChoice2,   Code::U2S},
    {CKestavSettingsCore::kLearnedValue, Kind::Shown, HighByte(&L::LearnedValueWord), Code::B},
};
// clang-format on

}  // namespace

const std::vector<BindingRow>& CKestavSettingsCore::Rows() const {
    return kKestavRows;
}

const std::vector<int>& CKestavSettingsCore::EditButtons() const {
    // Static because the function hands out a reference that must outlive the call.
    static const std::vector<int> none;
    return none;
}

void CKestavSettingsCore::Enter() {
    LoadFromImage();
}

void CKestavSettingsCore::LoadFromImage() {
    if (!HasSettings())
        return;
    CProgrammingScreenCore::LoadFromImage();
    char text[8];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(m_context.eeprom->GetValetCode()));
    m_sValetText = text;
}

bool CKestavSettingsCore::ProgramUnit() {
    if (!HasSettings())
        return false;
    const CLayoutRecord& layout = m_context.eeprom->Layout();
    const int first = layout.InstallerBlockFirst.word;
    std::string trimmed;
    const uint16_t code = ValetCodeFromText(m_sValetText, &trimmed);
    // Only an entry that reduces to "0" is written back to the field; other text stays as typed.
    if (trimmed == "0")
        m_sValetText = trimmed;
    // Starting from the image's words lets those bound to no control go out with their present
    // value.
    std::vector<uint16_t> block = CopyBlock(first, layout.InstallerBlockLast.word);
    ProgramRows(Rows(), Binding(), m_model, first, block);
    PlaceValetCode(Placement(), layout, code, first, block);
    return WriteBlock(first, block);
}

EventResult CKestavSettingsCore::OnChoice(int, int) {
    return {true, ScreenRequest::None};
}

EventResult CKestavSettingsCore::OnButton(int id) {
    if (id == kLearnButton) {
        Learn();
        return {};
    }
    return CUserScreenCore::OnButton(id);
}

void CKestavSettingsCore::Learn() {
    // The learn command goes out even without a memory object; only the read-back depends on one.
    Send(NODE_CONTROL_UNIT, {OP_SET, kLearnCommand}, 0);
    if (!HasSettings())
        return;
    const CLayoutRecord& layout = m_context.eeprom->Layout();
    const uint16_t* word = m_context.eeprom->GetWordPtr(layout.LearnedValueWord.word, true);
    // Without a word to decode, the value shown before stays.
    if (word == nullptr)
        return;
    const FieldSpec spec = FieldRef(HighByte(&L::LearnedValueWord)).Resolve(layout);
    m_model.SetText(kLearnedValue, FormatInt(Decode(Code::B, spec, *word)));
}

}  // namespace orvel

/*
 * Keeps a feature screen's form model in step with the control unit's image. Loading decodes image
 * words through the binding table into the model; programming copies a block of words, lets the
 * screen change the copy, then writes and commits it. User events arrive after the view has stored
 * the new value, and flag controls that share bits are aligned before the screen's own handler
 * runs.
 */
#include "ProgrammingScreen.h"

#include <algorithm>

#include "EEPROMClass.h"
#include "LinkPacket.h"
#include "UnitLink.h"

namespace orvel {

CProgrammingScreenCore::CProgrammingScreenCore(const ProgrammingContext& context)
    : m_context(context) {}

BindingContext CProgrammingScreenCore::Binding() const {
    BindingContext binding;
    binding.layout = &m_context.eeprom->Layout();
    binding.ecuType = m_context.ecuType;
    binding.unitVersion = m_context.unitVersion;
    return binding;
}

const uint16_t* CProgrammingScreenCore::Image() const {
    return m_context.eeprom->GetWordPtr(0, false);
}

void CProgrammingScreenCore::LoadFromImage() {
    LoadRows(Rows(), Binding(), Image(), m_model);
}

bool CProgrammingScreenCore::StampDate() {
    return m_context.eeprom->StampProgrammingDate();
}

// Both ends are inclusive, and the copy stops at the end of the image: in an image of 100 words,
// 98 to 105 gives two words, 98 and 99. Element 0 is image word `first`, so a word's index in the
// block is word minus first.
std::vector<uint16_t> CProgrammingScreenCore::CopyBlock(int first, int last) const {
    const uint16_t* image = Image();
    const int count = m_context.eeprom->GetWordCount();
    std::vector<uint16_t> block;
    for (int i = first; i <= last && i < count; ++i)
        block.push_back(image[i]);
    return block;
}

bool CProgrammingScreenCore::WriteBlock(int first, std::vector<uint16_t>& block) {
    const bool written =
        m_context.eeprom->WriteRange(first, block.data(), static_cast<int>(block.size()));
    // The commit runs even when the write failed; holding both results in variables keeps && from
    // skipping it.
    const bool committed = m_context.eeprom->Commit();
    return written && committed;
}

uint32_t CProgrammingScreenCore::Send(uint8_t destination, std::initializer_list<uint8_t> data,
                                      uint8_t driverFlag, uint8_t* replyData, size_t replyCount) {
    // Without a link the command counts as done, and replyData keeps what the caller put there.
    if (m_context.link == nullptr)
        return LINK_OK;
    CLinkPacket request(destination, NODE_PROGRAM, data.begin(), data.size(), driverFlag);
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    const uint32_t status = m_context.link->SendCommand(request, reply, 500);
    // The bytes are copied whatever the status, so only the returned status tells whether they
    // mean anything.
    for (size_t i = 0; i < replyCount; ++i)
        replyData[i] = reply.Data(i);
    return status;
}

EventResult CProgrammingScreenCore::Choice(int valueId, int buttonId) {
    // Linked controls are updated first, so that OnChoice sees them already matching the change.
    FollowSharedBits(valueId);
    return OnChoice(valueId, buttonId);
}

EventResult CProgrammingScreenCore::OnChoice(int, int) {
    return {true, ScreenRequest::None};
}

namespace {

bool IsFlagRow(const BindingRow& row) {
    return (row.kind == Kind::Radio || row.kind == Kind::Check) &&
           (row.code == Code::F || row.code == Code::N);
}

}  // namespace

std::vector<const BindingRow*> CProgrammingScreenCore::RowsSharingBits(
    const BindingRow& row) const {
    std::vector<const BindingRow*> sharing;
    if (m_context.eeprom == nullptr)
        return sharing;  // a unit without a known layout shows no features
    const BindingContext binding = Binding();
    if (!IsFlagRow(row) || !RowApplies(row, binding))
        return sharing;
    const FieldSpec spec = row.field.Resolve(*binding.layout);
    for (const BindingRow& other : Rows()) {
        // Another row for the same control is skipped as well, so a control is never paired with
        // itself.
        if (other.control == row.control || !IsFlagRow(other) || !RowApplies(other, binding))
            continue;
        const FieldSpec otherSpec = other.field.Resolve(*binding.layout);
        if (otherSpec.word == spec.word && otherSpec.mask == spec.mask)
            sharing.push_back(&other);
    }
    return sharing;
}

std::vector<CProgrammingScreenCore::SharedBits> CProgrammingScreenCore::SharedBitPairs() const {
    std::vector<SharedBits> pairs;
    // Pointer order stands for table order below. This needs Rows() to return the same vector on
    // each call, because RowsSharingBits calls it again.
    const std::vector<BindingRow>& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        for (const BindingRow* other : RowsSharingBits(rows[i])) {
            // Each pair once: from the row that comes first in the table.
            if (other > &rows[i])
                pairs.push_back({rows[i].control, other->control, other->code != rows[i].code});
        }
    }
    return pairs;
}

std::string CProgrammingScreenCore::SharedBitsTip(const std::string& otherCaption,
                                                  bool inverted) {
    return "On this unit this setting is the same as \"" + otherCaption + "\"" +
           (inverted ? ", the other way round" : "") + ": changing one changes the other.";
}

void CProgrammingScreenCore::FollowSharedBits(int valueId) {
    const BindingContext binding = Binding();
    for (const BindingRow& changed : Rows()) {
        if (changed.control != valueId)
            continue;
        const std::vector<const BindingRow*> sharing = RowsSharingBits(changed);
        if (sharing.empty())
            continue;
        // The new value is encoded into a copy of the image word, and each linked control is
        // decoded from that result with its own code. The image itself does not change here.
        const FieldSpec spec = changed.field.Resolve(*binding.layout);
        const uint16_t written =
            Encode(changed.code, spec, Image()[spec.word], m_model.Value(changed.control));
        for (const BindingRow* other : sharing) {
            const FieldSpec otherSpec = other->field.Resolve(*binding.layout);
            m_model.SetValue(other->control, Decode(other->code, otherSpec, written));
        }
    }
}

EventResult CProgrammingScreenCore::OnButton(int) {
    return {};
}

EventResult CProgrammingScreenCore::OnSpin(int, int) {
    return {};
}

EventResult CProgrammingScreenCore::OnSlider(int, int) {
    return {};
}

EventResult CProgrammingScreenCore::OnEdited(int) {
    return {true, ScreenRequest::None};
}

EventResult CProgrammingScreenCore::StepEntry(int entryId, int spinId, int delta) {
    int low = 0;
    int high = 255;
    if (auto range = m_model.Range(spinId)) {
        low = range->first;
        high = range->second;
    }
    const int value = m_model.Value(entryId);
    // A step past the limit is refused, not clamped: with a range of 0 to 255, 253 plus 5 stays
    // 253. Only the limit in the direction of travel is tested, so 300 can still step down to 299.
    // The event counts as an edit either way.
    const int stepped = value + delta;
    const bool beyond = (delta > 0 && stepped > high) || (delta < 0 && stepped < low);
    if (!beyond)
        m_model.SetValue(entryId, stepped);
    return {true, ScreenRequest::None};
}

}  // namespace orvel

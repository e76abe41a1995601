/*
 * Moves values between a unit's memory words and a form model, driven by tables of rows. Both
 * directions filter rows through RowApplies and resolve each field against the unit's layout, so
 * one table serves several ECU types. LoadRows decodes from the full image, indexed by absolute
 * word, while ProgramRows encodes into a block that starts at a given word. ShowPairChecks depends
 * on values already in the model, so it runs after the rows are loaded.
 */
#include "Binding.h"

#include <algorithm>
#include <cstdio>

namespace orvel {

FieldSpec FieldRef::Resolve(const CLayoutRecord& layout) const {
    FieldSpec spec;
    // Only choice fields carry the three values a, b and c; the other kinds pass zeros. A
    // reference that was never set leaves the spec at its defaults.
    if (auto flag = std::get_if<FlagField CLayoutRecord::*>(&m_ref)) {
        const FlagField& f = layout.*(*flag);
        spec = {f.defined, f.word, f.mask, 0, 0, 0};
    } else if (auto choice = std::get_if<ChoiceField CLayoutRecord::*>(&m_ref)) {
        const ChoiceField& f = layout.*(*choice);
        spec = {f.defined, f.word, f.field, f.a, f.b, f.c};
    } else if (auto byte = std::get_if<ByteField CLayoutRecord::*>(&m_ref)) {
        const ByteField& f = layout.*(*byte);
        spec = {f.defined, f.word, f.mask, 0, 0, 0};
    } else if (auto wordByte = std::get_if<WordByte>(&m_ref)) {
        const WordIndex& f = layout.*(wordByte->word);
        spec = {f.defined, f.word, wordByte->mask, 0, 0, 0};
    }
    return spec;
}

bool TypeSet::Contains(int type, int unitVersion) const {
    // The version floor is tested before the type list, so it also holds for an empty set. With
    // types {5, 7} and a floor of 3 on type 7, type 7 at version 2 is refused, at version 3 it is
    // accepted, and type 5 passes at any version.
    if (m_versionType != 0 && type == m_versionType && unitVersion < m_minVersion)
        return false;
    return m_types.empty() || std::find(m_types.begin(), m_types.end(), type) != m_types.end();
}

bool RowApplies(const BindingRow& row, const BindingContext& context) {
    if (!row.types.Contains(context.ecuType, context.unitVersion))
        return false;
    if (!row.field.Resolve(*context.layout).defined)
        return false;
    // A second field counts only when the row names one; then both must exist in the layout.
    if (row.field2.IsSet() && !row.field2.Resolve(*context.layout).defined)
        return false;
    return true;
}

PairCheck CheckForChoice(int choiceIndex) {
    if (choiceIndex == 0)
        return PairCheck::Direct;
    if (choiceIndex == 1)
        return PairCheck::Inverted;
    // Any index other than 0 or 1 lands here, negative ones included.
    return PairCheck::None;
}

void ShowPairChecks(const std::vector<BindingRow>& rows, const BindingContext& context,
                    CFormModel& model) {
    for (const BindingRow& row : rows) {
        if (row.kind != Kind::CheckPair || !RowApplies(row, context))
            continue;
        const PairCheck shown = CheckForChoice(model.Value(row.control3));
        // Each check is hidden unless it is the one called for, so a choice of None hides both.
        model.SetHidden(row.control, shown != PairCheck::Direct);
        model.SetHidden(row.control2, shown != PairCheck::Inverted);
    }
}

void LoadRows(const std::vector<BindingRow>& rows, const BindingContext& context,
              const uint16_t* image, CFormModel& model) {
    for (const BindingRow& row : rows) {
        if (!RowApplies(row, context))
            continue;
        const FieldSpec spec = row.field.Resolve(*context.layout);
        const uint16_t w = image[spec.word];
        switch (row.kind) {
            case Kind::Radio:
            case Kind::Check:
                model.SetValue(row.control, Decode(row.code, spec, w));
                break;
            case Kind::Integer:
                // The clamp changes what is shown, not the image: with the default range 1..255, a
                // stored 0 appears as 1. It needs low to be no greater than high.
                model.SetValue(row.control,
                               std::clamp(Decode(row.code, spec, w), row.low, row.high));
                break;
            case Kind::Slider: {
                const int position = Decode(row.code, spec, w);
                model.SetValue(row.control, position);
                if (row.control2 != 0)
                    model.SetText(row.control2, FormatHundredths(position));
                break;
            }
            case Kind::Shown:
                model.SetText(row.control, FormatInt(Decode(row.code, spec, w)));
                break;
            case Kind::OptionPair: {
                const FieldSpec second = row.field2.Resolve(*context.layout);
                // A pair with only one flag set reads as 1, the same as a pair with none set.
                const bool both = Decode(Code::F, spec, w) != 0 &&
                                  Decode(Code::F, second, image[second.word]) != 0;
                model.SetValue(row.control, both ? 0 : 1);
                break;
            }
            case Kind::CheckPair: {
                const int flag = Decode(Code::F, spec, w);
                model.SetValue(row.control, flag);
                model.SetValue(row.control2, flag ? 0 : 1);
                break;
            }
        }
    }
    // Done after the loop because the choice in control3 may be loaded by a row further down the
    // table.
    ShowPairChecks(rows, context, model);
}

bool EncodeInBlock(Code code, const FieldSpec& spec, int value, int first,
                   std::vector<uint16_t>& block) {
    // Turns the absolute word into a block index: with first 48, word 50 is index 2, while word 40
    // gives -8 and is refused.
    const int index = spec.word - first;
    if (!spec.defined || index < 0 || index >= static_cast<int>(block.size()))
        return false;
    // The current word goes into the encoding, so several rows can share one word, each building
    // on what the row before it wrote.
    block[index] = Encode(code, spec, block[index], value);
    return true;
}

void ProgramRows(const std::vector<BindingRow>& rows, const BindingContext& context,
                 const CFormModel& model, int first, std::vector<uint16_t>& block) {
    for (const BindingRow& row : rows) {
        if (!RowApplies(row, context))
            continue;
        const FieldSpec spec = row.field.Resolve(*context.layout);
        switch (row.kind) {
            case Kind::Radio:
            case Kind::Check:
            case Kind::Slider:
                EncodeInBlock(row.code, spec, model.Value(row.control), first, block);
                break;
            case Kind::Integer: {
                // The limit for entry can be wider than the one for loading. With high 100 and
                // entryHigh 120, a loaded 110 is shown as 100, but an entered 110 is written as
                // 110.
                const int entryHigh = row.entryHigh != 0 ? row.entryHigh : row.high;
                const int value = std::clamp(model.Value(row.control), row.low, entryHigh);
                EncodeInBlock(row.code, spec, value, first, block);
                break;
            }
            case Kind::Shown:
                break;
            case Kind::OptionPair: {
                // Both flags get the same value, so a pair that was mixed in the image ends up
                // either fully set or fully cleared.
                const int on = model.Value(row.control) == 0 ? 1 : 0;
                EncodeInBlock(Code::F, spec, on, first, block);
                EncodeInBlock(Code::F, row.field2.Resolve(*context.layout), on, first, block);
                break;
            }
            case Kind::CheckPair: {
                int flag = 1;
                // Only the check that the choice calls for is read. Under Inverted a ticked
                // control2 writes 0, and with None the flag is written as 1 whatever the checks
                // hold.
                switch (CheckForChoice(model.Value(row.control3))) {
                    case PairCheck::Direct:
                        flag = model.Value(row.control) != 0 ? 1 : 0;
                        break;
                    case PairCheck::Inverted:
                        flag = model.Value(row.control2) != 0 ? 0 : 1;
                        break;
                    case PairCheck::None:
                        flag = 1;
                        break;
                }
                EncodeInBlock(Code::F, spec, flag, first, block);
                break;
            }
        }
    }
}

std::string FormatInt(int value) {
    return std::to_string(value);
}

std::string FormatHundredths(int hundredths) {
    char text[32];
    // Dividing by 100.0 keeps the fraction that integer division would drop: 150 gives "1.50" and
    // 5 gives "0.05".
    std::snprintf(text, sizeof text, "%.2f", hundredths / 100.0);
    return text;
}

}  // namespace orvel

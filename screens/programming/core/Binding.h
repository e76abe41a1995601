#pragma once
// The binding engine of the programming screens. A screen is described by a table of rows, each
// tying one control (or a pair of controls) to one feature of the layout record with one
// encoding and the ECU types it applies to. Loading decodes every applicable row from the image
// into the form model; programming encodes every applicable row into a working copy of the
// screen's block, so that only the bits of each row's field change.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "FieldCodec.h"
#include "FormModel.h"
#include "LayoutRecord.h"

namespace orvel {

// One byte of a plain word index (a word whose high or low byte holds a value).
struct WordByte {
    WordIndex CLayoutRecord::*word;
    uint16_t mask;  // 0xFF00 or 0x00FF
};
inline WordByte HighByte(WordIndex CLayoutRecord::*word) {
    return {word, 0xFF00};
}
inline WordByte LowByte(WordIndex CLayoutRecord::*word) {
    return {word, 0x00FF};
}

// A named field of the layout record, of any kind, resolved against a record when used.
class FieldRef {
public:
    FieldRef() = default;
    FieldRef(FlagField CLayoutRecord::*flag) : m_ref(flag) {}
    FieldRef(ChoiceField CLayoutRecord::*choice) : m_ref(choice) {}
    FieldRef(ByteField CLayoutRecord::*byte) : m_ref(byte) {}
    FieldRef(WordByte byte) : m_ref(byte) {}

    bool IsSet() const { return !std::holds_alternative<std::monostate>(m_ref); }
    FieldSpec Resolve(const CLayoutRecord& layout) const;

private:
    std::variant<std::monostate, FlagField CLayoutRecord::*, ChoiceField CLayoutRecord::*,
                 ByteField CLayoutRecord::*, WordByte>
        m_ref;
};

// ECU types a row applies to; an empty set means every type of the screen.
class TypeSet {
public:
    TypeSet() = default;
    TypeSet(std::initializer_list<int> types) : m_types(types) {}
    // The same set, where `type` counts only for units whose version byte is at least
    // `minVersion`.
    TypeSet WithVersionFloor(int type, int minVersion) const {
        TypeSet set = *this;
        set.m_versionType = type;
        set.m_minVersion = minVersion;
        return set;
    }
    bool Contains(int type, int unitVersion = 0) const;

private:
    std::vector<int> m_types;
    int m_versionType = 0;
    int m_minVersion = 0;
};

enum class Kind {
    Radio,       // radio group, value = index of the chosen button
    Check,       // check box, value 0 or 1
    Integer,     // number entry (with its spin), value clamped to [low, high] when loaded
    Slider,      // slider position = the byte value
    Shown,       // text showing a byte with "%d"; never written back
    OptionPair,  // radio of two flags: 0 when both set, else 1; writing 0 sets both, 1 clears both
    CheckPair,   // one flag on two checks that depend on the choice row `control3` (see below)
};

// One row of a binding table.
//
// CheckPair: `control` shows the flag directly and `control2` shows it inverted. Which of them
// applies follows the choice in `control3` (a C2 choice): index 0 → `control`, index 1 →
// `control2`, index 2 → neither, and programming sets the flag.
struct BindingRow {
    int control = 0;
    Kind kind = Kind::Radio;
    FieldRef field = {};
    Code code = Code::F;
    TypeSet types = {};
    int low = 1;  // Integer: range a loaded value is clamped to
    int high = 255;
    int entryHigh = 0;     // Integer: highest value the entry accepts (0: the same as high)
    FieldRef field2 = {};  // OptionPair: the second flag
    int control2 = 0;
    int control3 = 0;
};

// Everything a row needs to know about the unit in hand.
struct BindingContext {
    const CLayoutRecord* layout = nullptr;
    int ecuType = 0;
    int unitVersion = 0;
};

// Whether a row is loaded and programmed for this unit: its types contain the ECU type and its
// fields exist in the type's layout.
bool RowApplies(const BindingRow& row, const BindingContext& context);

// Sets the model's values of every applicable row from the image (`image` holds at least every
// word the rows name).
void LoadRows(const std::vector<BindingRow>& rows, const BindingContext& context,
              const uint16_t* image, CFormModel& model);

// Applies one encoding to the word of `spec` inside `block`, which holds image words
// first..first + block.size() - 1. False, and the block unchanged, when the field is not
// defined or its word lies outside the block.
bool EncodeInBlock(Code code, const FieldSpec& spec, int value, int first,
                   std::vector<uint16_t>& block);

// Writes every applicable row from the model into `block`, which holds image words
// first..first + block.size() - 1. A row whose word lies outside the block is not written.
void ProgramRows(const std::vector<BindingRow>& rows, const BindingContext& context,
                 const CFormModel& model, int first, std::vector<uint16_t>& block);

// Which of a CheckPair's two checks shows for a choice index: the direct one, the inverted one,
// or none.
enum class PairCheck { Direct, Inverted, None };
PairCheck CheckForChoice(int choiceIndex);
// Shows the check of every applicable CheckPair row that the current choice calls for.
void ShowPairChecks(const std::vector<BindingRow>& rows, const BindingContext& context,
                    CFormModel& model);

// "%d" and "%.2f" texts as the screens show them.
std::string FormatInt(int value);
std::string FormatHundredths(int hundredths);

}  // namespace orvel

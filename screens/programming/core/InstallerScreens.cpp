/*
 * Drives four installer screens from tables: binding rows tie a control id to a layout field and
 * an encoding, and visibility rows say per ECU type what to hide, show or relabel. Each Enter
 * fills the model from the image, sets the ranges, applies the visibility rows and then any rules
 * that enable or disable controls. Choice and slider handlers work on the model, while the learn
 * and test buttons send commands at once. ProgramUnit encodes the rows from the model into the
 * installer block. The screens share m_model and m_context with their base class, so the order of
 * steps within Enter matters.
 */
#include "InstallerScreens.h"

#include <algorithm>
#include <string>

#include "EEPROMClass.h"
#include "LinkPacket.h"
#include "Visibility.h"

namespace orvel {

namespace {

using L = CLayoutRecord;

// Controls every installer screen shares.
constexpr int kLearnButton = 1067;
constexpr int kLearnedValue = 1342;
// The entry and the spin that steps it have separate ids: the value is kept under the entry, the
// range under the spin.
constexpr int kValue10 = 1932;
constexpr int kValue10Spin = 1072;

bool IsOneOf(int value, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Common

bool CInstallerScreenCore::ProgramUnit() {
    const CLayoutRecord& layout = m_context.eeprom->Layout();
    const int first = layout.InstallerBlockFirst.word;
    const int last = layout.InstallerBlockLast.word;
    // Rows() is virtual, so this one function serves each screen's table. The row writer needs
    // first because layout fields name words of the whole image, while the block starts at that
    // word.
    return ProgramBlock(first, last, [&](std::vector<uint16_t>& block) {
        ProgramRows(Rows(), Binding(), m_model, first, block);
    });
}

int CInstallerScreenCore::EntryOfSpin(int spinId) const {
    // 0 stands for "no entry", which OnSpin tests for, so 0 cannot be used as an entry id.
    // Overrides check their own spins first and then fall back to this one.
    return spinId == kValue10Spin ? kValue10 : 0;
}

EventResult CInstallerScreenCore::OnSpin(int spinId, int delta) {
    const int entry = EntryOfSpin(spinId);
    if (entry == 0)
        return {};
    return StepEntry(entry, spinId, delta);
}

void CInstallerScreenCore::Learn(uint16_t byteMask) {
    Send(NODE_CONTROL_UNIT, {OP_SET, 0x1A}, 0);
    Send(NODE_STARTER, {OP_SET, 0x10, 0x00}, 0);
    const CLayoutRecord& layout = m_context.eeprom->Layout();
    // Read after both commands, since the learning can change the byte and the words held from
    // before would show the old value.
    const uint16_t* word = m_context.eeprom->GetWordPtr(layout.LearnedValueWord.word, true);
    // With no word to read, 1342 keeps the text it had.
    if (word == nullptr)
        return;
    // Code::B uses just the mask, so a, b and c stay 0. With the word 0x2A07, mask 0xFF00 shows 42
    // and mask 0x00FF shows 7.
    const FieldSpec spec{true, layout.LearnedValueWord.word, byteMask, 0, 0, 0};
    m_model.SetText(kLearnedValue, FormatInt(Decode(Code::B, spec, *word)));
}

// This only disables and never enables, so it can follow the visibility step without undoing it.
// Both conditions may hold at once.
void CInstallerScreenCore::DisableLearnWhenUnavailable(
    std::initializer_list<int> whenStarterModule) {
    if (m_context.offline)
        m_model.Enable(kLearnButton, false);
    if (m_context.starterModule) {
        for (int id : whenStarterModule)
            m_model.Enable(id, false);
    }
}

// ---------------------------------------------------------------------------------------------
// ECU type 1

namespace {

constexpr int kWindowControlCheck = 1430;
constexpr int kWindowTestButton = 1058;
// Control ids belong to a form: 1068 is a button here but a radio group in the tables for types 2,
// 5, 6 and for 3, 4, 7, 8, 9, 20.
constexpr int kWindowModuleButton = 1068;

// The rows carry no type lists because the screen serves a single type. 1430 uses the inverted
// code, so it reads as 1 when the field's bits are clear. The low byte bound to 1342 must agree
// with the mask 0x00FF that OnButton hands to Learn, or the box would show another byte after
// learning than after loading.
const std::vector<BindingRow> kInstallerRows = {
    // control, kind, field, code
    {1065, Kind::Radio, &L::InstOption8, Code::F},
    {1086, Kind::Radio, &L::InstOption20, Code::F},
    {1073, Kind::Radio, &L::InstChoice13, Code::C1},
    {1088, Kind::Radio, &L::InstOption21, Code::F},
    {1076, Kind::Radio, &L::InstChoice17, Code::C1},
    {1090, Kind::Radio, &L::InstOption22, Code::F},
    {1079, Kind::Radio, &L::InstChoice18, Code::C1},
    {1069, Kind::Radio, &L::HornSirenMode, Code::F},
    {1084, Kind::Radio, &L::InstOption19, Code::N},
    {1059, Kind::Radio, &L::InstOption3, Code::F},
    {1063, Kind::Radio, &L::InstOption5, Code::F},
    {1061, Kind::Radio, &L::InstOption4, Code::F},
    {1430, Kind::Check, &L::StarterVoltageThreshold, Code::N},
    {1342, Kind::Shown, LowByte(&L::LearnedValueWord), Code::B},
    {1932, Kind::Integer, &L::InstValue10, Code::B},
};

}  // namespace

const std::vector<BindingRow>& CInstallerProgCore::Rows() const {
    return kInstallerRows;
}

void CInstallerProgCore::LoadFromImage() {
    CInstallerScreenCore::LoadFromImage();
    // Must follow the base load, whose rows include 1932 and would overwrite it. 1 is the lowest
    // value the spin allows.
    if (m_context.offline)
        m_model.SetValue(kValue10, 1);
}

void CInstallerProgCore::Enter() {
    LoadFromImage();
    m_model.SetRange(kValue10Spin, 1, 255);
    const std::string& model = m_context.alphaCode;
    // Hiding changes the look alone: the value of 1430 stays in the model, and
    // ApplyWindowControlCheck below still works from it.
    if (model == "KMQ" || model == "KNQ" || model == "KPQ" || model == "KRQ") {
        HideAll(m_model, {1700, kWindowTestButton, kWindowControlCheck});
    }
    // Needs the value that LoadFromImage put in 1430, so it cannot move above the load.
    ApplyWindowControlCheck();
    if (m_context.offline)
        EnableAll(m_model, {kWindowModuleButton, kWindowTestButton}, false);
    DisableLearnWhenUnavailable({kLearnButton, 1698, kLearnedValue});
}

void CInstallerProgCore::ApplyWindowControlCheck() {
    const bool checked = m_model.Value(kWindowControlCheck) != 0;
    // The test button needs both the check and a unit to talk to, so ticking the check offline
    // does not enable it.
    m_model.Enable(kWindowTestButton, checked && !m_context.offline);
    m_model.SetCaption(kWindowControlCheck, checked ? "ENABLED" : "DISABLED");
}

EventResult CInstallerProgCore::OnChoice(int valueId, int) {
    if (valueId == kWindowControlCheck)
        ApplyWindowControlCheck();
    return {true, ScreenRequest::None};
}

EventResult CInstallerProgCore::OnButton(int id) {
    switch (id) {
        case kLearnButton:
            Learn(0x00FF);
            return {};
        case kWindowTestButton:
            Send(NODE_CONTROL_UNIT, {OP_SET, 0x12}, 0);
            return {};
        case kWindowModuleButton:
            // The core opens no window itself; the request in the result leaves that to the
            // caller.
            return {false, ScreenRequest::OpenWindowModule};
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------------------------
// ECU types 2, 5, 6

namespace {

constexpr int kEngineType = 1082;
constexpr int kValue23 = 1970;
constexpr int kValue23Spin = 1334;
constexpr int kTimerEnable = 1095;
constexpr int kTimerASlider = 1508;
constexpr int kTimerAText = 1351;
constexpr int kTimerBSlider = 1509;
constexpr int kTimerBText = 1352;

// A row without a type list applies to each type of the screen, and a control may have several
// rows if their types do not overlap: 1342 shows the high byte on types 2 and 5 and the low byte
// on 6. Rows 1069, 1059, 1063 and 1061 use code N where the type 1 table uses F, so the same bits
// select the opposite button; a row copied between the tables would invert the setting.
const std::vector<BindingRow> kOstraInstallerRows = {
    // control, kind, field, code, types, low, high, entry high, second field, second control
    {1065, Kind::Radio, &L::InstOption8, Code::F, {2, 5}},
    {1086, Kind::Radio, &L::InstOption20, Code::F},
    {1073, Kind::Radio, &L::InstChoice13, Code::C1, {2, 5}},
    {1088, Kind::Radio, &L::InstOption21, Code::F, {2}},
    {1076, Kind::Radio, &L::InstChoice17, Code::C1, {2}},
    {1090, Kind::Radio, &L::InstOption22, Code::F, {2}},
    {1079, Kind::Radio, &L::InstChoice18, Code::C1, {2}},
    {1069, Kind::Radio, &L::HornSirenMode, Code::N},
    {1084, Kind::Radio, &L::InstOption19, Code::N},
    {1059, Kind::Radio, &L::InstOption3, Code::N},
    {1063, Kind::Radio, &L::InstOption5, Code::N},
    {1061, Kind::Radio, &L::InstOption4, Code::N},
    {1068, Kind::Radio, &L::InstOption7, Code::F},
    {1082, Kind::Radio, &L::EngineType, Code::F, {5, 6}},
    {1093, Kind::Radio, &L::InstOption1, Code::F, {5}},
    {1095, Kind::Radio, &L::StarterTimerEnable, Code::F, {6}},
    {1342, Kind::Shown, HighByte(&L::LearnedValueWord), Code::B, {2, 5}},
    {1342, Kind::Shown, LowByte(&L::LearnedValueWord), Code::B, {6}},
    {1970, Kind::Integer, &L::InstValue23, Code::B, {5, 6}, 5, 30, 60},
    {1932, Kind::Integer, &L::InstValue10, Code::B, {2, 5}},
    {1508, Kind::Slider, HighByte(&L::StarterTimerAWord), Code::B, {6}, 0, 150, 0, {}, 1351},
    {1509, Kind::Slider, HighByte(&L::StarterTimerBWord), Code::B, {5, 6}, 0, 150, 0, {}, 1352},
};

// The hidden ids go with the type lists of the binding rows: 1932 is bound on types 2 and 5 and
// hidden on 6, and 1970 is bound on 5 and 6 and hidden on 2. A change to one table usually needs a
// change to the other.
const std::vector<VisibilityRow> kOstraInstallerVisibility = {
    {{2}, {1508, 1351, 1975, 1515, 1972, 1971, 1849, 1082, 1083, 1970,
           1334, 1968, 1352, 1509, 1973, 1974, 1976, 1852, 1095, 1096}},
    {{5},
     {1515, 1351, 1975, 1972, 1971, 1508, 1852, 1095, 1096, 1862, 1694, 1088,
      1089, 1693, 1076, 1077, 1078, 1697, 1090, 1091, 1845, 1079, 1080, 1081},
     {1854, 1093, 1094},
     {{1850, "Auto Activation of Aux 1"}}},
    {{6}, {1687, 1932, 1072, 1690, 1075, 1693, 1073, 1074, 1076, 1077, 1078, 1845, 1079,
           1080, 1081, 1694, 1088, 1089, 1697, 1090, 1091, 1850, 1065, 1066, 1862}},
};

}  // namespace

const std::vector<BindingRow>& COstraInstallerProgCore::Rows() const {
    return kOstraInstallerRows;
}

void COstraInstallerProgCore::Enter() {
    // Kept hidden by the form template; only some types show them.
    HideAll(m_model, {1854, 1093, 1094});
    LoadFromImage();
    m_model.SetRange(kValue10Spin, 1, 255);
    // The same 5 to 30 as in the row of 1970, and only for the types on which that row is bound.
    if (IsOneOf(EcuType(), {5, 6}))
        m_model.SetRange(kValue23Spin, 5, 30);
    m_model.SetRange(kTimerASlider, 0, 150);
    m_model.SetRange(kTimerBSlider, 0, 150);
    // Has to come after the HideAll above: type 5 lists 1854, 1093 and 1094 as shown, and the
    // other order would leave them hidden.
    ApplyVisibility(kOstraInstallerVisibility, EcuType(), m_context.unitVersion, m_model);
    DisableLearnWhenUnavailable({kLearnButton, 1848, kLearnedValue});
    // Both rules read radio values from the model, so they run after the load; a radio that was
    // never set reads as 0 and leaves its dependent controls disabled.
    ApplyEngineTypeRule();
    ApplyTimerRule();
}

int COstraInstallerProgCore::EntryOfSpin(int spinId) const {
    if (spinId == kValue23Spin)
        return kValue23;
    return CInstallerScreenCore::EntryOfSpin(spinId);
}

// The entry and its spin can be used only while the second button of 1082 (index 1) is chosen.
// Their values are kept when they are disabled.
void COstraInstallerProgCore::ApplyEngineTypeRule() {
    const bool chosen = m_model.Value(kEngineType) == 1;
    EnableAll(m_model, {kValue23, kValue23Spin}, chosen);
}

// Only the first slider depends on 1095. Slider 1509 is left alone, as it is also bound on type 5,
// where 1095 is hidden.
void COstraInstallerProgCore::ApplyTimerRule() {
    const bool chosen = m_model.Value(kTimerEnable) == 1;
    EnableAll(m_model, {1515, kTimerAText, kTimerASlider}, chosen);
}

EventResult COstraInstallerProgCore::OnChoice(int valueId, int) {
    if (valueId == kEngineType)
        ApplyEngineTypeRule();
    if (valueId == kTimerEnable)
        ApplyTimerRule();
    return {true, ScreenRequest::None};
}

EventResult COstraInstallerProgCore::OnButton(int id) {
    // The mask follows the two rows of 1342: low byte on type 6, high byte on types 2 and 5.
    if (id == kLearnButton)
        Learn(EcuType() == 6 ? 0x00FF : 0xFF00);
    return {};
}

EventResult COstraInstallerProgCore::OnSlider(int sliderId, int position) {
    if (sliderId == kTimerASlider)
        m_model.SetText(kTimerAText, FormatHundredths(position));
    else if (sliderId == kTimerBSlider)
        m_model.SetText(kTimerBText, FormatHundredths(position));
    else
        return {};
    // The text is for display and the value is what the slider's row is bound to, so both must be
    // set. An unknown slider has returned above and leaves nothing in the model.
    m_model.SetValue(sliderId, position);
    return {true, ScreenRequest::None};
}

// ---------------------------------------------------------------------------------------------
// ECU types 17 to 19, 21 to 25

namespace {

constexpr int kValue11Spin = 4035;
constexpr int kValue11 = 4036;
constexpr int kValue12Spin = 4037;
constexpr int kValue12 = 4038;

// Columns are filled by position, so the check pair rows spell out the ones in between to reach
// the last two: the second check and the radio they depend on. Pair 4009 and 4012 hangs on 1073,
// 4015 and 4016 on 4019, 4017 and 4018 on 4022. The choices use C2, which swaps values 1 and 2
// against the C1 of the type 1 table: a alone reads as 2 here and as 1 there.
const std::vector<BindingRow> kPellinInstallerRows = {
    // control, kind, field, code, types, low, high, entry high, second field, second control,
    // the choice a check pair depends on
    {1065, Kind::Radio, &L::InstChoice9, Code::Q},
    {1073, Kind::Radio, &L::InstChoice13, Code::C2},
    {4009, Kind::CheckPair, &L::InstOption14, Code::F, {}, 1, 255, 0, {}, 4012, 1073},
    {4019, Kind::Radio, &L::InstChoice17, Code::C2},
    {4015, Kind::CheckPair, &L::InstOption15, Code::F, {}, 1, 255, 0, {}, 4016, 4019},
    {4022, Kind::Radio, &L::InstChoice18, Code::C2, {17, 18, 22, 23}},
    {4017, Kind::CheckPair, &L::InstOption16, Code::F, {17, 18, 22, 23}, 1, 255, 0, {}, 4018, 4022},
    {1069, Kind::Radio, &L::HornSirenMode, Code::N},
    {1084, Kind::Radio, &L::InstOption19, Code::N},
    {1059, Kind::Radio, &L::InstOption3, Code::N},
    {1063, Kind::Radio, &L::InstOption5, Code::N},
    {1061, Kind::Radio, &L::InstOption4, Code::N},
    {1082, Kind::Radio, &L::EngineType, Code::F},  // hidden on every type
    {1093, Kind::Radio, &L::InstOption1, Code::F},
    {1342, Kind::Shown, HighByte(&L::LearnedValueWord), Code::B, {17, 18, 19, 23}},
    {1932, Kind::Integer, &L::InstValue10, Code::B},
    {4036, Kind::Integer, &L::InstValue11, Code::B},
    {4038, Kind::Integer, &L::InstValue12, Code::B, {17, 18, 22, 23}},
    {4041, Kind::Radio, &L::InstOption24, Code::F},
    {4043, Kind::Radio, &L::InstOption25, Code::N},
    {4047, Kind::Radio, &L::InstOption26, Code::N, {21, 24, 25}},
    {4052, Kind::Radio, &L::InstOption27, Code::N},  // hidden on every type
};

// The row with no types applies to all of them, and one type can match several rows: type 23 takes
// the first, the second and the last.
const std::vector<VisibilityRow> kPellinInstallerVisibility = {
    {{}, {1849, 1862, 1082, 1083, 1970, 1334, 1852, 1095, 1096, 4051, 4052, 4053}},
    {{17, 18, 23}, {4046, 4047, 4048}},
    {{19},
     {4046, 4047, 4048, 4038, 1845, 4017, 4018, 4022, 4023, 4024, 4037, 4050},
     {},
     {{1850, "Auto Activation of Aux B"}}},
    {{21, 24, 25},
     {1848, 1067, 1342, 4038, 1845, 4017, 4018, 4022, 4023, 4024, 4037, 4050},
     {},
     {{1850, "Auto Activation of Aux B"}}},
    {{22}, {4046, 4047, 4048, 1848, 1067, 1342}},
    {{19, 23}, {}, {}, {}, {4039, 4040, 4041, 4042, 4043, 4044}},
};

// Must name the same types as the binding row of 4038; LoadFromImage and Enter both rely on it.
bool HasValue12(int ecuType) {
    return IsOneOf(ecuType, {17, 18, 22, 23});
}

}  // namespace

const std::vector<BindingRow>& CPellinInstallerProgCore::Rows() const {
    return kPellinInstallerRows;
}

void CPellinInstallerProgCore::LoadFromImage() {
    CInstallerScreenCore::LoadFromImage();
    // On types 19, 21, 24 and 25 no row fills 4038, so it gets a fixed 10 instead of the 0 of a
    // value never set. This follows the base load so that it has the last word.
    if (!HasValue12(EcuType()))
        m_model.SetValue(kValue12, kHeldValue12);
}

void CPellinInstallerProgCore::Enter() {
    LoadFromImage();
    m_model.SetRange(kValue10Spin, 1, 255);
    m_model.SetRange(kValue11Spin, 1, 255);
    if (HasValue12(EcuType()))
        m_model.SetRange(kValue12Spin, 1, 255);
    ApplyVisibility(kPellinInstallerVisibility, EcuType(), m_context.unitVersion, m_model);
    if (m_context.offline)
        m_model.Enable(kLearnButton, false);
    // Limited to the types on which 1342 is bound. On 21, 22, 24 and 25 the visibility rows
    // already hide these three controls, which is why the shared DisableLearnWhenUnavailable is
    // not used.
    if (m_context.starterModule && IsOneOf(EcuType(), {17, 18, 19, 23})) {
        EnableAll(m_model, {kLearnButton, 1848, kLearnedValue}, false);
    }
}

int CPellinInstallerProgCore::EntryOfSpin(int spinId) const {
    if (spinId == kValue11Spin)
        return kValue11;
    if (spinId == kValue12Spin)
        return kValue12;
    return CInstallerScreenCore::EntryOfSpin(spinId);
}

// Which choice changed does not matter: the pairs are refreshed together from the table, so a new
// pair needs only a new row.
EventResult CPellinInstallerProgCore::OnChoice(int, int) {
    // The dependent checks follow the choice above them.
    ShowPairChecks(Rows(), Binding(), m_model);
    return {true, ScreenRequest::None};
}

EventResult CPellinInstallerProgCore::OnButton(int id) {
    // The high byte, as in the row of 1342.
    if (id == kLearnButton)
        Learn(0xFF00);
    return {};
}

// ---------------------------------------------------------------------------------------------
// ECU types 3, 4, 7, 8, 9, 20

namespace {

// 1065 is bound twice, as a flag on types 3, 4, 7, 8 and 9 and as a four-way choice on 20, so its
// value runs to 1 or to 3 depending on the type. 1067, the learn button of the other screens, is a
// radio group here. Row 1080 applies to type 4 only from the version floor on.
const std::vector<BindingRow> kTesselInstallerRows = {
    // control, kind, field, code, types, low, high, entry high, second field, second control,
    // the choice a check pair depends on
    {1059, Kind::Radio, &L::InstOption3, Code::N},
    {1061, Kind::Radio, &L::InstOption4, Code::N},
    {1063, Kind::Radio, &L::InstOption5, Code::N},
    {1068, Kind::Radio, &L::InstOption7, Code::F},
    {1067, Kind::Radio, &L::TesselOptionB, Code::F, {7, 8}},
    {1065, Kind::Radio, &L::InstOption8, Code::F, {3, 4, 7, 8, 9}},
    {1065, Kind::Radio, &L::InstChoice9, Code::Q, {20}},
    {1073, Kind::Radio, &L::InstChoice13, Code::C2},
    {4009, Kind::CheckPair, &L::InstOption14, Code::F, {20}, 1, 255, 0, {}, 4012, 1073},
    {4029, Kind::Radio, &L::InstOption6, Code::F, {20}},
    {1076, Kind::Radio, &L::InstChoice17, Code::C2, {3, 4, 7, 8, 9}},
    {1932, Kind::Integer, &L::InstValue10, Code::B},
    {1084, Kind::Radio, &L::InstOption19, Code::N},
    {1086, Kind::Radio, &L::InstOption20, Code::F},
    {1088, Kind::Radio, &L::InstOption21, Code::F},
    {1069, Kind::Radio, &L::InstOption2, Code::F, {4, 7, 8, 9, 20}},
    {1071, Kind::Radio, &L::HornSirenMode, Code::N, {7, 8, 9}},
    {1070, Kind::Radio, &L::TesselOptionC, Code::N, {7, 8, 9}},
    {1080, Kind::OptionPair, &L::TesselOptionD, Code::F, TypeSet{20, 4}.WithVersionFloor(4, 4), 1,
     255, 0, &L::TesselOptionA},
};

// Several rows can match one type: type 4 takes the first, the third, the one for 3, 4 and 20,
// and, if its version reaches the floor, the last, which shows controls that Enter has hidden.
const std::vector<VisibilityRow> kTesselInstallerVisibility = {
    {{3, 4, 7, 8, 9}, {4009, 4012, 4010, 4013, 4025, 4026, 4028, 4029, 4030}, {}, {{1065, "On"}}},
    {{20},
     {1846, 1068, 1092, 1877, 1069, 1093, 1841, 1086, 1087, 1852, 1080, 1081},
     {},
     {{1065, "Arm"}}},
    {{4, 11, 20},
     {1693, 1076, 1077, 1078, 4010, 4013, 1694, 1088, 1089},
     {},
     {{1850, "Auto Activation of Aux A"}}},
    {{7}, {1693, 1076, 1077, 1078}, {1851, 1067, 1079}},
    {{8}, {1693, 1076, 1077, 1078}, {1851, 1067, 1079}, {{1690, "Auxilury Output B Type"}}},
    {{9}, {1075, 1836, 1059, 1060, 1839, 1061, 1062, 1842, 1063, 1064, 1846, 1068, 1092,
           1693, 1076, 1077, 1078, 1841, 1086, 1087, 1694, 1088, 1089, 1850, 1065, 1066}},
    {{3, 4, 20}, {1847, 1071, 1095, 1878, 1070, 1094}},
    {{3}, {1877, 1069, 1093}},
    {TypeSet{4}.WithVersionFloor(4, 4), {}, {1852, 1080, 1081}},
};

}  // namespace

const std::vector<BindingRow>& CTesselInstallerProgCore::Rows() const {
    return kTesselInstallerRows;
}

void CTesselInstallerProgCore::Enter() {
    uint8_t reply[5] = {};
    // Offline the reply is not used even if Send reports success, so the context keeps the version
    // it had. The version sits in the fourth byte and the revision in the fifth, hence the
    // five-byte buffer.
    if (Send(NODE_CONTROL_UNIT, {OP_QUERY, 0x13}, 1, reply, sizeof reply) == LINK_OK &&
        !m_context.offline) {
        m_context.unitVersion = reply[3];
        m_context.unitRevision = reply[4];
        m_bVersionQueried = true;
    }
    // Kept hidden by the form template; only some types show them.
    HideAll(m_model, {1851, 1067, 1079, 1852, 1080, 1081});
    LoadFromImage();
    m_model.SetRange(kValue10Spin, 1, 255);
    // Comes after the query, because the version decides the last visibility row, and after the
    // HideAll, which would otherwise hide again what the rows show. A type 4 unit that answers
    // version 3 keeps 1852, 1080 and 1081 hidden; with version 4 they appear.
    ApplyVisibility(kTesselInstallerVisibility, EcuType(), m_context.unitVersion, m_model);
}

EventResult CTesselInstallerProgCore::OnChoice(int valueId, int) {
    // The only check pair in this table is bound on type 20 and depends on 1073, so no other
    // choice needs a refresh.
    if (valueId == 1073 && EcuType() == 20)
        ShowPairChecks(Rows(), Binding(), m_model);
    return {true, ScreenRequest::None};
}

}  // namespace orvel

/*
 * Drives the owner-feature screens of the control unit families, each from its own tables of
 * bindings, visibility and valet code placement. Entering a screen loads the model from the image
 * and adapts the form to the unit. Programming works on one copied block: the rows are encoded
 * into it first, then the valet code, and the whole block is written and committed. The remote
 * starter's settings take a separate path that writes only those fields over the current image.
 * Buttons that open something else return a request for the view and change no values.
 */
#include "UserScreens.h"

#include <algorithm>

#include "EEPROMClass.h"
#include "ValetCodeText.h"
#include "Visibility.h"

namespace orvel {

namespace {

using L = CLayoutRecord;

constexpr int kValetButton = 1249;
constexpr int kSirenTonesButton = 1001;
constexpr int kRemotesButton = 1129;
constexpr int kStarterButton = 1250;
constexpr int kLightSensorButton = 1006;
constexpr int kProximityButton = 1028;

// Defined ahead of the tables that use it, since objects in one file are initialised in order of
// definition. Type 20 is missing from the run because it belongs to the Tessel tables.
const TypeSet kPellinTypes{17, 18, 19, 21, 22, 23, 24, 25};

// Sets the bits of `bits` under `mask` in the block word of `word`, if the block holds it.
void PutInBlock(int word, uint16_t mask, uint16_t bits, int first, std::vector<uint16_t>& block) {
    // The block starts at image word `first`, so the word number has to be shifted before
    // indexing. A word outside the block is skipped without a report. Example: 0x1234 with mask
    // 0xFF00 and bits 0xAB00 becomes 0xAB34.
    const int index = word - first;
    if (index < 0 || index >= static_cast<int>(block.size()))
        return;
    block[index] = static_cast<uint16_t>((block[index] & ~mask) | (bits & mask));
}

// Both ends are included: Run(1010, 1014) gives five ids.
std::vector<int> Run(int first, int last) {
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> ids;
    for (const auto& part : parts)
        ids.insert(ids.end(), part.begin(), part.end());
    return ids;
}

ValetPlacement LookUpPlacement(const std::vector<ValetPlacementRow>& table, int ecuType) {
    for (const ValetPlacementRow& row : table) {
        if (row.types.Contains(ecuType))
            return row.placement;
    }
    // A type that no row lists gets no valet code written, so a new type needs its own entry.
    return ValetPlacement::NotWritten;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Valet code and starter settings in the image

void PlaceValetCode(ValetPlacement placement, const CLayoutRecord& layout, uint16_t code, int first,
                    std::vector<uint16_t>& block) {
    switch (placement) {
        case ValetPlacement::NotWritten:
            break;
        case ValetPlacement::TwoWords:
            // Code 0x1234 puts 0x34 in the high byte of the low word and 0x12 in the low byte of
            // the high word. The casts drop the bits that the shift pushes above 16.
            PutInBlock(layout.ValetLowWord.word, 0xFF00, static_cast<uint16_t>(code << 8), first,
                       block);
            PutInBlock(layout.ValetHighWord.word, 0x00FF, static_cast<uint16_t>(code >> 8), first,
                       block);
            break;
        case ValetPlacement::LowWord:
            PutInBlock(layout.ValetLowWord.word, 0xFFFF, code, first, block);
            break;
        case ValetPlacement::OneWord:
            PutInBlock(layout.ValetWord.word, 0xFFFF, code, first, block);
            break;
        case ValetPlacement::OneWordSwapped:
            // Code 0x1234 is stored as 0x3412.
            PutInBlock(layout.ValetWord.word, 0xFFFF,
                       static_cast<uint16_t>((code << 8) | (code >> 8)), first, block);
            break;
    }
}

namespace {

FieldSpec ShutdownByte(const CLayoutRecord& layout, int ecuType) {
    // Type 6 keeps the shutdown time in the low byte of its word, the other types in the high
    // byte. Loading and placing both go through this function, so they cannot disagree about the
    // byte.
    const uint16_t mask = ecuType == 6 ? 0x00FF : 0xFF00;
    return {layout.StarterShutdownWord.defined, layout.StarterShutdownWord.word, mask, 0, 0, 0};
}

FieldSpec IntervalByte(const CLayoutRecord& layout) {
    return {layout.StarterIntervalWord.defined, layout.StarterIntervalWord.word, 0x00FF, 0, 0, 0};
}

}  // namespace

StarterSettingsFields LoadStarterSettings(const CLayoutRecord& layout, int ecuType,
                                          const uint16_t* image) {
    auto read = [&](Code code, const FieldSpec& spec) {
        // A field that the layout does not define reads as 0, and its word number is never used to
        // index the image.
        return spec.defined ? Decode(code, spec, image[spec.word]) : 0;
    };
    const FieldRef voltage(&L::StarterVoltageThreshold);
    const FieldRef voltageCheck(&L::StarterVoltageCheck);
    const FieldRef temperature(&L::StarterTemperatureThreshold);
    const FieldRef temperatureCheck(&L::StarterTemperatureCheck);
    StarterSettingsFields fields;
    fields.voltageCount = read(Code::B, voltage.Resolve(layout));
    fields.voltageCheck = read(Code::F, voltageCheck.Resolve(layout));
    fields.temperatureCount = read(Code::B, temperature.Resolve(layout));
    fields.temperatureCheck = read(Code::F, temperatureCheck.Resolve(layout));
    fields.shutdownMinutes = read(Code::B, ShutdownByte(layout, ecuType));
    // The interval is stored in steps of two minutes: a stored 15 is shown as 30.
    // PlaceStarterSettings halves it again, so an odd number of minutes loses one: 45 is stored as
    // 22 and comes back as 44.
    fields.intervalMinutes = read(Code::B, IntervalByte(layout)) * 2;
    return fields;
}

void PlaceStarterSettings(const CLayoutRecord& layout, int ecuType,
                          const StarterSettingsFields& fields, int first,
                          std::vector<uint16_t>& block) {
    EncodeInBlock(Code::B, FieldRef(&L::StarterVoltageThreshold).Resolve(layout),
                  fields.voltageCount, first, block);
    // The comparison turns any nonzero value into 1 before it is encoded as a flag.
    EncodeInBlock(Code::F, FieldRef(&L::StarterVoltageCheck).Resolve(layout),
                  fields.voltageCheck != 0, first, block);
    EncodeInBlock(Code::B, FieldRef(&L::StarterTemperatureThreshold).Resolve(layout),
                  fields.temperatureCount, first, block);
    EncodeInBlock(Code::F, FieldRef(&L::StarterTemperatureCheck).Resolve(layout),
                  fields.temperatureCheck != 0, first, block);
    EncodeInBlock(Code::B, IntervalByte(layout), fields.intervalMinutes / 2, first, block);
    EncodeInBlock(Code::B, ShutdownByte(layout, ecuType), fields.shutdownMinutes, first, block);
}

// ---------------------------------------------------------------------------------------------
// Common

void CUserScreenCore::LoadFromImage() {
    CProgrammingScreenCore::LoadFromImage();
    // The valet code has no row in the binding tables, so it is fetched separately. Each reload
    // replaces text set through SetValetText.
    m_sValetText = ValetTextFromCode(m_context.eeprom->GetValetCode());
}

std::pair<int, int> CUserScreenCore::BlockBounds() const {
    const CLayoutRecord& layout = m_context.eeprom->Layout();
    int first = layout.UserBlockFirst.word;
    int last = layout.UserBlockLast.word;
    // On some units a few owner features lie just outside the user block; the block is
    // widened so that what the screen shows is also what it programs.
    const BindingContext binding = Binding();
    // Only rows that apply to this unit widen the range. With a user block of 10 to 20 and a row
    // at word 23, the result is 10 to 23; words 21 and 22 are then written back as copied from the
    // image, unless a row changes them.
    for (const BindingRow& row : Rows()) {
        if (!RowApplies(row, binding))
            continue;
        const int word = row.field.Resolve(layout).word;
        first = std::min(first, word);
        last = std::max(last, word);
    }
    return {first, last};
}

bool CUserScreenCore::ProgramUnit() {
    // Named copies, not a structured binding: the lambda below captures them.
    const std::pair<int, int> bounds = BlockBounds();
    const int first = bounds.first;
    const int last = bounds.second;
    std::string trimmed;
    const uint16_t code = ValetCodeFromText(m_sValetText, &trimmed);
    // Only a trimmed text of exactly "0" replaces the stored text; any other text stays as it was
    // entered.
    if (trimmed == "0")
        m_sValetText = trimmed;
    return ProgramBlock(first, last, [&](std::vector<uint16_t>& block) {
        // `first` must be the same value that ProgramBlock copied from, since both calls below use
        // it to find their words in the block. The valet code goes in last, so it wins wherever a
        // row touches the same bits.
        ProgramRows(Rows(), Binding(), m_model, first, block);
        PlaceValetCode(Placement(), m_context.eeprom->Layout(), code, first, block);
    });
}

EventResult CUserScreenCore::OnChoice(int, int buttonId) {
    // The decision rests on the button clicked, not on the group's value id. A button the screen
    // does not name arrives as 0, which is in none of the lists, and so does not count as an edit.
    const std::vector<int>& edits = EditButtons();
    const bool edit = std::find(edits.begin(), edits.end(), buttonId) != edits.end();
    return {edit, ScreenRequest::None};
}

EventResult CUserScreenCore::OnButton(int id) {
    switch (id) {
        case kValetButton:
            return {false, ScreenRequest::EnterValetCode};
        case kSirenTonesButton:
            return {false, ScreenRequest::SirenTones};
        case kRemotesButton:
            return {false, ScreenRequest::Remotes};
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Ostra family (and Brennet)

namespace {

// Each control id is the first button of its group, under which the model keeps the group's value.
// The last two rows are limited by type; the visibility table hides the same groups on types 2, 5
// and 6, so the two tables have to be changed together.
const std::vector<BindingRow> kOstraUserRows = {
    // control, kind, field, code, types
    {1030, Kind::Radio, &L::UserOption9, Code::F},
    {1010, Kind::Radio, &L::UserChoice3, Code::U3},
    {1013, Kind::Radio, &L::UserOption4, Code::F},
    {1026, Kind::Radio, &L::UserOption8, Code::F},
    {1015, Kind::Radio, &L::UserChoice5, Code::U5},
    {1036, Kind::Radio, &L::UserOption12, Code::F},
    {1034, Kind::Radio, &L::UserOption15, Code::F},
    {1020, Kind::Radio, &L::UserOption7, Code::F},
    {1298, Kind::Radio, &L::UserOption10, Code::F},
    {1009, Kind::Radio, &L::UserChoice2, Code::U2},
    {1003, Kind::Radio, &L::UserOption1, Code::F},
    {1032, Kind::Radio, &L::UserOption11, Code::F},
    {4004, Kind::Radio, &L::UserOption13, Code::F, kPellinTypes},
    {4007, Kind::Radio, &L::UserOption14, Code::F, kPellinTypes},
};

// A type may appear in several rows: 21 is in its own row and in kPellinTypes, and 5 has a row to
// itself besides the shared ones.
const std::vector<VisibilityRow> kOstraUserVisibility = {
    {{2}, {1250}},
    {{5}, {1948}},
    {{21, 24, 25}, {1681, 1026, 1027}},
    {{2, 5, 6}, {4003, 4004, 4005}},
    // The second group of the newer units is not loaded or programmed on the older ones, so
    // it is not shown there either.
    {{2, 5, 6}, {4007, 4008}},
    {kPellinTypes,
     {1250, 1669, 1003, 1004, 1690, 1298, 1299},
     {},
     {{1010, "Ignition"}, {1679, "&FACT 2"}}},
    {{19, 23}, {}, {}, {}, {1008, 1007, 1679, 1034, 1035, 4003, 4004, 4005}},
};

const std::vector<ValetPlacementRow> kOstraValetPlacement = {
    {{2, 17, 18, 19, 21, 22, 23, 24, 25}, ValetPlacement::TwoWords},
    {{5}, ValetPlacement::LowWord},
    {{6}, ValetPlacement::NotWritten},
};

}  // namespace

const std::vector<BindingRow>& COstraUserProgCore::Rows() const {
    return kOstraUserRows;
}

ValetPlacement COstraUserProgCore::Placement() const {
    return LookUpPlacement(kOstraValetPlacement, EcuType());
}

const std::vector<int>& COstraUserProgCore::EditButtons() const {
    // Every button of a group is listed, not just the first, because OnChoice looks for the one
    // clicked. The list is built on the first call and kept, so the returned reference stays
    // valid.
    static const std::vector<int> buttons = Join({{1003, 1004},
                                                  Run(1007, 1017),
                                                  {1020, 1021, 1026, 1027},
                                                  Run(1030, 1037),
                                                  {1298, 1299, 4004, 4005, 4007, 4008}});
    return buttons;
}

void COstraUserProgCore::LoadFromImage() {
    CUserScreenCore::LoadFromImage();
    if (HasBuiltInStarter(EcuType())) {
        // LoadStarterSettings returns a fresh structure whose units are 0, so the user's choice of
        // temperature unit is saved and put back around it.
        const int units = m_starter.units;
        m_starter = LoadStarterSettings(m_context.eeprom->Layout(), EcuType(), Image());
        m_starter.units = units;
    }
}

void COstraUserProgCore::Enter() {
    // The Brennet screen inherits this method, which is why the Ostra tables also carry entries
    // for type 6.
    LoadFromImage();
    ApplyVisibility(kOstraUserVisibility, EcuType(), m_context.unitVersion, m_model);
}

EventResult COstraUserProgCore::OnButton(int id) {
    if (id == kStarterButton)
        return {false, ScreenRequest::StarterSettings};
    return CUserScreenCore::OnButton(id);
}

bool COstraUserProgCore::ApplyStarterSettings(const StarterSettingsFields& fields) {
    // The fields are stored before programming and remain stored if it fails.
    m_starter = fields;
    const CLayoutRecord& layout = m_context.eeprom->Layout();
    // The plain user block is used here, not the widened BlockBounds. The copy comes from the
    // image, so edits still waiting in the model are not written along with the starter settings.
    const int first = layout.UserBlockFirst.word;
    const int last = layout.UserBlockLast.word;
    return ProgramBlock(first, last, [&](std::vector<uint16_t>& block) {
        PlaceStarterSettings(layout, EcuType(), m_starter, first, block);
    });
}

const std::vector<int>& CBrennetProgCore::EditButtons() const {
    // Shorter than the Ostra list, although the binding rows are inherited: a click on 1003, for
    // example, is not an edit here.
    static const std::vector<int> buttons = Join({Run(1010, 1014), Run(1030, 1037)});
    return buttons;
}

EventResult CBrennetProgCore::OnButton(int id) {
    // Just these two buttons are passed on; the valet code and siren tones ids, which the base
    // would answer, do nothing on this screen.
    if (id == kRemotesButton || id == kStarterButton)
        return COstraUserProgCore::OnButton(id);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Tessel family

namespace {

// Control 1010 uses code U3T here, where the Ostra and Varro tables use U3 for the same field, so
// rows cannot simply be copied between the tables.
const std::vector<BindingRow> kTesselUserRows = {
    // control, kind, field, code
    {1030, Kind::Radio, &L::UserOption9, Code::F},  {1010, Kind::Radio, &L::UserChoice3, Code::U3T},
    {1013, Kind::Radio, &L::UserOption4, Code::F},  {1015, Kind::Radio, &L::UserChoice5, Code::U5},
    {1036, Kind::Radio, &L::UserOption12, Code::F}, {4004, Kind::Radio, &L::UserOption13, Code::F},
    {1034, Kind::Radio, &L::UserOption15, Code::F}, {1020, Kind::Radio, &L::UserOption7, Code::F},
    {1009, Kind::Radio, &L::UserChoice2, Code::U2}, {1003, Kind::Radio, &L::UserOption1, Code::F},
    {1032, Kind::Radio, &L::UserOption11, Code::F},
};

// Hiding a control does not narrow the programmed block: BlockBounds asks RowApplies, which is not
// given the model.
const std::vector<VisibilityRow> kTesselUserVisibility = {
    {{9},
     {1669, 1003, 1004, 1129, 1680, 1010, 1011, 1012, 1675, 1020, 1021, 1683, 1013, 1014, 1674,
      1032, 1033, 1948}},
    {{3, 4, 7, 8, 9}, {4003, 4004, 4005}},
    {{20}, {1669, 1003, 1004}, {}, {{1010, "Ignition"}, {1679, "&FACT 2"}}},
};

// Type 9 splits the code over two words; the family's other types hold it whole in ValetWord.
const std::vector<ValetPlacementRow> kTesselValetPlacement = {
    {{9}, ValetPlacement::TwoWords},
    {{3, 4, 7, 8, 20}, ValetPlacement::OneWord},
};

}  // namespace

const std::vector<BindingRow>& CTesselUserProgCore::Rows() const {
    return kTesselUserRows;
}

ValetPlacement CTesselUserProgCore::Placement() const {
    return LookUpPlacement(kTesselValetPlacement, EcuType());
}

const std::vector<int>& CTesselUserProgCore::EditButtons() const {
    static const std::vector<int> buttons =
        Join({{1003, 1004}, Run(1007, 1017), {1020, 1021}, Run(1030, 1037), {4004, 4005}});
    return buttons;
}

void CTesselUserProgCore::Enter() {
    ApplyVisibility(kTesselUserVisibility, EcuType(), m_context.unitVersion, m_model);
    LoadFromImage();
}

// ---------------------------------------------------------------------------------------------
// Varro family

namespace {

// UserOption6, on control 1018, is bound only in this table.
const std::vector<BindingRow> kVarroUserRows = {
    // control, kind, field, code
    {1010, Kind::Radio, &L::UserChoice3, Code::U3}, {1013, Kind::Radio, &L::UserOption4, Code::F},
    {1026, Kind::Radio, &L::UserOption8, Code::F},  {1036, Kind::Radio, &L::UserOption12, Code::F},
    {1034, Kind::Radio, &L::UserOption15, Code::F}, {1020, Kind::Radio, &L::UserOption7, Code::F},
    {1018, Kind::Radio, &L::UserOption6, Code::F},  {1003, Kind::Radio, &L::UserOption1, Code::F},
    {1032, Kind::Radio, &L::UserOption11, Code::F}, {1030, Kind::Radio, &L::UserOption9, Code::F},
    {1015, Kind::Radio, &L::UserChoice5, Code::U5}, {1009, Kind::Radio, &L::UserChoice2, Code::U2},
};

}  // namespace

const std::vector<BindingRow>& CVarroUserProgCore::Rows() const {
    return kVarroUserRows;
}

const std::vector<int>& CVarroUserProgCore::EditButtons() const {
    static const std::vector<int> buttons =
        Join({{1003, 1004}, Run(1007, 1021), {1026, 1027}, Run(1030, 1037)});
    return buttons;
}

void CVarroUserProgCore::Enter() {
    LoadFromImage();
    const std::string& model = m_context.alphaCode;
    // The match is exact and case-sensitive, so an empty or unknown code hides nothing. Buttons
    // 1018 and 1019 belong to the UserOption6 group and go together with the light sensor button.
    if (model == "KMQ" || model == "KNQ" || model == "KPQ" || model == "KRQ" || model == "KXQ") {
        HideAll(m_model, {kLightSensorButton, 1673, 1018, 1019});
    }
}

EventResult CVarroUserProgCore::OnButton(int id) {
    if (id == kLightSensorButton)
        return {false, ScreenRequest::LightSensor};
    if (id == kProximityButton)
        return {false, ScreenRequest::Proximity};
    // The valet code, siren tones and remotes buttons are answered by the common screen.
    return CUserScreenCore::OnButton(id);
}

}  // namespace orvel

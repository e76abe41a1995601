/*
 * Answers, for an ECU type number, how that control unit lays out its status reply and which
 * output commands it knows. The knowledge sits in constant tables: a type leads to a family, and
 * the family's traits point to a status table and a command table that several families may share.
 * Bits that differ between types of one family are kept in a separate list, which callers add to
 * the family's table. The remote-learning positions come from the layout table instead. Nothing
 * here changes at run time, so the functions can be called in any order.
 */
#include "UnitFamily.h"

#include "LayoutTable.h"

namespace orvel::sim {
namespace {

using S = Signal;
using O = Output;
using A = CommandAction;

// Varro (ECU type 1).
constexpr StatusBit kVarroStatus[] = {
    {2, 0, S::Aux1},           {2, 1, S::Aux2},          {2, 2, S::Aux3},
    {2, 3, S::Armed},          {2, 6, S::InteriorLight}, {2, 7, S::Siren},
    {3, 0, S::Lock},           {3, 1, S::Unlock},        {3, 2, S::ParkLightsOut},
    {3, 3, S::BrakeLightsOut}, {3, 4, S::Led},           {3, 5, S::Headlights},
    {3, 6, S::WindowLeft},     {3, 7, S::WindowRight},   {5, 4, S::BatteryLow},
    {6, 0, S::ValetStar},      {6, 1, S::ParkLightsIn},  {6, 2, S::ValetBlank},
    {6, 3, S::BrakeIn},        {6, 4, S::WiperMinus},    {6, 5, S::WiperPlus},
    {6, 6, S::LightSensor},    {6, 7, S::Ignition},      {7, 0, S::FieldAlarm},
    {7, 1, S::Door},           {7, 2, S::FieldWarning},  {7, 3, S::Trunk},
    {7, 4, S::ProxAlarm},      {7, 5, S::ProxWarning},   {7, 6, S::Tilt},
    {7, 7, S::Hood},
};

// Ostra (ECU types 2, 17..19, 21..25): inputs and outputs layout A.
constexpr StatusBit kOstraAStatus[] = {
    {2, 0, S::Led},
    {2, 2, S::InteriorLight},
    {2, 3, S::Aux3},
    {2, 4, S::Aux1},
    {2, 5, S::ParkLightsOut},
    {2, 6, S::Aux2},
    {2, 7, S::BrakeLightsOut},
    {3, 0, S::Siren},
    {3, 4, S::Armed},
    {3, 5, S::Unlock},
    {3, 7, S::Lock},
    {5, 4, S::BatteryLow},
    {6, 0, S::Ignition},
    {6, 1, S::BrakeIn},
    {6, 2, S::ValetBlank},
    {6, 3, S::ValetStar},
    {6, 4, S::ParkLightsIn},
    {7, 1, S::Trunk},
    {7, 2, S::AuxSensor},
    {7, 4, S::Hood},
    {7, 5, S::Door},
    {7, 6, S::ImpactWarning},
    {7, 7, S::ImpactAlarm},
};

// Ostra with built-in remote start (ECU type 5): inputs A, outputs B.
constexpr StatusBit kOstraBStatus[] = {
    {2, 0, S::Led},           {2, 1, S::HeaterAc},
    {2, 2, S::InteriorLight}, {2, 3, S::Aux3},
    {2, 4, S::Aux1},          {2, 5, S::ParkLightsOut},
    {2, 6, S::Aux2},          {2, 7, S::BrakeLightsOut},
    {3, 0, S::Starter},       {3, 2, S::IgnitionActive},
    {3, 3, S::Siren},         {3, 4, S::Armed},
    {3, 5, S::Unlock},        {3, 6, S::RemoteStarterActive},
    {3, 7, S::Lock},          {5, 4, S::BatteryLow},
    {6, 0, S::Ignition},      {6, 1, S::BrakeIn},
    {6, 2, S::ValetBlank},    {6, 3, S::ValetStar},
    {6, 4, S::ParkLightsIn},  {7, 1, S::Trunk},
    {7, 2, S::AuxSensor},     {7, 4, S::Hood},
    {7, 5, S::Door},          {7, 6, S::ImpactWarning},
    {7, 7, S::ImpactAlarm},
};

// Brennet (ECU type 6): layout C.
constexpr StatusBit kOstraCStatus[] = {
    {2, 0, S::RemoteStarterActive},
    {2, 1, S::Starter},
    {2, 2, S::HeaterAc},
    {3, 0, S::LockPlus},
    {3, 2, S::InteriorLight},
    {3, 4, S::Aux1},
    {3, 5, S::ParkLightsOut},
    {4, 1, S::IgnitionEnabled},
    {4, 2, S::IgnitionActive},
    {4, 3, S::Siren},
    {4, 4, S::UnlockPlus},
    {4, 5, S::UnlockMinus},
    {4, 7, S::LockMinus},
    {5, 4, S::BatteryLow},
    {7, 0, S::BrakeIn},
    {7, 1, S::Ignition},
    {7, 2, S::AutomaticTransmission},
    {7, 3, S::Hood},
    {7, 5, S::AuxSensor},
    {7, 6, S::Door},
};

// Tessel (ECU types 3, 4, 7, 8, 20); the armed bit and door polarity are per type below.
constexpr StatusBit kTesselStatus[] = {
    {2, 1, S::InteriorLight}, {3, 1, S::Aux2},        {3, 2, S::Led},
    {3, 3, S::Siren},         {4, 0, S::UnlockMinus}, {4, 2, S::Aux1},
    {4, 3, S::ParkLightsOut}, {4, 4, S::LockMinus},   {4, 6, S::LockPlus},
    {4, 7, S::UnlockPlus},    {6, 4, S::BatteryLow},  {7, 0, S::ImpactWarning},
    {7, 1, S::Trunk},         {7, 2, S::ImpactAlarm}, {7, 3, S::ValetBlank},
    {7, 4, S::Door},          {7, 5, S::ValetStar},   {7, 6, S::Ignition},
    {7, 7, S::Sensor},
};

// Tessel ECU type 9.
constexpr StatusBit kTessel9Status[] = {
    {2, 0, S::DoorPolarity},  {2, 1, S::InteriorLight}, {3, 1, S::UnlockAll},     {3, 2, S::Led},
    {3, 3, S::Siren},         {3, 5, S::Armed},         {4, 0, S::Unlock},        {4, 1, S::Aux1},
    {4, 3, S::ParkLightsOut}, {4, 6, S::Lock},          {5, 0, S::ImpactWarning}, {5, 1, S::Trunk},
    {5, 2, S::ImpactAlarm},   {5, 4, S::Door},          {5, 6, S::Ignition},
};

// Kestav (ECU types 10, 118); the tachometer is data byte 2.
constexpr StatusBit kKestavStatus[] = {
    {3, 1, S::ImmobilizerInactive},
    {3, 3, S::Siren},
    {3, 4, S::BrakeLightsOut},
    {3, 6, S::Led},
    {4, 0, S::Ignition},
    {4, 1, S::BrakeIn},
    {4, 2, S::ValetBlank},
    {4, 3, S::ValetStar},
    {4, 5, S::Door},
};

// One extra status bit for one ECU type; a type with several extra bits has several rows.
struct TypeBits {
    int ecuType;
    StatusBit bit;
};

// The disarmed bit is why these can't sit in the shared Tessel table: types 3 and 8 have it at
// byte 3 bit 4, types 4, 7 and 20 at bit 5. Byte 7 bit 7 is also the Sensor bit of the family
// table, so for types 4, 7 and 8 the bit is set when either signal is true.
constexpr TypeBits kTypeStatusBits[] = {
    {3, {3, 4, S::Disarmed}},     {4, {3, 5, S::Disarmed}},     {4, {7, 7, S::DoorPolarity}},
    {7, {3, 5, S::Disarmed}},     {7, {7, 7, S::DoorPolarity}}, {8, {3, 4, S::Disarmed}},
    {8, {7, 7, S::DoorPolarity}}, {20, {3, 5, S::Disarmed}},
};

// Each code appears once. On the wire {0x3B, 0x3B} toggles Aux1 and {0x3B, 0x30} pulses the lock.
// Every row must fill the output column, so Arm and ClearAll, which act on the whole system, carry
// Aux1 without meaning that output; the Windows row likewise names only the left window although
// the action moves both.
constexpr OutputCommand kVarroCommands[] = {
    {0x3B, A::Toggle, O::Aux1},          {0x3C, A::Toggle, O::Aux2},
    {0x3D, A::Toggle, O::Aux3},          {0x33, A::Arm, O::Aux1},
    {0x32, A::Toggle, O::InteriorLight}, {0x35, A::Toggle, O::Siren},
    {0x30, A::Pulse, O::Lock},           {0x31, A::Pulse, O::Unlock},
    {0x37, A::Flash, O::ParkLights},     {0x39, A::Flash, O::BrakeLights},
    {0x34, A::Toggle, O::Led},           {0x38, A::Toggle, O::Headlights},
    {0x3A, A::Windows, O::WindowLeft},   {0x3E, A::Toggle, O::Output3E},
    {0x36, A::Toggle, O::Output36},      {0x3F, A::ClearAll, O::Aux1},
};

// Shared by the OstraA, OstraB and OstraC traits, so a change here reaches all three. Two codes
// differ in meaning from the Varro table: 0x3A switches the heater instead of the windows, and
// 0x38 starts or stops the engine instead of switching the headlights.
constexpr OutputCommand kOstraCommands[] = {
    {0x3B, A::Toggle, O::Aux1},          {0x3C, A::Toggle, O::Aux2},
    {0x3D, A::Toggle, O::Aux3},          {0x33, A::Arm, O::Aux1},
    {0x32, A::Toggle, O::InteriorLight}, {0x30, A::Pulse, O::Lock},
    {0x31, A::Pulse, O::Unlock},         {0x37, A::Flash, O::ParkLights},
    {0x39, A::Flash, O::BrakeLights},    {0x34, A::Toggle, O::Led},
    {0x35, A::Toggle, O::Siren},         {0x3A, A::Toggle, O::HeaterAc},
    {0x38, A::Engine, O::Aux1},          {0x3E, A::Toggle, O::Output3E},
    {0x36, A::Toggle, O::Output36},      {0x3F, A::ClearAll, O::Aux1},
};

// Used for both Tessel families. Unlock has its own action here instead of a plain pulse, because
// a second 0x31 during the pulse opens all doors; the type 9 status table reports that as
// UnlockAll. Codes 0x38, 0x39, 0x3A and 0x3D have no row, so FindCommand returns null for them.
constexpr OutputCommand kTesselCommands[] = {
    {0x3B, A::Toggle, O::Aux1},     {0x3C, A::Toggle, O::Aux2},
    {0x33, A::Arm, O::Aux1},        {0x32, A::Toggle, O::InteriorLight},
    {0x34, A::Toggle, O::Led},      {0x37, A::Flash, O::ParkLights},
    {0x35, A::Toggle, O::Siren},    {0x30, A::Pulse, O::Lock},
    {0x31, A::Unlock, O::Unlock},   {0x3E, A::Toggle, O::Output3E},
    {0x36, A::Toggle, O::Output36}, {0x3F, A::ClearAll, O::Aux1},
};

// Here 0x3E switches the immobilizer, not Output3E as in the other tables. The status bit shows
// the opposite sense: with the output on, ImmobilizerInactive reads 0. There are no lock or unlock
// rows.
constexpr OutputCommand kKestavCommands[] = {
    {0x33, A::Arm, O::Aux1},        {0x3E, A::Toggle, O::Immobilizer},
    {0x36, A::Toggle, O::Output36}, {0x39, A::Flash, O::BrakeLights},
    {0x34, A::Toggle, O::Led},      {0x35, A::Toggle, O::Siren},
    {0x3F, A::ClearAll, O::Aux1},
};

// The one family with reversed page byte order.
constexpr FamilyTraits kVarro{Family::Varro,           "Varro",        kVarroStatus, -1,
                              PageByteOrder::Reversed, kVarroCommands, false};
constexpr FamilyTraits kOstraA{Family::OstraA,          "Ostra",        kOstraAStatus, 8,
                               PageByteOrder::Standard, kOstraCommands, false};
// Differs from OstraA in its status table and in answering battery readings; the commands and the
// tachometer position are the same. Data byte 8 is the last of the nine status bytes, and the
// Ostra bit tables stop at byte 7, so the tachometer doesn't collide with them.
constexpr FamilyTraits kOstraB{Family::OstraB,
                               "Ostra with remote start",
                               kOstraBStatus,
                               8,
                               PageByteOrder::Standard,
                               kOstraCommands,
                               true};
constexpr FamilyTraits kOstraC{Family::OstraC,          "Brennet",      kOstraCStatus, 8,
                               PageByteOrder::Standard, kOstraCommands, true};
constexpr FamilyTraits kTessel{Family::Tessel,          "Tessel",        kTesselStatus, -1,
                               PageByteOrder::Standard, kTesselCommands, false};
// Apart from the name, only the status layout separates type 9 from the other Tessel types.
constexpr FamilyTraits kTessel9{Family::Tessel9,         "Tessel type 9", kTessel9Status, -1,
                                PageByteOrder::Standard, kTesselCommands, false};
// The tachometer takes data byte 2 here, which is why the Kestav bit table starts at byte 3. A bit
// row for byte 2 would overlap the reading.
constexpr FamilyTraits kKestav{Family::Kestav,          "Kestav",        kKestavStatus, 2,
                               PageByteOrder::Standard, kKestavCommands, false};

// Several types point to the same traits object, so an edit to the traits affects each type that
// shares them.
struct TypeFamily {
    int ecuType;
    const FamilyTraits* traits;
};

// ECU type -> family.
constexpr TypeFamily kTypes[] = {
    {1, &kVarro},   {2, &kOstraA},  {3, &kTessel},  {4, &kTessel},  {5, &kOstraB},
    {6, &kOstraC},  {7, &kTessel},  {8, &kTessel},  {9, &kTessel9}, {10, &kKestav},
    {17, &kOstraA}, {18, &kOstraA}, {19, &kOstraA}, {20, &kTessel}, {21, &kOstraA},
    {22, &kOstraA}, {23, &kOstraA}, {24, &kOstraA}, {25, &kOstraA}, {118, &kKestav},
};

// Types are not contiguous (11 to 16 and 26 to 117 have no row), so the table is searched instead
// of indexed.
const TypeFamily* Find(int ecuType) {
    for (const TypeFamily& row : kTypes) {
        if (row.ecuType == ecuType)
            return &row;
    }
    return nullptr;
}

}  // namespace

// The result points to a constant that lives as long as the program, so callers may keep it and
// must not free it. Type 21 gives the OstraA traits; type 11 gives null, which callers have to
// check.
const FamilyTraits* TraitsFor(int ecuType) {
    const TypeFamily* row = Find(ecuType);
    return row ? row->traits : nullptr;
}

// These rows come on top of the family's statusBits and don't replace them. Type 4 gets two,
// Disarmed and DoorPolarity; type 1 gets an empty list, which is a normal result and also what an
// unknown type gets.
std::vector<StatusBit> TypeStatusBits(int ecuType) {
    std::vector<StatusBit> bits;
    for (const TypeBits& row : kTypeStatusBits) {
        if (row.ecuType == ecuType)
            bits.push_back(row.bit);
    }
    return bits;
}

// Looks only in the given family's table, since the same code can mean different things elsewhere.
// Null means that the family has no such command; otherwise the pointer leads into the constant
// table.
const OutputCommand* FindCommand(const FamilyTraits& traits, uint8_t code) {
    for (const OutputCommand& command : traits.commands) {
        if (command.code == code)
            return &command;
    }
    return nullptr;
}

RemoteFieldBytes RemoteFieldsFor(int ecuType) {
    // From the layout of the type; type 10 has none and answers like type 118.
    LayoutColumn column;
    // The column is used only when the lookup succeeds, as it has no value of its own before.
    if (LayoutColumnFor(ecuType, column)) {
        CLayoutRecord record;
        FillLayout(record, column);
        // Both fields must be defined. If one is missing the fixed pair is returned, so a position
        // from the layout is not combined with a fallback position.
        if (record.RemoteConfig1.defined && record.RemoteConfig2.defined) {
            return {record.RemoteConfig1.frameByte, record.RemoteConfig2.frameByte};
        }
    }
    return RemoteFieldBytes{7, 8};  // as the Kestav layout has them
}

}  // namespace orvel::sim

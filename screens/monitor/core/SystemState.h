#pragma once
// The control unit's system state codes (low four bits of data[2] of its status broadcast):
// the text the start-up state dialog shows and what each code does to the two application-wide
// flags that gate programming (the main frame's armed lock and the programming-allowed flag).
// Codes 11 to 15 are not states and change nothing.

#include <cstdint>
#include <optional>

namespace orvel {

enum class FlagEffect { Unchanged, Set, Clear };

struct SystemStateRow {
    int code;
    const char* text;
    FlagEffect armedLock;
    FlagEffect programmingAllowed;
};

// clang-format off
inline constexpr SystemStateRow kSystemStates[] = {
    {0,  "System is disarmed and ignition is off.",                                        FlagEffect::Clear,     FlagEffect::Set},
    {1,  "System is disarmed and ignition is on.",                                         FlagEffect::Clear,     FlagEffect::Set},
    {2,  "System is armed. Disarm to continue.",                                           FlagEffect::Set,       FlagEffect::Unchanged},
    {3,  "System is armed. Disarm to continue.",                                           FlagEffect::Set,       FlagEffect::Unchanged},
    {4,  "System is armed windows are rolling up. Disarm to continue.",                    FlagEffect::Set,       FlagEffect::Unchanged},
    {5,  "System is armed autoactivion is disabled",                                       FlagEffect::Set,       FlagEffect::Unchanged},
    {6,  "System is alarmed. Disarm to continue.",                                         FlagEffect::Set,       FlagEffect::Unchanged},
    {7,  "System is in panic mode. Disarm to continue.",                                   FlagEffect::Set,       FlagEffect::Unchanged},
    {8,  "System is in program mode. I have no idea what to tell you.",                    FlagEffect::Set,       FlagEffect::Unchanged},
    {9,  "Valet mode with ignition off.\n*Cannot change system settings in valet mode*",   FlagEffect::Unchanged, FlagEffect::Clear},
    {10, "Valet mode with ignition on.\n*Cannot change system settings in valet mode*",    FlagEffect::Unchanged, FlagEffect::Clear},
};
// clang-format on

inline constexpr int kSystemStateCount =
    static_cast<int>(sizeof kSystemStates / sizeof kSystemStates[0]);

// The row of a state code taken from a status broadcast's data[2]; none for codes 11 to 15.
std::optional<SystemStateRow> SystemStateOf(uint8_t data2);

// Applies an effect to a flag.
inline void ApplyFlagEffect(FlagEffect effect, bool& flag) {
    if (effect == FlagEffect::Set)
        flag = true;
    if (effect == FlagEffect::Clear)
        flag = false;
}

}  // namespace orvel

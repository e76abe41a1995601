/*
 * Looks up state rows by position, so the table must stay in code order.
 */
#include "SystemState.h"

namespace orvel {

std::optional<SystemStateRow> SystemStateOf(uint8_t data2) {
    const int code = data2 & 0x0F;
    if (code >= kSystemStateCount)
        return std::nullopt;
    return kSystemStates[code];
}

}  // namespace orvel

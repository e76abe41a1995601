#pragma once
// The remote channel functions a system offers, in the order the button-assignment dialogs
// list them, and the factory assignment of each remote kind as list indices. Chosen by the
// system type (and, for two details, the alpha security code); the EEPROM document keeps the
// result for the rest of the run.

#include <optional>
#include <string>
#include <vector>

#include "ChannelFunction.h"

namespace orvel {

class CEEPROMDoc;

struct ChannelFunctionSet {
    std::vector<CChannelFunction> functions;  // the last one is always "Not Used"
    CRemoteDefaultTables defaults;
};

// The list and default tables of a system type; nothing for a type without remote
// assignments (9, 10, 12 to 16, anything unknown).
std::optional<ChannelFunctionSet> BuildChannelFunctionList(int systemType,
                                                           const std::string& alphaCode);

// Fills the document's list and default tables for the system. A type without a list leaves
// both as they are; false then.
bool FillChannelFunctionList(CEEPROMDoc& document, int systemType, const std::string& alphaCode);

}  // namespace orvel

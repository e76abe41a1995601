#pragma once
// One entry of the remote channel-function list that the EEPROM document holds for the
// identified system: a name and the channel value sent to the unit.

#include <string>

namespace orvel {

struct CChannelFunction {
    std::string name;
    int value = 0;
};

}  // namespace orvel

#pragma once
// One entry of the remote channel-function list that the EEPROM document holds for the
// identified system: a name and the channel value sent to the unit. The same record also names
// a row of a button-assignment dialog (the button combination and its button code).

#include <string>
#include <vector>

namespace orvel {

struct CChannelFunction {
    std::string name;
    int value = 0;

    bool operator==(const CChannelFunction&) const = default;
};

// The factory assignment of each remote kind: one list index per row, rows from the top.
struct CRemoteDefaultTables {
    std::vector<int> threeButton;  // 6 rows
    std::vector<int> fourButton;   // 10 rows
    std::vector<int> fiveButton;   // 16 rows

    bool operator==(const CRemoteDefaultTables&) const = default;
};

}  // namespace orvel

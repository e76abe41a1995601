#pragma once
// Visibility tables of the programming screens: per group of ECU types, the controls hidden,
// shown (controls the form template keeps hidden), disabled, and captions that change.

#include <string>
#include <utility>
#include <vector>

#include "Binding.h"
#include "FormModel.h"

namespace orvel {

struct VisibilityRow {
    TypeSet types = {};
    std::vector<int> hide = {};
    std::vector<int> show = {};
    std::vector<std::pair<int, std::string>> captions = {};
    std::vector<int> disable = {};
};

// Applies every row whose types hold the unit, in the table's order.
void ApplyVisibility(const std::vector<VisibilityRow>& table, int ecuType, int unitVersion,
                     CFormModel& model);

}  // namespace orvel

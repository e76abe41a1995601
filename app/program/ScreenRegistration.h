#pragma once
// Every screens library of the program registers its views here.

#include "ScreenRegistry.h"

namespace orvel {

void RegisterAllScreens(ScreenRegistry& registry);

}  // namespace orvel

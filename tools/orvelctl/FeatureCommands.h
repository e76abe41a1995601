#pragma once
// The commands that work on features by name:
//   features  every feature of the unit's (or an archive's) ECU type with its value
//   set       changes features in the unit as the programming screens do
//   diff      the features in which two archives (or an archive and the unit) differ

#include <ostream>

#include "CtlSession.h"

namespace orvel {

int CommandFeatures(const CtlOptions& options, CtlEnvironment& env, std::ostream& out,
                    std::ostream& err);
int CommandSet(const CtlOptions& options, CtlEnvironment& env, std::ostream& out,
               std::ostream& err);
// Exit status as diff's: 0 equal, 1 different, 2 trouble.
int CommandDiff(const CtlOptions& options, CtlEnvironment& env, std::ostream& out,
                std::ostream& err);

}  // namespace orvel

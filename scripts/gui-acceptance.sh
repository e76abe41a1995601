#!/usr/bin/env bash
# The acceptance run on a real X display: Xvfb with the openbox window manager, the program
# on the simulated bus driven with xdotool, and every installer and user form checked in the
# real 800 x 600 window. Screenshots of each step go to <build>/gui-acceptance/.
#
# Usage: scripts/gui-acceptance.sh [--keep]   (build first; ORVEL_BUILD_DIR picks the build)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${ORVEL_BUILD_DIR:-$PWD/build}"
for program in "$out/bin/orvel" "$out/sim/orvel-sim" "$out/driver/lorvand" \
               "$out/tests/gui/display/orvel_gui_display_check"; do
    [ -x "$program" ] || { echo "gui-acceptance: $program is missing; build first" >&2; exit 1; }
done
exec python3 tests/acceptance/gui_acceptance.py --build "$out" "$@"

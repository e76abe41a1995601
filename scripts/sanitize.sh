#!/usr/bin/env bash
# Builds everything but the Qt program with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (the "sanitize" preset: the core libraries, lorvand, orvel-sim, orvelctl and their unit and
# end-to-end tests) and runs those tests. Any report of either sanitizer fails its test.
#
#   scripts/sanitize.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${ORVEL_JOBS:-2}"

started=$(date +%s)
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs"
built=$(date +%s)
status=0
ctest --preset sanitize -j"$jobs" "$@" || status=$?
echo "sanitize: build $((built - started)) s, tests $(($(date +%s) - built)) s"
exit $status

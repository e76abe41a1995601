#!/usr/bin/env bash
# The tests under AddressSanitizer and UndefinedBehaviorSanitizer, built with clang (the
# "sanitize" preset, build-sanitize/). Any report of either sanitizer fails its test.
#
#   scripts/sanitize.sh          the core libraries (link, memory, platform, driver, simulator)
#                                and their unit tests: what CI runs
#   scripts/sanitize.sh --all    everything but the Qt program: every non-GUI unit test and the
#                                end-to-end tests of lorvand, orvel-sim and orvelctl
#
# ORVEL_JOBS sets the parallel jobs (default 2). Prints how long the build and the tests took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${ORVEL_JOBS:-2}"
core_tests=(link_test memory_test platform_test driver_test sim_test)

started=$(date +%s)
cmake --preset sanitize >/dev/null
status=0
if [ "${1:-}" = "--all" ]; then
    cmake --build --preset sanitize -j"$jobs"
    built=$(date +%s)
    ctest --preset sanitize -j"$jobs" || status=$?
else
    cmake --build --preset sanitize -j"$jobs" --target "${core_tests[@]}"
    built=$(date +%s)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    for test in "${core_tests[@]}"; do
        binary="$(find build-sanitize/tests -type f -name "$test" -perm -u+x | head -n 1)"
        if ! "$binary" --gtest_brief=1 >"build-sanitize/$test.log" 2>&1; then
            tail -n 40 "build-sanitize/$test.log" >&2
            echo "sanitize: $test FAILED (build-sanitize/$test.log)" >&2
            status=1
        else
            echo "sanitize: $test: $(grep -oE '[0-9]+ tests? from [0-9]+ test suites? ran' "build-sanitize/$test.log" | tail -n 1)"
        fi
    done
fi
echo "sanitize: build $((built - started)) s, tests $(($(date +%s) - built)) s"
exit $status

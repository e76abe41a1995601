#!/usr/bin/env bash
# Builds the libFuzzer targets with the "fuzz" preset (clang) and runs each for a while.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs default to every fuzzer. The build folder
# is build-fuzz unless FUZZ_BUILD_DIR names another one; corpora stay in <build>/corpus/<target>
# so later runs go on from what earlier ones found. Not part of CI: run it by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_frame_receiver fuzz_driver_requests fuzz_test_data)
build="${FUZZ_BUILD_DIR:-build-fuzz}"

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
    binary="$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)"
    if [ -z "$binary" ]; then
        echo "fuzz: $target was not built" >&2
        status=1
        continue
    fi
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "fuzz: $target for ${seconds} s"
    if "$binary" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/crash-$target-" "$corpus" 2>"$build/$target.log"; then
        grep -E "stat::number_of_executed_units|cov:" "$build/$target.log" | tail -n 2
        echo "fuzz: $target: no failure"
    else
        tail -n 30 "$build/$target.log"
        echo "fuzz: $target FAILED (artifact in $build/crash-$target-*)" >&2
        status=1
    fi
done
exit $status

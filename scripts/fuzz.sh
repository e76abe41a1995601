#!/usr/bin/env bash
# Builds the libFuzzer targets with the "fuzz" preset (clang) and runs each for a while.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60; CI runs 30); TARGETs default to every fuzzer the build lists
# in <build>/fuzzers.txt (each area adds its own with orvel_fuzzer in fuzz/). The build folder
# is build-fuzz unless FUZZ_BUILD_DIR names another one. Each run starts from the target's seed
# files (fuzz/<area>/seeds/<target>/) and from what earlier runs found (<build>/corpus/<target>),
# and adds what it finds to the latter. A crash, a leak or a hang of more than 10 s fails the
# run; the input that did it is left as <build>/crash-<target>-*. Prints one line per target:
# runs, coverage, and the time it ran.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
build="${FUZZ_BUILD_DIR:-build-fuzz}"

cmake --preset fuzz -B "$build" >/dev/null
declare -A seeds=()
all=()
while read -r name folder; do
    [ -n "$name" ] || continue
    seeds[$name]="$folder"
    all+=("$name")
done <"$build/fuzzers.txt"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for target in "${targets[@]}"; do
    if [ -z "${seeds[$target]:-}" ]; then
        echo "fuzz: no such target: $target (known: ${all[*]})" >&2
        exit 2
    fi
done
cmake --build "$build" -j2 --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
    binary="$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)"
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    log="$build/$target.log"
    started=$(date +%s)
    if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
        -artifact_prefix="$build/crash-$target-" "$corpus" "${seeds[$target]}" 2>"$log"; then
        result="no failure"
    else
        tail -n 30 "$log" >&2
        result="FAILED (input in $build/crash-$target-*)"
        status=1
    fi
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
    cov="$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)"
    echo "fuzz: $target: ${runs:-?} runs, coverage ${cov:-?} edges, $(($(date +%s) - started)) s: $result"
done
exit $status

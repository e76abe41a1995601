#!/usr/bin/env bash
# Runs every fault of the simulated bus against an upload ("dump") and the opening of an archive
# ("open"), through lorvand to orvel-sim, and prints the matrix: per fault and command, what
# came of it, the exit status, how long the command took, and the reason of a failure.
#
#   scripts/fault-matrix.sh [BUILD_DIR]      (default: build, as scripts/build.sh makes it)
#
# The cells are those of orvelctl_fault_matrix_test; a cell that breaks the rule "the whole job
# or nothing" fails that test and this script.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

cmake --build "$build" -j2 --target orvelctl_fault_matrix_test >/dev/null
report="$(mktemp)"
trap 'rm -f "$report"' EXIT

status=0
started=$(date +%s)
ORVEL_FAULT_MATRIX_REPORT="$report" ctest --test-dir "$build" -R '^Faults/FaultMatrix\.' -j2 \
    --output-on-failure >"$report.log" 2>&1 || status=1
elapsed=$(($(date +%s) - started))

printf '%-22s %-32s %-5s %-7s %6s %8s  %s\n' fault "simulator command" cmd outcome status ms reason
sort -s -t $'\t' -k1,1 "$report" | while IFS=$'\t' read -r name fault command outcome code ms reason; do
    printf '%-22s %-32s %-5s %-7s %6s %8s  %s\n' "$name" "$fault" "$command" "$outcome" "$code" \
        "$ms" "$reason"
done
echo "fault matrix: $(wc -l <"$report") cells in ${elapsed} s"
if [ $status -ne 0 ]; then
    grep -E "Failed|Failure|Expected|Which is|actual" "$report.log" | head -n 40 >&2
    echo "fault matrix: a cell broke the rule (see above)" >&2
fi
rm -f "$report.log"
exit $status

#!/usr/bin/env bash
# Measures the program's start-up and idle cost on the simulated bus (orvel-sim + lorvand on a
# private socket) and offline, with the unattended runner bench/shell/orvel_shell_run:
# time to the main window, CPU while the home screen idles, peak memory.
#
# Usage: scripts/measure-shell.sh [BUILD_DIR] [--idle SECONDS] [--screenshots DIR]
#   --screenshots DIR   also write the shell's pictures into DIR (scripts/screenshots.sh makes
#                       every picture of docs/ this way and others)
set -euo pipefail
cd "$(dirname "$0")/.."
out="$PWD/build"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then out="$(cd "$1" && pwd)"; shift; fi
idle=30
shots=()
while [ $# -gt 0 ]; do
    case "$1" in
        --idle) idle="$2"; shift 2 ;;
        --screenshots) mkdir -p "$2"; shots=(env "ORVEL_SCREENSHOT_DIR=$(cd "$2" && pwd)"); shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
runner="$out/bench/shell/orvel_shell_run"
[ -x "$runner" ] || { echo "build the target orvel_shell_run first" >&2; exit 1; }

run="$(mktemp -d "${TMPDIR:-/tmp}/orvel-measure.XXXXXX")"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$run"
}
trap cleanup EXIT INT TERM
cat > "$run/orvel.conf" <<CONF
[ports]
COM1 = $run/bus
COM2 = $run/no-port-2
COM3 = $run/no-port-3
COM4 = $run/no-port-4
[driver]
socket = $run/lorvan.sock
[program]
data_folder = $out
lock_folder = $run
backup_folder = $run/backups
CONF
wait_for() { for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done; return 1; }

mkfifo "$run/control"
exec 3<>"$run/control"
"$out/sim/orvel-sim" --system MBQ --link "$run/bus" --defaults "$out/Factory Defaults" --quiet <&3 &
pids+=($!)
wait_for "$run/bus"
"$out/driver/lorvand" --foreground --socket "$run/lorvan.sock" --port "COM1=$run/bus" \
    --config "$run/orvel.conf" 2>"$run/lorvand.log" &
pids+=($!)
wait_for "$run/lorvan.sock"

echo "== online (Model 05 on the simulated bus)"
/usr/bin/time -v "${shots[@]}" "$runner" --config "$run/orvel.conf" --idle "$idle" 2>"$run/time.log" || { cat "$run/time.log" "$run/lorvand.log" >&2; exit 1; }
grep -E "Maximum resident|Elapsed" "$run/time.log"
echo "== offline (Model 05, factory defaults)"
/usr/bin/time -v "${shots[@]}" "$runner" --offline MBQ --data "$out" --idle 0 2>"$run/time2.log"
grep -E "Maximum resident|Elapsed" "$run/time2.log"

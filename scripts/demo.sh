#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the simulated bus:
#
#   orvel-sim   a control unit (Model 05, key MBQ, unless --system says otherwise) on a
#               pseudo-terminal,
#   lorvand     the port driver on a private socket, with COM1 mapped to that terminal,
#   orvel       the program, connected to the driver (settings passed through ORVEL_CONFIG).
#
# Usage: scripts/demo.sh [--system KEY] [--modules LIST] [--replay FILE [--speed X]]
#                        [--offline] [--no-build]
#   --system KEY     alpha code of the simulated unit (MBQ, KHQ, KMQ, NKQ, ...)
#   --modules LIST   add-on modules of the simulated bus, e.g. starter,voice,windows=3
#   --replay FILE    the unit plays a recorded session (orvelctl monitor --log FILE); once
#                    Monitor Mode is open, "replay restart" plays it from the top
#   --speed X        replay X times as fast
#   --offline        no unit and no driver: the program starts in its connection dialog,
#                    where "Work Offline" lets you pick a system
#   --no-build       use the existing build
#
# While the demo runs, the simulated vehicle takes commands, e.g.
#   echo "state armed" > <run folder>/sim-control  (arm the system)
# (the folder is printed at start; orvel-sim --help lists the commands).
set -euo pipefail
cd "$(dirname "$0")/.."

system=MBQ
modules=none
offline=0
build=1
replay=()
speed=()
while [ $# -gt 0 ]; do
    case "$1" in
        --system) system="$2"; shift 2 ;;
        --modules) modules="$2"; shift 2 ;;
        --replay) replay=("--replay" "$(realpath "$2")"); shift 2 ;;
        --speed) speed=("--speed" "$2"); shift 2 ;;
        --offline) offline=1; shift ;;
        --no-build) build=0; shift ;;
        -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
        *) echo "demo: unknown option $1" >&2; exit 2 ;;
    esac
done

if [ "$build" -eq 1 ]; then
    ./scripts/install-deps.sh
    ./scripts/build.sh
fi
out="${ORVEL_BUILD_DIR:-$PWD/build}"
for program in "$out/bin/orvel" "$out/sim/orvel-sim" "$out/driver/lorvand"; do
    [ -x "$program" ] || { echo "demo: $program is missing; build first" >&2; exit 1; }
done

run="$(mktemp -d "${TMPDIR:-/tmp}/orvel-demo.XXXXXX")"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    exec 3>&- 2>/dev/null || true
    rm -rf "$run"
}
trap cleanup EXIT INT TERM

# COM2..COM4 point at paths that do not exist: only COM1 has the simulated unit.
cat > "$run/orvel.conf" <<EOF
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
EOF
export ORVEL_CONFIG="$run/orvel.conf"

# Waits up to 10 s for a path to appear.
wait_for() {
    for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
    echo "demo: $1 did not appear" >&2
    return 1
}

if [ "$offline" -eq 0 ]; then
    mkfifo "$run/sim-control"
    exec 3<>"$run/sim-control"
    "$out/sim/orvel-sim" --system "$system" --modules "$modules" --link "$run/bus" \
        --defaults "$out/Factory Defaults" "${replay[@]}" "${speed[@]}" --quiet <&3 &
    pids+=($!)
    wait_for "$run/bus"
    "$out/driver/lorvand" --foreground --socket "$run/lorvan.sock" --port "COM1=$run/bus" \
        --config "$run/orvel.conf" &
    pids+=($!)
    wait_for "$run/lorvan.sock"
    echo "demo: unit $system on the simulated bus; control it with: echo COMMAND > $run/sim-control"
else
    echo "demo: offline; choose \"Work Offline\" and a system in the connection dialog"
fi

cd "$out"
# In the background and waited for, so that stopping the demo also stops the program.
"$out/bin/orvel" &
orvel_pid=$!
pids=("$orvel_pid" "${pids[@]}")
wait "$orvel_pid"

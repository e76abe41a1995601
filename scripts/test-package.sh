#!/usr/bin/env bash
# Builds the Debian package and tests it on this machine, as root:
#
#   1. the package: its contents (the data folders as the build made them) and lintian;
#   2. apt-get install ./orvel_*.deb: programs, data, group "orvel", serial-port rule,
#      settings file (a conffile), the service Lrv with its two keys;
#   3. the installed programs: orvel-sim and lorvand (run as the unit runs it) with
#      orvelctl identify as a member of the group orvel, on a cable only that group may
#      open; a user outside the group is refused; orvel offscreen up to its first window;
#      orvel-practice (the practice vehicle) starts and ends cleanly;
#   4. a reinstall (the upgrade path) keeps the edited settings and registers the service
#      again; apt-get purge orvel: the service, its keys and the files are gone.
#
# It leaves the machine as it found it: the package purged, the packages its installation
# pulled in removed again, the test user (and the group, when it was new) deleted. Where
# systemd is not running, the service cannot be started: the installation says so and the
# test goes on.
#
# Usage: scripts/test-package.sh [--no-build]
#   ORVEL_KEEP_RUN=1   keep the run's files (logs, trace) after a failure
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
case "${1:-}" in
    --no-build) build=0 ;;
    "") ;;
    *) echo "usage: scripts/test-package.sh [--no-build]" >&2; exit 2 ;;
esac
out="${ORVEL_BUILD_DIR:-$PWD/build}"
user=orvel-pkgtest
unit=/etc/systemd/system/Lrv.service
wants=/etc/systemd/system/multi-user.target.wants/Lrv.service
keys=/etc/orvel/keys/SYSTEM/CurrentControlSet/Services
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)

say() { echo "package-test: $*"; }
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }
check() {  # check DESCRIPTION COMMAND...
    local what="$1"; shift
    "$@" >/dev/null 2>&1 || fail "$what"
}

[ "$(id -u)" -eq 0 ] || fail "installing a package needs root"
# One package test at a time on this machine.
exec 9>/run/lock/orvel-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' orvel 2>/dev/null | grep -q "install ok"; then
    fail "orvel is installed on this machine; the test installs and removes it: remove it first"
fi

run="$(mktemp -d "${TMPDIR:-/tmp}/orvel-package.XXXXXX")"
chmod 755 "$run"
pids=()
pulled=()
group_was_there=0
getent group orvel >/dev/null && group_was_there=1
runtime_was_there=0
[ -e /run/lorvan ] && runtime_was_there=1
getent passwd "$user" >/dev/null && userdel "$user"  # left over from an aborted run

cleanup() {
    local status=$?
    set +e
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    exec 3>&- 2>/dev/null
    if dpkg-query -W -f='${Status}' orvel 2>/dev/null | grep -qv "not-installed"; then
        "${apt[@]}" purge orvel >>"$run/cleanup.log" 2>&1
    fi
    local remove=()
    for package in "${pulled[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok" &&
            remove+=("$package")
    done
    [ ${#remove[@]} -gt 0 ] && "${apt[@]}" purge "${remove[@]}" >>"$run/cleanup.log" 2>&1
    getent passwd "$user" >/dev/null && userdel "$user"
    [ "$group_was_there" -eq 0 ] && getent group orvel >/dev/null && groupdel orvel
    [ "$runtime_was_there" -eq 0 ] && rm -rf /run/lorvan
    if [ "$status" -ne 0 ] && [ -s "$run/cleanup.log" ]; then cat "$run/cleanup.log" >&2; fi
    if [ "$status" -ne 0 ] && [ -n "${ORVEL_KEEP_RUN:-}" ]; then
        echo "package-test: the run's files are kept in $run" >&2
    else
        rm -rf "$run"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
trap 'echo "package-test: FAILED at line $LINENO: $BASH_COMMAND" >&2' ERR

started=$SECONDS

# --- 1. The package --------------------------------------------------------------------
if [ "$build" -eq 1 ]; then
    cmake --build "$out" --target package -j"$(nproc)" >"$run/build.log" 2>&1 ||
        { cat "$run/build.log" >&2; fail "the package could not be built"; }
fi
deb="$(ls -t "$out"/package/orvel_*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || fail "no package in $out/package (build the target package)"
say "$(basename "$deb"), $(du -k "$deb" | cut -f1) KiB (built in $((SECONDS - started)) s)"

dpkg-deb -x "$deb" "$run/content"
for path in usr/bin/orvel usr/bin/orvelctl usr/bin/orvel-sim usr/sbin/lorvand \
            usr/sbin/LorvanInstall usr/lib/orvel/lorvan-uninstall \
            usr/lib/orvel/libLorvanDriverUninstall.so etc/orvel/orvel.conf \
            usr/lib/udev/rules.d/60-orvel.rules usr/share/applications/orvel.desktop \
            usr/share/icons/hicolor/48x48/apps/orvel.png usr/share/man/man1/orvelctl.1.gz \
            usr/share/man/man1/orvel-sim.1.gz usr/share/man/man8/lorvand.8.gz \
            usr/share/orvel/OrvelResLO.rcc usr/share/orvel/OrvelResLOForms.rcc \
            usr/share/orvel/OrvelResHIForms.rcc usr/share/orvel/OrvelHelp.rcc \
            usr/share/doc/orvel/copyright usr/share/doc/orvel/user-guide.md \
            usr/bin/orvel-practice usr/share/man/man1/orvel-practice.1.gz; do
    [ -e "$run/content/$path" ] || fail "the package lacks /$path"
done
# The user guide with every picture it shows.
pictures=0
while IFS= read -r picture; do
    [ -f "$run/content/usr/share/doc/orvel/$picture" ] ||
        fail "the package's user guide shows $picture, which it lacks"
    pictures=$((pictures + 1))
done < <(grep -o '!\[[^]]*\]([^) ]*)' "$run/content/usr/share/doc/orvel/user-guide.md" |
         sed 's/.*(\(.*\))/\1/' | sort -u)
[ "$pictures" -gt 0 ] || fail "the package's user guide shows no pictures"
say "user guide: /usr/share/doc/orvel/user-guide.md with its $pictures pictures"
# The data folders go in whole, as the build wrote them.
[ -d "$out/Factory Defaults" ] || fail "the build has no Factory Defaults"
for folder in "Factory Defaults" "Remote Defaults" "Test Inputs" res; do
    [ -d "$out/$folder" ] || continue
    count=0
    while IFS= read -r -d '' file; do
        relative="${file#"$out/$folder/"}"
        cmp -s "$file" "$run/content/usr/share/orvel/$folder/$relative" ||
            fail "the package's /usr/share/orvel/$folder/$relative differs from the build's"
        count=$((count + 1))
    done < <(find "$out/$folder" -type f ! -name '.*' -print0)
    [ "$count" -gt 0 ] || fail "the build's $folder is empty"
    say "data folder \"$folder\": $count files, as built"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles | grep -qx /etc/orvel/orvel.conf ||
    fail "/etc/orvel/orvel.conf is not a conffile"

lintian "$deb" >"$run/lintian.log" 2>&1 || true
{ grep -v "running with root privileges" "$run/lintian.log" || true; } |
    sed 's/^/package-test: lintian: /'
grep -q '^E:' "$run/lintian.log" && fail "lintian reports errors"
say "lintian: $(grep -c '^W:' "$run/lintian.log" || true) warnings, no errors"

# --- 2. Installation -------------------------------------------------------------------
# The packages this installation adds besides orvel, to be removed again at the end.
if ! "${apt[@]}" -s install "$deb" >"$run/plan.log" 2>&1; then
    "${apt[@]}" update >/dev/null 2>&1
    "${apt[@]}" -s install "$deb" >"$run/plan.log" 2>&1 ||
        { cat "$run/plan.log" >&2; fail "apt-get cannot install the package"; }
fi
mapfile -t pulled < <(awk '$1 == "Inst" && $2 != "orvel" {print $2}' "$run/plan.log")
[ ${#pulled[@]} -gt 0 ] && say "installing with: ${pulled[*]}"
"${apt[@]}" install "$deb" >"$run/install.log" 2>&1 ||
    { cat "$run/install.log" >&2; fail "apt-get install failed"; }
grep -E "^(orvel|LorvanInstall):" "$run/install.log" | sed 's/^/package-test: install: /'
if [ -d /run/systemd/system ]; then
    grep -q "registered and started" "$run/install.log" || fail "the service was not started"
else
    grep -q "could not be started: systemd is not running" "$run/install.log" ||
        fail "the installation does not say that the service could not be started"
fi

check "orvelctl --help" orvelctl --help
for program in orvel orvel-sim LorvanInstall lorvand; do
    check "$program is not on the PATH" command -v "$program"
done
check "the group orvel was not created" getent group orvel
grep -qx 'socket = /run/lorvan/lorvan.sock' /etc/orvel/orvel.conf ||
    fail "the settings do not name the driver's socket"
grep -qx 'allowed_group = orvel' /etc/orvel/orvel.conf || fail "the settings do not allow orvel"
[ -f "$unit" ] || fail "$unit is missing"
grep -qx 'ExecStart=/usr/sbin/lorvand --foreground --config /etc/orvel/orvel.conf' "$unit" ||
    fail "the unit does not run the installed lorvand with the installed settings"
[ -L "$wants" ] || fail "the service is not enabled"
if command -v systemd-analyze >/dev/null; then
    check "systemd-analyze verify rejects the unit" systemd-analyze verify "$unit"
fi
grep -qx 'EventMessageFile=REG_EXPAND_SZ:/usr/sbin/lorvand' "$keys/EventLog/System/Lrv/.values" ||
    fail "the event-log key is missing or wrong"
[ -d "$keys/Lrv" ] || fail "the service key is missing"
# The serial-port rule's action, on a file standing in for a device node.
action="$(sed -n 's/.*RUN+="\([^"]*\)".*/\1/p' /usr/lib/udev/rules.d/60-orvel.rules)"
[ -n "$action" ] || fail "the serial-port rule has no action"
touch "$run/ttyUSB9"
${action//\$devnode/$run/ttyUSB9} || fail "the serial-port rule's action failed"
getfacl -p "$run/ttyUSB9" 2>/dev/null | grep -q '^group:orvel:rw-$' ||
    fail "the serial-port rule does not give the group orvel read and write"
say "installed: programs, group, settings, rule, service Lrv and keys in place"

# --- 3. The installed programs ---------------------------------------------------------
mkfifo "$run/sim-control"
exec 3<>"$run/sim-control"
# Its factory defaults come from the data folder that the installed settings name.
env -i PATH=/usr/bin:/bin HOME="$run" orvel-sim --system MBQ --link "$run/bus" --quiet <&3 \
    >"$run/sim.log" 2>&1 3>&- 9>&- &
pids+=($!)
for _ in $(seq 100); do [ -e "$run/bus" ] && break; sleep 0.1; done
[ -e "$run/bus" ] || { cat "$run/sim.log" >&2; fail "orvel-sim did not start"; }
# Only root and the group orvel may open the cable.
cable="$(readlink -f "$run/bus")"
chgrp orvel "$cable"
chmod 0660 "$cable"

mkdir -p /run/lorvan
# As the service runs it, with the cable on COM1.
read -r -a command <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
"${command[@]}" --port "COM1=$cable" --trace "$run/trace" >"$run/lorvand.log" 2>&1 3>&- 9>&- &
pids+=($!)
for _ in $(seq 100); do [ -S /run/lorvan/lorvan.sock ] && break; sleep 0.1; done
[ -S /run/lorvan/lorvan.sock ] || { cat "$run/lorvand.log" >&2; fail "lorvand did not start"; }
[ "$(stat -c '%G %a' /run/lorvan/lorvan.sock)" = "orvel 660" ] ||
    fail "the driver's socket is not for the group orvel"

useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    --groups orvel "$user"
printf '[ports]\nCOM1 = %s\n' "$run/bus" >"$run/user.conf"
chmod 644 "$run/user.conf"
for who in "$user" nobody; do
    mkdir -p "$run/home-$who"
    chown "$who" "$run/home-$who"
    chmod 700 "$run/home-$who"
done
as_user() {  # sets "as" to the command prefix that runs a program as the user $1: with the
             # user's groups and nothing of root's environment
    as=(setpriv --reuid="$1" --regid="$(id -g "$1")" --init-groups
        env -i PATH=/usr/bin:/bin HOME="$run/home-$1" XDG_RUNTIME_DIR="$run/home-$1"
        ORVEL_CONFIG="$run/user.conf")
}
as_user "$user"
"${as[@]}" orvelctl identify --port COM1 >"$run/identify.log" 2>&1 ||
    { cat "$run/identify.log" "$run/lorvand.log" >&2; fail "orvelctl identify as $user"; }
grep -q '^alpha-code: MBQ$' "$run/identify.log" ||
    { cat "$run/identify.log" >&2; fail "orvelctl identify did not name the unit"; }
say "orvelctl identify as a member of orvel: $(grep '^system:' "$run/identify.log")"
as_user nobody
if "${as[@]}" orvelctl identify --port COM1 >"$run/refused.log" 2>&1; then
    fail "a user outside the group orvel could use the driver"
fi
say "a user outside orvel is refused: $(head -n 1 "$run/refused.log")"

# orvel as the member of orvel, offscreen. Its first window comes once it has found the unit:
# the trace shows the unit's answer, and the program is still running.
lines_before=$(wc -l <"$run/trace")
as_user "$user"
"${as[@]}" QT_QPA_PLATFORM=offscreen orvel >"$run/orvel.log" 2>&1 3>&- 9>&- &
orvel_pid=$!
pids+=("$orvel_pid")
found=0
for _ in $(seq 300); do
    if tail -n +"$((lines_before + 1))" "$run/trace" | grep -q ' RX '; then found=1; break; fi
    kill -0 "$orvel_pid" 2>/dev/null || break
    sleep 0.1
done
[ "$found" -eq 1 ] || { cat "$run/orvel.log" >&2; fail "orvel did not reach the unit"; }
sleep 1
kill -0 "$orvel_pid" 2>/dev/null || { cat "$run/orvel.log" >&2; fail "orvel ended early"; }
say "orvel (offscreen) found the unit through the installed driver and shows its first window"
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
pids=()
exec 3>&-

# The practice vehicle as the member of orvel: its bus answers the commands typed to it while
# the program runs; ending the program ends the practice and leaves nothing behind.
practice="$run/practice"
mkdir -m 700 "$practice"
chown "$user" "$practice"
mkfifo -m 666 "$run/practice-in"
exec 4<>"$run/practice-in"
"${as[@]}" TMPDIR="$practice" QT_QPA_PLATFORM=offscreen orvel-practice --system KSQ <&4 \
    >"$run/practice.log" 2>&1 3>&- 9>&- &
practice_pid=$!
pids+=("$practice_pid")
answered=0
for _ in $(seq 100); do
    echo show >&4
    sleep 0.3
    if grep -q '^ecu-type: 1$' "$run/practice.log"; then answered=1; break; fi
done
[ "$answered" -eq 1 ] || { cat "$run/practice.log" >&2; fail "the practice vehicle did not answer"; }
sleep 1
practice_orvel="$(pgrep -u "$user" -x orvel || true)"
[ -n "$practice_orvel" ] || { cat "$run/practice.log" >&2; fail "orvel-practice did not start orvel"; }
kill "$practice_orvel"
wait "$practice_pid" 2>/dev/null || true
pids=()
exec 4>&-
[ -z "$(ls -A "$practice")" ] || fail "orvel-practice left $(ls "$practice") behind"
if ps -eo args | grep -F "$practice" | grep -v grep >/dev/null; then
    fail "orvel-practice left its bus or driver running"
fi
say "orvel-practice: the practice vehicle answered, and ending the program ended it cleanly"

# --- 4. Upgrade (a reinstall runs the same scripts) and removal ---------------------------
echo "# edited by the package test" >>/etc/orvel/orvel.conf
"${apt[@]}" install --reinstall "$deb" >"$run/reinstall.log" 2>&1 ||
    { cat "$run/reinstall.log" >&2; fail "apt-get install --reinstall failed"; }
grep -qx "# edited by the package test" /etc/orvel/orvel.conf ||
    fail "the upgrade did not keep the edited settings file"
[ -f "$unit" ] && [ -L "$wants" ] && [ -d "$keys/Lrv" ] ||
    fail "the service Lrv is not registered again after the upgrade"
say "upgraded: the edited settings kept, the service Lrv registered again"


"${apt[@]}" purge orvel >"$run/remove.log" 2>&1 ||
    { cat "$run/remove.log" >&2; fail "apt-get purge failed"; }
grep -q "uninstall hook did not run" "$run/remove.log" && fail "the uninstall hook did not run"
for gone in "$unit" "$wants" "$keys/EventLog/System/Lrv" "$keys/Lrv" /etc/orvel /usr/bin/orvel \
            /usr/share/orvel /usr/lib/orvel; do
    [ ! -e "$gone" ] && [ ! -L "$gone" ] || fail "$gone is still there after removal"
done
say "removed: the service Lrv, its keys and the package's files are gone"
say "passed in $((SECONDS - started)) s"

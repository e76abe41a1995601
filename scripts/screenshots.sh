#!/usr/bin/env bash
# Makes every picture that the user guide and the other documents in docs/ show, again, in one
# run: each program listed in docs/pictures.txt runs once, on the simulated bus (in its own
# process, or orvel-sim and lorvand as processes for the start-up pictures), offscreen, in one
# look (style, font, 800 x 600 main window: see app/gui/testing/GuiTesting.h). The run fails
# when a program fails, or makes a picture that the list does not name, or misses one that it
# names; docs/ is only written once everything was made.
#
# Usage: scripts/screenshots.sh [BUILD_DIR] [--out DIR] [--no-build]
#   BUILD_DIR    the build to use (default: build)
#   --out DIR    put the pictures into DIR instead of docs/ (docs/ stays as it is)
#   --no-build   use the programs as they are built (default: build the ones needed first)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/build"
dest="$root/docs"
build=1
while [ $# -gt 0 ]; do
    case "$1" in
        --out) mkdir -p "$2"; dest="$(cd "$2" && pwd)"; shift 2 ;;
        --no-build) build=0; shift ;;
        -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
        -*) echo "screenshots: unknown option $1" >&2; exit 2 ;;
        *) out="$(cd "$1" && pwd)"; shift ;;
    esac
done
manifest="$root/docs/pictures.txt"

fail() { echo "screenshots: $*" >&2; exit 1; }

# The list: "picture producer" lines; '#' starts a comment.
mapfile -t producers < <(sed -e 's/#.*//' "$manifest" | awk 'NF == 2 { print $2 }' | sort -u)
[ "${#producers[@]}" -gt 0 ] || fail "$manifest lists no pictures"
listed_for() { sed -e 's/#.*//' "$manifest" | awk -v p="$1" 'NF == 2 && $2 == p { print $1 }' | sort; }
bad_lines="$(sed -e 's/#.*//' "$manifest" | awk 'NF != 0 && NF != 2')"
[ -z "$bad_lines" ] || fail "lines of $manifest that are not \"picture producer\": $bad_lines"

if [ "$build" -eq 1 ]; then
    targets=(orvel-sim lorvand orvel_shell_run)
    for producer in "${producers[@]}"; do
        [ "$producer" = shell ] || targets+=("$producer")
    done
    cmake --build "$out" --target "${targets[@]}" -j2 >/dev/null
fi

run="$(mktemp -d "${TMPDIR:-/tmp}/orvel-pictures.XXXXXX")"
trap 'rm -rf "$run"' EXIT INT TERM

# One look for every picture, whatever the desktop of the machine says.
export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 QT_FONT_DPI=96 LC_ALL=C.UTF-8 TZ=UTC
unset QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME ORVEL_CONFIG XDG_CONFIG_HOME
export HOME="$run/home"
mkdir -p "$HOME"

status=0
for producer in "${producers[@]}"; do
    folder="$run/pictures/$producer"
    mkdir -p "$folder"
    log="$run/$producer.log"
    case "$producer" in
        shell)
            "$root/scripts/measure-shell.sh" "$out" --idle 0 --screenshots "$folder" >"$log" 2>&1 ||
                { cat "$log" >&2; fail "the shell's start-up run failed"; }
            ;;
        *)
            binary="$(find "$out/tests" -type f -name "$producer" -perm -u+x -print -quit)"
            [ -n "$binary" ] || fail "$producer is not built in $out"
            ORVEL_SCREENSHOT_DIR="$folder" "$binary" screenshots >"$log" 2>&1 ||
                { cat "$log" >&2; fail "$producer failed"; }
            grep -q "^SKIP" "$log" && { cat "$log" >&2; fail "$producer skipped its pictures"; }
            ;;
    esac
    made="$(cd "$folder" && ls -1 | sort)"
    listed="$(listed_for "$producer")"
    extra="$(comm -23 <(echo "$made") <(echo "$listed") | sed '/^$/d')"
    missing="$(comm -13 <(echo "$made") <(echo "$listed") | sed '/^$/d')"
    if [ -n "$extra" ]; then
        echo "screenshots: $producer made pictures that $manifest does not list:" $extra >&2
        status=1
    fi
    if [ -n "$missing" ]; then
        echo "screenshots: $producer did not make:" $missing >&2
        status=1
    fi
    echo "screenshots: $producer: $(echo "$made" | sed '/^$/d' | wc -l) pictures"
done
[ "$status" -eq 0 ] || fail "the pictures made differ from $manifest"

changed=0
for picture in "$run"/pictures/*/*.png; do
    name="$(basename "$picture")"
    cmp -s "$picture" "$dest/$name" 2>/dev/null || { changed=$((changed + 1)); echo "  new or changed: $name"; }
    cp "$picture" "$dest/$name.new" && mv "$dest/$name.new" "$dest/$name"
done
echo "screenshots: $(ls "$run"/pictures/*/*.png | wc -l) pictures in $dest, $changed new or changed"

# Pictures in docs/ that nothing makes any more.
if [ "$dest" = "$root/docs" ]; then
    for picture in "$dest"/*.png; do
        name="$(basename "$picture")"
        sed -e 's/#.*//' "$manifest" | awk '{ print $1 }' | grep -qx "$name" ||
            echo "screenshots: docs/$name is made by nothing listed in $manifest" >&2
    done
fi

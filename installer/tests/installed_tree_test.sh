#!/bin/bash
# The installed tree: `cmake --install <build> --prefix <temporary folder>`
# must give the programs, their translations and (when it was built) the
# office add-on, and nothing outside the prefix; the installed Quorvane must
# run its help from there, without a display or a Qt platform plugin; and
# every installed program, started offscreen in a German session, must show
# its first window in German, its translation found from its own folder.
# Usage: installed_tree_test.sh <cmake> <build>
set -euo pipefail
# VXDiagnostics and TactivaPreferences end at once when the user runs another
# copy (they count the user's processes of their name): the test runs in a
# PID namespace of its own with its own /proc where one can be had, so
# another checkout's suite on the machine is not counted, and every program
# it started ends with it (the namespace's first process is a shell that
# reaps what is left).
if [ -z "${VX_TEST_IN_PRIVATE_PIDS:-}" ] && [ -x /usr/bin/unshare ]; then
    pids=(/usr/bin/unshare --pid --fork --kill-child --mount-proc)
    [ "$(id -u)" = 0 ] || pids+=(--map-current-user)
    if "${pids[@]}" -- /bin/true; then
        VX_TEST_IN_PRIVATE_PIDS=1 exec "${pids[@]}" -- /bin/sh -c '"$@"; exit $?' sh bash "$0" "$@"
    fi
    echo "installed_tree: no private PID namespace here; the programs run among the user's processes" >&2
fi
cmake=$1 build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/installed-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config,tmp,empty,etc/xdg,usr/local}
export HOME=$work/home XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp XDG_CONFIG_DIRS=$work/etc/xdg \
    VELTRA_PREFIX=$work/usr/local
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export QT_PLUGIN_PATH=$work/empty QT_QPA_PLATFORM_PLUGIN_PATH=$work/empty

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log"
fail() { echo "installed_tree: $*" >&2; cat "$work/install.log" >&2; exit 1; }
[ -x "$work/prefix/bin/Quorvane" ] || fail "bin/Quorvane missing"
# The child that lays out outside markup first, beside the programs: it
# answers "R" and the laid-out height (32 bits, little-endian, not 0) for a
# short document (width 100, no font, 8 bytes of markup).
[ -x "$work/prefix/bin/VeltraMarkupLayout" ] || fail "bin/VeltraMarkupLayout missing"
answer=$(printf '\x64\0\0\0\0\0\0\0\x08\0\0\0<b>x</b>' |
    env -u QT_PLUGIN_PATH -u QT_QPA_PLATFORM_PLUGIN_PATH "$work/prefix/bin/VeltraMarkupLayout" 2>/dev/null |
    od -An -tx1 | tr -d ' \n')
case $answer in
52????0000) [ "$answer" != 5200000000 ] || fail "bin/VeltraMarkupLayout gave no height: '$answer'" ;;
*) fail "bin/VeltraMarkupLayout did not lay out a short document: '$answer'" ;;
esac
ls "$work/prefix/share/quorvane/translations/"Quorvane_*.qm >/dev/null 2>&1 || fail "no translations installed"
if [ -f "$build/officeaddon/Veltra_Tactiva_Addon.oxt" ]; then
    [ -f "$work/prefix/share/veltra/officeaddon/Veltra_Tactiva_Addon.oxt" ] || fail "office add-on missing"
fi
# Nothing is installed outside the prefix.
while read -r line; do
    case $line in
    *"$work/prefix/"*) ;;
    --*) ;;
    *) fail "installed outside the prefix: $line" ;;
    esac
done <"$work/install.log"

set +e
"$work/prefix/bin/Quorvane" -h >"$work/out" 2>"$work/err"
code=$?
set -e
[ "$code" = 154 ] || fail "Quorvane -h ended with $code: $(cat "$work/err")"
grep -q '^Usage:$' "$work/out" || fail "no usage text: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "standard error not empty: $(cat "$work/err")"

# The first window of each installed program in a German session: its line of
# the window trace (platform/ui, "shown: <title> | buttons: ...") holds a
# German text. The program is killed once the line is there.
first_window() {
    local program=$1 trace=$work/trace-$1
    mkfifo "$trace"
    env -u QT_PLUGIN_PATH -u QT_QPA_PLATFORM_PLUGIN_PATH -u LC_ALL -u LC_MESSAGES -u LC_NUMERIC \
        QT_QPA_PLATFORM=offscreen LANG=de_DE.UTF-8 LANGUAGE=de QT_LOGGING_RULES=vx.windows.debug=true \
        "$work/prefix/bin/$program" </dev/null >/dev/null 2>"$trace" &
    local pid=$! line
    while IFS= read -r line; do
        case $line in *"vx.windows: shown: "*) echo "$line"; break ;; esac
    done <"$trace"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
while IFS='|' read -r program german; do
    [ -x "$work/prefix/bin/$program" ] || fail "bin/$program missing"
    shown=$(first_window "$program")
    case $shown in
    *"$german"*) ;;
    *) fail "$program: no German text \"$german\" in its first window: ${shown:-no window shown}" ;;
    esac
done <<'TABLE'
Quorvane|shown: Galerie auswählen
VeltraProductUpdate|shown: Veltra Produktaktualisierung
VXDiagnostics|shown: Veltra Didir Diagnose
TactivaPreferences|buttons: OpenOffice.org Impress | OpenOffice.org Draw | OpenOffice.org Calc | OpenOffice.org Writer | Hilfe
TABLE
echo "installed_tree: ok"

#!/bin/bash
# The installed tree: `cmake --install <build> --prefix <temporary folder>`
# must give the program, its translations and (when it was built) the office
# add-on, and the installed program must run its help from there, without a
# display or a Qt platform plugin. Usage: installed_tree_test.sh <cmake> <build>
set -euo pipefail
cmake=$1 build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/installed-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config,tmp,empty}
export HOME=$work/home XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export QT_PLUGIN_PATH=$work/empty QT_QPA_PLATFORM_PLUGIN_PATH=$work/empty

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log"
fail() { echo "installed_tree: $*" >&2; cat "$work/install.log" >&2; exit 1; }
[ -x "$work/prefix/bin/Quorvane" ] || fail "bin/Quorvane missing"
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
echo "installed_tree: ok"

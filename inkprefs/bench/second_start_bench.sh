#!/bin/bash
# The refused second start of TactivaPreferences (another copy runs, so it
# ends at once with 0) side by side with its peer, a bare QApplication
# program that exits at once (inkprefs_bare_qapp_bench), with hyperfine -N
# (no shell). Not run by CI. Usage:
#   inkprefs/bench/second_start_bench.sh <build folder>
# RUNS (default 200) starts of each; hyperfine prints both and their ratio.
# Everything runs offscreen in a sandbox below <build>/bench-tactiva (HOME,
# TMPDIR, XDG folders), deleted at the end with the first copy.
set -euo pipefail
build=$(cd "${1:?usage: second_start_bench.sh <build folder>}" && pwd)
runs=${RUNS:-200}
work=$build/bench-tactiva
rm -rf "$work"
mkdir -p "$work"/{home,tmp,config,runtime}
chmod 700 "$work/runtime"
export HOME=$work/home TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

program=$build/inkprefs/TactivaPreferences
# The first copy, past its own count once it traces its dialog.
QT_LOGGING_RULES="tactiva.start.debug=true" "$program" 2>"$work/first.log" &
first=$!
trap 'kill $first 2>/dev/null; wait $first 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 600; i++)); do
    grep -q "dialog shown" "$work/first.log" && break
    sleep 0.1
done
grep -q "dialog shown" "$work/first.log" || { echo "the first copy did not start" >&2; exit 1; }

hyperfine -N -w 5 -r "$runs" "$build/bench/inkprefs_bare_qapp_bench" "$program"

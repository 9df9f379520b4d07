#!/bin/bash
# Start of "Quorvane -h" side by side with its peer, a bare QCoreApplication
# program (installer_bare_qcore_bench), with hyperfine -N (no shell). Not run
# by CI. Usage:
#   installer/bench/help_start_bench.sh <build folder> [more commands ...]
# ROUNDS (default 10) rounds of RUNS (default 20) starts of each command,
# the order turned round every round so that the load of the machine falls
# on all of them alike; prints the median and the minimum of all starts of
# each command and their ratio to the peer's. Both run in the same sandbox
# (HOME, TMPDIR, XDG folders below <build>/bench-start, deleted at the end).
# The exit code of "Quorvane -h" is 666 & 255 (hyperfine -i).
set -euo pipefail
build=$(cd "${1:?usage: help_start_bench.sh <build folder> [more commands ...]}" && pwd)
shift
rounds=${ROUNDS:-10} runs=${RUNS:-20}
work=$build/bench-start
rm -rf "$work"
mkdir -p "$work"/{home,tmp,config,runtime,json}
chmod 700 "$work/runtime"
trap 'rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

commands=("$build/bench/installer_bare_qcore_bench" "$build/installer/Quorvane -h" "$@")
for ((r = 1; r <= rounds; r++)); do
    order=()
    for ((i = 0; i < ${#commands[@]}; i++)); do
        if ((r % 2)); then order+=("${commands[i]}"); else order=("${commands[i]}" "${order[@]}"); fi
    done
    if ! hyperfine -N -i -w 3 -r "$runs" --style none --export-json "$work/json/$r.json" "${order[@]}" \
        >/dev/null 2>"$work/hyperfine.log"; then
        cat "$work/hyperfine.log" >&2
        exit 1
    fi
done

python3 - "$work/json" "${commands[@]}" <<'PY'
import json, os, statistics, sys
folder, commands = sys.argv[1], sys.argv[2:]
times = {c: [] for c in commands}
for name in os.listdir(folder):
    for result in json.load(open(os.path.join(folder, name)))["results"]:
        times[result["command"]] += result["times"]
peer = commands[0]
peer_med, peer_min = statistics.median(times[peer]), min(times[peer])
print(f"{len(times[peer])} starts of each, interleaved; peer: {peer}")
print(f"{'median':>10} {'min':>9} {'ratio med':>9} {'ratio min':>9}  command")
for c in commands:
    med, low = statistics.median(times[c]), min(times[c])
    print(f"{med * 1e3:8.1f}ms {low * 1e3:7.1f}ms {med / peer_med:8.2f}x {low / peer_min:8.2f}x  {c}")
PY

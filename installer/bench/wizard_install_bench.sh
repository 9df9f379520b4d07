#!/bin/bash
# Wizard install of the generated local collection of
# console_install_bench.sh, side by side with its "--installall" run. Not run
# by CI. Usage:
#   installer/bench/wizard_install_bench.sh <build folder> [categories items bytes rounds]
# Default: 5 categories x 1000 items x 100,000 bytes (500 MB, 5,000 items),
# 3 rounds, the two taking turns; the median of each is printed. The wizard
# runs under its own Xvfb and is driven by keyboard (xdotool): the whole
# gallery ticked at the tree's root, "Next >>", then "Finish" once the run is
# over. Its figure is the program's own time: start until the main window
# shows, plus "Next >>" until the program waits at "Finish" (the same
# reading, installing and registering as --installall); the time the driver
# takes to type is left out. Both include the sync of their writes.
# Everything happens in a sandbox below <build>/bench-wizard (deleted at the
# end).
set -euo pipefail
if [ -z "${VX_BENCH_XVFB:-}" ]; then
    VX_BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=$(cd "${1:?usage: wizard_install_bench.sh <build folder>}" && pwd)
categories=${2:-5} items=${3:-1000} bytes=${4:-100000} rounds=${5:-3}
work=$build/bench-wizard
rm -rf "$work"
mkdir -p "$work"/{home,tmp,prefix,config}
trap 'rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work/tmp VELTRA_PREFIX=$work/prefix XDG_CONFIG_HOME=$work/config
export XDG_CONFIG_DIRS=$work/config QT_QPA_PLATFORM=offscreen
program=$build/installer/Quorvane
"$build/tools/quorvane-sample/QuorvaneSample" "$work/cd" --folders --categories "$categories" \
    --items "$items" --bytes "$bytes" >/dev/null
collection="$work/cd/Sample Science.gallerycollection"
du -sh "$work/cd/Gallery Data Files" | sed 's/^/source: /'

now() { date +%s.%N; }
# Nothing installed, nothing registered, earlier writes on disk.
reset() {
    rm -rf "$work/g1" "$work/prefix" "$work/config"/*
    mkdir -p "$work/prefix"
    sync
}

console() {
    local start ended end
    start=$(now)
    "$program" --installall -configuration "$collection" -destination "$work/g1" >/dev/null
    ended=$(now)
    sync
    end=$(now)
    echo "--installall: start to exit $(echo "$ended - $start" | bc) s, sync $(echo "$end - $ended" | bc) s" >&2
    echo "$end - $start" | bc
}

# The id of a visible window with the title; waits for it.
window() {
    local id=""
    for _ in $(seq 2000); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
        [ -n "$id" ] && break
        sleep 0.02
    done
    [ -n "$id" ] || { echo "no window $1" >&2; return 1; }
    echo "$id"
}

# The program waits for input: every thread of it "sleeping" (the run works
# on a thread of its own) at 10 polls in a row; prints when the first of
# them was taken.
idle_since() {
    local pid=$1 since="" count=0 state
    while [ "$count" -lt 10 ]; do
        state=$(cat /proc/"$pid"/task/*/stat 2>/dev/null | sed 's/.*) //' | cut -d' ' -f1 | sort -u | tr -d '\n')
        if [ "$state" = S ]; then
            [ "$count" -eq 0 ] && since=$(now)
            count=$((count + 1))
        else
            count=0
        fi
        sleep 0.05
    done
    echo "$since"
}

wizard() {
    local start shown id next done confirmed synced pid
    start=$(now)
    QT_QPA_PLATFORM=xcb "$program" -configuration "$collection" >/dev/null 2>&1 &
    pid=$!
    id=$(window '^Sample Science Gallery$')
    shown=$(now)
    sleep 0.3 # mapped before it takes input (not charged)
    next=$(now)
    xdotool windowfocus --sync "$id" key --clearmodifiers Home space Return
    window '^Veltra Quorvane: Please Wait\.\.\.$' >/dev/null
    done=$(idle_since "$pid")
    confirmed=$(now) # the idle polls after $done are not charged
    sync
    synced=$(now)
    id=$(window '^Veltra Quorvane: Please Wait\.\.\.$')
    while kill -0 "$pid" 2>/dev/null; do
        xdotool windowfocus --sync "$id" key --clearmodifiers Return 2>/dev/null || true
        sleep 0.2
    done
    wait "$pid" || { echo "the wizard ended with $?" >&2; return 1; }
    [ -f "$work/prefix/share/Veltra Pagora Galleries/Veltra Demo/Sample Science/imsmanifest.xml" ] ||
        { echo "the wizard installed nothing" >&2; return 1; }
    echo "wizard: start to window $(echo "$shown - $start" | bc) s, Next to Finish $(echo "$done - $next" | bc) s, sync $(echo "$synced - $confirmed" | bc) s" >&2
    # start..shown, then Next..waiting at Finish, then the sync.
    echo "($shown - $start) + ($done - $next) + ($synced - $confirmed)" | bc
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A times
for round in $(seq "$rounds"); do
    reset
    times[console]+="$(console)"$'\n'
    reset
    times[wizard]+="$(wizard)"$'\n'
done
console_s=$(printf '%s' "${times[console]}" | median)
wizard_s=$(printf '%s' "${times[wizard]}" | median)
printf 'Quorvane --installall    %8.3f s\n' "$console_s"
printf 'Quorvane wizard          %8.3f s  (%.2fx --installall)\n' "$wizard_s" \
    "$(echo "$wizard_s / $console_s" | bc -l)"

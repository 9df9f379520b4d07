#!/bin/bash
# The wizard's consent screen with a collection whose licence, about text
# and splash text are rich, side by side with the same collection whose
# licence is plain text: from the start until the consent screen is on
# screen, and from "Accept" until the next window is. Not run by CI. Usage:
#   installer/bench/consent_bench.sh <bin folder> [<other bin folder>] [rounds]
# Each bin folder holds Quorvane and what it starts beside it (an installed
# tree's bin/, or a build's installer/); with two folders both are measured
# in the same run, taking turns. QuorvaneSample is taken from the
# environment variable QUORVANE_SAMPLE. The wizard runs under its own Xvfb
# and is driven by keyboard (xdotool); a window counts as shown once it is
# mapped. Everything happens in a sandbox below $TMPDIR (deleted at the end).
set -euo pipefail
if [ -z "${VX_BENCH_XVFB:-}" ]; then
    VX_BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
first=$(cd "${1:?usage: consent_bench.sh <bin folder> [<other bin folder>] [rounds]}" && pwd)
second="" rounds=5
if [ $# -ge 2 ] && [ -d "$2" ]; then second=$(cd "$2" && pwd); rounds=${3:-5}; else rounds=${2:-5}; fi
sample=${QUORVANE_SAMPLE:?set QUORVANE_SAMPLE to the QuorvaneSample program}
work=$(mktemp -d "${TMPDIR:-/tmp}/consent-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,tmp,prefix,config,texts}
export HOME=$work/home TMPDIR=$work/tmp VELTRA_PREFIX=$work/prefix XDG_CONFIG_HOME=$work/config
export XDG_CONFIG_DIRS=$work/config

# An ordinary licence of about 22 KB, rich and the same words plain.
{
    echo "<html><body><h1>Licence of the lesson collection</h1>"
    for i in $(seq 30); do
        echo "<h2>$i. Use of the content</h2><p>The licensee may use the pages of this collection in <b>lessons</b>"
        echo "and share them with the pupils of the class, as <a href='https://example.org/$i'>the terms</a> say,"
        echo "but may not sell, rent or lend them.</p><ul><li>lessons</li><li>homework</li></ul>"
    done
    echo "</body></html>"
} >"$work/texts/license.html"
sed -e 's/<[^>]*>//g' "$work/texts/license.html" >"$work/texts/license.txt"
echo "<html><body><p>About <b>the sample science gallery</b>.</p></body></html>" >"$work/texts/about.html"
echo "<html><body><p>Reading <b>the sample science gallery</b>...</p></body></html>" >"$work/texts/splash.html"
for kind in html txt; do
    "$sample" "$work/cd-$kind" --folders --license "$work/texts/license.$kind" \
        --about "$work/texts/about.html" --splash "$work/texts/splash.html" >/dev/null
done

now() { date +%s.%N; }
# The ids of the program's visible windows.
windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort || true; }
# Waits for a visible window of the program other than the ones given; its id.
new_window() {
    local pid=$1 old=$2 id
    for _ in $(seq 3000); do
        id=$(comm -13 <(echo "$old") <(windows "$pid") | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.01
    done
    echo "no window" >&2
    return 1
}

# One start: "<start to consent> <accept to next window>".
run() {
    local bin=$1 kind=$2 start shown accepted next pid consent
    rm -rf "$work/prefix" "$work/config"/* && mkdir -p "$work/prefix"
    start=$(now)
    QT_QPA_PLATFORM=xcb "$bin/Quorvane" -configuration "$work/cd-$kind/Sample Science.gallerycollection" \
        >/dev/null 2>&1 &
    pid=$!
    consent=$(new_window "$pid" "")
    shown=$(now)
    sleep 0.3 # mapped before it takes input (not charged)
    xdotool windowfocus --sync "$consent" key --clearmodifiers Return
    accepted=$(now)
    new_window "$pid" "$consent" >/dev/null
    next=$(now)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$(echo "$shown - $start" | bc) $(echo "$next - $accepted" | bc)"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A consent accept
folders=("$first")
[ -n "$second" ] && folders+=("$second")
for _ in $(seq "$rounds"); do
    for bin in "${folders[@]}"; do
        for kind in html txt; do
            read -r c a < <(run "$bin" "$kind")
            consent[$bin:$kind]+="$c"$'\n'
            accept[$bin:$kind]+="$a"$'\n'
        done
    done
done
uptime
for bin in "${folders[@]}"; do
    for what in consent accept; do
        declare -n table=$what
        rich=$(printf '%s' "${table[$bin:html]}" | median)
        plain=$(printf '%s' "${table[$bin:txt]}" | median)
        richmin=$(printf '%s' "${table[$bin:html]}" | sort -n | head -1)
        plainmin=$(printf '%s' "${table[$bin:txt]}" | sort -n | head -1)
        printf '%-60s %-8s rich %6.3f s (min %6.3f)  plain %6.3f s (min %6.3f)  %.2fx\n' "$bin" "$what" \
            "$rich" "$richmin" "$plain" "$plainmin" "$(echo "$rich / $plain" | bc -l)"
    done
done

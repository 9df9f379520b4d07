#!/bin/bash
# The wizard's consent screen with a collection whose licence, about text
# and splash text are rich, side by side with the same collection whose
# licence is plain text: from the start until the consent screen is on
# screen, and from "Accept" until the next window is. Not run by CI. Usage:
#   installer/bench/consent_bench.sh <bin folder> [<other bin folder>] [rounds]
# Each bin folder holds Quorvane and what it starts beside it (an installed
# tree's bin/, or a build's installer/); with two folders both are measured
# in the same run, taking turns. QuorvaneSample is taken from the
# environment variable QUORVANE_SAMPLE. Root and an ordinary user run it
# alike: the wizard gets "-authorized", so that an ordinary user's run does
# not relaunch itself through a privilege tool (kdesu, gksudo, sudo); a
# root run never does. The wizard runs under its own Xvfb and is driven by
# keyboard (xdotool). A window counts as shown once it is mapped and
# painted: some pixel of it (xwd) differs from the empty screen at its
# place. Qt paints the whole of a window into one image and puts it on
# screen at once, the licence view with its text included, so for the
# consent screen that is the licence view's first paint. The time until the
# window was mapped is printed beside it. Needs Xvfb, xauth, xdotool, xwd
# (x11-apps), bc and python3. The X server is the one the suite's x11 tests
# get (testing/xvfb_run.sh, or the script VX_XVFB_RUN names): a display
# number no other run on the machine takes. Everything happens in a sandbox
# below $TMPDIR (deleted at the end).
set -euo pipefail
xvfb_run=${VX_XVFB_RUN:-$(dirname "$0")/../../testing/xvfb_run.sh}
# Without one of them every figure would come out empty or 0: stop instead.
for tool in Xvfb xauth xdotool xwd bc python3 "$xvfb_run"; do
    command -v "$tool" >/dev/null || { echo "consent_bench: $tool is missing (deps/debian-packages.txt)" >&2; exit 1; }
done
if [ -z "${VX_BENCH_XVFB:-}" ]; then
    VX_BENCH_XVFB=1 exec "$xvfb_run" "$0" "$@"
fi
first=$(cd "${1:?usage: consent_bench.sh <bin folder> [<other bin folder>] [rounds]}" && pwd)
second="" rounds=5
if [ $# -ge 2 ] && [ -d "$2" ]; then second=$(cd "$2" && pwd); rounds=${3:-5}; else rounds=${2:-5}; fi
sample=${QUORVANE_SAMPLE:?set QUORVANE_SAMPLE to the QuorvaneSample program}
work=$(mktemp -d "${TMPDIR:-/tmp}/consent-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,tmp,prefix,config,texts,runtime}
chmod 700 "$work/runtime"
export HOME=$work/home TMPDIR=$work/tmp VELTRA_PREFIX=$work/prefix XDG_CONFIG_HOME=$work/config
export XDG_CONFIG_DIRS=$work/config XDG_RUNTIME_DIR=$work/runtime

# An ordinary licence of 22 KB: sections are added until it holds 22,000
# bytes, and its size is printed. Rich, and the same words plain.
license=$work/texts/license.html
{
    echo "<html><body><h1>Licence of the lesson collection</h1>"
    echo "<p>This licence is an agreement between the school that installs the collection and its publisher.</p>"
} >"$license"
section=0
while [ "$(wc -c <"$license")" -lt 22000 ]; do
    section=$((section + 1))
    {
        echo "<h2>$section. Use of the content</h2><p>The licensee may use the pages of this collection in <b>lessons</b>"
        echo "and share them with the pupils of the class, as <a href='https://example.org/$section'>the terms</a> say,"
        echo "but may not sell, rent or lend them. Copies made for a lesson are <i>destroyed</i> at the end of the"
        echo "school year, and every copy names the publisher.</p><ul><li>lessons</li><li>homework</li></ul>"
    } >>"$license"
done
echo "</body></html>" >>"$license"
sed -e 's/<[^>]*>//g' "$license" >"$work/texts/license.txt"
echo "<html><body><p>About <b>the sample science gallery</b>.</p></body></html>" >"$work/texts/about.html"
echo "<html><body><p>Reading <b>the sample science gallery</b>...</p></body></html>" >"$work/texts/splash.html"
for kind in html txt; do
    "$sample" "$work/cd-$kind" --folders --license "$work/texts/license.$kind" \
        --about "$work/texts/about.html" --splash "$work/texts/splash.html" >/dev/null
done
echo "licence: rich $(wc -c <"$license") bytes ($section sections), plain $(wc -c <"$work/texts/license.txt") bytes"

# The empty screen, which a mapped window shows where it has not painted yet
# (Qt's windows have no background of their own).
xwd -silent -root >"$work/empty.xwd"

# shown.py <pid file> <ready file> <window left out or ""> <empty screen>:
# once the pid file holds the program's pid, waits for a visible window of
# it other than the one left out, then until the window is painted; prints
# "<id> <mapped at> <painted at>" (seconds since the epoch, each taken just
# after the look that showed it). The ready file is made once it watches.
# The window left out must be gone when the next one is mapped (else what
# shows through the new window is not the empty screen): it fails then.
cat >"$work/shown.py" <<'PY'
import os, struct, subprocess, sys, time

pid_file, ready, left_out, empty_file = sys.argv[1:5]

def parse(data):
    if len(data) < 100:
        return None
    f = struct.unpack(">25I", data[:100])
    header, height, line, bpp, ncolors, width, x, y = f[0], f[5], f[12], f[11] // 8, f[19], f[20], f[22], f[23]
    start = header + 12 * ncolors
    rows = [data[start + r * line:start + r * line + width * bpp] for r in range(height)]
    return x, y, width, bpp, rows

def grab(window):
    run = subprocess.run(["xwd", "-silent", "-id", window], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return parse(run.stdout) if run.returncode == 0 else None

def visible(pid):
    run = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", pid],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return run.stdout.split()

with open(empty_file, "rb") as f:
    ex, ey, ewidth, ebpp, empty = parse(f.read())

def painted(look):
    x, y, width, bpp, rows = look
    for r, row in enumerate(rows):
        under = empty[y + r][(x - ex) * bpp:(x - ex + width) * bpp] if 0 <= y + r < len(empty) else b""
        if row != under:
            return True
    return False

open(ready, "w").close()
deadline = time.time() + 60
pid = ""
while not pid and time.time() < deadline:
    if os.path.exists(pid_file):
        pid = open(pid_file).read().strip()
    time.sleep(0.002)
window = None
while window is None and time.time() < deadline:
    windows = visible(pid)
    new = [w for w in windows if w != left_out]
    if new:
        mapped = time.time()
        window = new[0]
        if left_out in windows:
            sys.exit("the window before is still on screen when the next one is mapped")
    else:
        time.sleep(0.002)
while window is not None and time.time() < deadline:
    look = grab(window)
    if look is not None and painted(look):
        print(window, mapped, time.time())
        sys.exit(0)
    time.sleep(0.002)
sys.exit("no window painted within 60 s")
PY

now() { date +%s.%N; }
# Starts the watch of the next window (shown.py) in the background and waits
# until it watches; its line lands in $work/shown.
watch() {
    rm -f "$work/ready" "$work/shown"
    python3 "$work/shown.py" "$work/pid" "$work/ready" "$1" "$work/empty.xwd" >"$work/shown" &
    watcher=$!
    while [ ! -e "$work/ready" ]; do
        kill -0 "$watcher" 2>/dev/null || { echo "the watch did not start" >&2; return 1; }
        sleep 0.01
    done
}

# One start: "<start to consent painted> <accept to next painted> <start to
# consent mapped> <accept to next mapped>".
run() {
    local bin=$1 kind=$2 start accepted pid consent mapped painted next_mapped next_painted
    rm -rf "$work/prefix" "$work/config"/* "$work/pid" && mkdir -p "$work/prefix"
    watch ""
    start=$(now)
    QT_QPA_PLATFORM=xcb "$bin/Quorvane" -configuration "$work/cd-$kind/Sample Science.gallerycollection" \
        -authorized >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$work/pid"
    wait "$watcher" || { kill "$pid"; return 1; }
    read -r consent mapped painted <"$work/shown"
    sleep 0.3 # on screen before it takes input (not charged)
    watch "$consent"
    accepted=$(now)
    xdotool windowfocus --sync "$consent" key --clearmodifiers Return
    wait "$watcher" || { kill "$pid"; return 1; }
    read -r _ next_mapped next_painted <"$work/shown"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$(echo "$painted - $start" | bc) $(echo "$next_painted - $accepted" | bc)" \
        "$(echo "$mapped - $start" | bc) $(echo "$next_mapped - $accepted" | bc)"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A consent accept consent_mapped accept_mapped
folders=("$first")
[ -n "$second" ] && folders+=("$second")
for _ in $(seq "$rounds"); do
    for bin in "${folders[@]}"; do
        for kind in html txt; do
            read -r c a cm am < <(run "$bin" "$kind")
            consent[$bin:$kind]+="$c"$'\n'
            accept[$bin:$kind]+="$a"$'\n'
            consent_mapped[$bin:$kind]+="$cm"$'\n'
            accept_mapped[$bin:$kind]+="$am"$'\n'
        done
    done
done
echo "as $(id -un), $rounds rounds; medians until painted (min), and until mapped"
uptime
for bin in "${folders[@]}"; do
    for what in consent accept; do
        declare -n table=$what mapped=${what}_mapped
        rich=$(printf '%s' "${table[$bin:html]}" | median)
        plain=$(printf '%s' "${table[$bin:txt]}" | median)
        richmin=$(printf '%s' "${table[$bin:html]}" | sort -n | head -1)
        plainmin=$(printf '%s' "${table[$bin:txt]}" | sort -n | head -1)
        richmap=$(printf '%s' "${mapped[$bin:html]}" | median)
        plainmap=$(printf '%s' "${mapped[$bin:txt]}" | median)
        printf '%-50s %-8s rich %6.3f s (min %6.3f, mapped %6.3f)  plain %6.3f s (min %6.3f, mapped %6.3f)  %.2fx\n' \
            "$bin" "$what" "$rich" "$richmin" "$richmap" "$plain" "$plainmin" "$plainmap" \
            "$(echo "$rich / $plain" | bc -l)"
    done
done

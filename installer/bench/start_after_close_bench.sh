#!/bin/bash
# Programs started on xvfb-run's X server the moment another one closed:
# the server (Xvfb with its -auth cookie, resetting whenever its last client
# leaves, as xvfb-run starts it) is in its reset when each program checks
# for a display. Each program starts the moment the one before it ended,
# and meanwhile other X clients connect and close again and again (a
# set-up with the display's cookie, then the end of the connection; python3),
# so that the server's last client leaves at any moment, as when other
# programs close. Counts, for each program given, how many of its starts
# opened their first window; the programs take turns, so old and new
# builds side by side meet the same server and the same load. Not run by
# CI; FLAPPING=<n> runs n such clients (default 4, 0 for none). Usage:
#   installer/bench/start_after_close_bench.sh <program> [<program> ...]
# for example the Quorvane of two build trees. STARTS (default 100) starts
# of each. A start counts when the program's window trace (platform/ui,
# "vx.windows: shown: ...") says its first window is shown; then it is
# ended (SIGTERM) and the next program starts at once. A start that ends
# without a window counts as failed, with the last line it wrote; one that
# neither shows a window nor ends within LIMIT seconds (default 60) as hung.
# Everything runs in a sandbox (HOME, TMPDIR, XDG folders) deleted at the
# end.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: start_after_close_bench.sh <program> [<program> ...]" >&2; exit 2; }
if [ -z "${VX_START_AFTER_CLOSE_SERVER:-}" ]; then
    export VX_START_AFTER_CLOSE_SERVER=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
starts=${STARTS:-100} limit=${LIMIT:-60}
programs=()
for program in "$@"; do
    programs+=("$(realpath "$program")")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/start-after-close.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,tmp,config,etc,prefix,runtime}
chmod 700 "$work/runtime"
export HOME=$work/home TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/etc \
    XDG_RUNTIME_DIR=$work/runtime VELTRA_PREFIX=$work/prefix
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES=vx.windows.debug=true LANG=C.UTF-8
unset WAYLAND_DISPLAY

# The client that comes and goes: connects to the display's abstract
# socket, sends the set-up with the cookie, reads the answer's first bytes
# and closes; again until the file "$work/stop" exists.
flappers=()
cookie=$(xauth list "$DISPLAY" | awk '{print $3; exit}')
for ((f = 0; f < ${FLAPPING:-4}; f++)); do
    python3 - "$DISPLAY" "$cookie" "$work/stop" <<'PY' &
import os, socket, struct, sys
display, cookie, stop = sys.argv[1], bytes.fromhex(sys.argv[2]), sys.argv[3]
name = b"MIT-MAGIC-COOKIE-1"
pad = lambda b: b + b"\0" * (-len(b) % 4)
setup = struct.pack("<BxHHHHxx", ord("l"), 11, 0, len(name), len(cookie)) + pad(name) + pad(cookie)
address = "\0/tmp/.X11-unix/X" + display.lstrip(":").split(".")[0]
while not os.path.exists(stop):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(address)
        s.sendall(setup)
        s.recv(8)
    except OSError:
        pass
    s.close()
PY
    flappers+=($!)
done

declare -A opened failed hung said
for program in "${programs[@]}"; do
    opened[$program]=0 failed[$program]=0 hung[$program]=0 said[$program]=""
done

# One start: "opened", "failed <last line>" or "hung".
start_once() {
    local program=$1 trace=$work/trace line last="" result=""
    rm -f "$trace"
    mkfifo "$trace"
    "$program" </dev/null >/dev/null 2>"$trace" &
    local pid=$!
    exec 3<"$trace"
    while [ -z "$result" ]; do
        if IFS= read -r -t "$limit" line <&3; then
            case $line in
            *"vx.windows: shown: "*) result=opened ;;
            *) last=$line ;;
            esac
        elif [ $? -gt 128 ]; then
            result=hung
        else
            result="failed $last"
        fi
    done
    kill -TERM "$pid" 2>/dev/null || true
    [ "$result" != hung ] || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exec 3<&-
    echo "$result"
}

for ((i = 0; i < starts; i++)); do
    for program in "${programs[@]}"; do
        result=$(start_once "$program")
        case $result in
        opened) opened[$program]=$((opened[$program] + 1)) ;;
        hung) hung[$program]=$((hung[$program] + 1)) ;;
        *)
            failed[$program]=$((failed[$program] + 1))
            said[$program]="${result#failed }"
            ;;
        esac
    done
done

touch "$work/stop"
[ ${#flappers[@]} = 0 ] || wait "${flappers[@]}"
echo "load before the end: $(cut -d' ' -f1-3 /proc/loadavg)"
for program in "${programs[@]}"; do
    echo "${opened[$program]} of $starts opened, ${failed[$program]} failed, ${hung[$program]} hung: $program"
    [ -z "${said[$program]}" ] || echo "    last failure said: ${said[$program]}"
done

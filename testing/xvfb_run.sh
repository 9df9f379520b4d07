#!/usr/bin/env bash
# Runs a command on an X server of its own (an Xvfb with an authority
# cookie, as xvfb-run starts one), on a display number the server takes
# itself: xvfb-run -a guesses a free number from the lock files and starts
# its server afterwards, so two suites starting at once can pick the same
# one, and the second then finds no display. Xvfb -displayfd takes the
# first number whose lock it can make and writes that number once it
# listens. By default the server does not reset when its last client
# leaves (-noreset), as a desktop session's server, which the session's
# own clients hold, never does: a reset compiles the keyboard map again and
# takes more than a second on a busy machine, so whether a program started
# right after another one ended finds the display would depend on the
# machine's load. How a program meets a resetting server is tested with
# stand-ins (platform/app/tests/DisplayCheck_test.cpp).
#
#   xvfb_run.sh [-s "server arguments"] command [arguments...]
#
# The command's exit status is the script's; 70 when no server started.
set -u
server_args="-screen 0 1280x1024x24 -noreset"
if [ "${1-}" = "-s" ]; then
    server_args=$2
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: xvfb_run.sh [-s \"server arguments\"] command [arguments...]" >&2
    exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run.XXXXXX") || exit 70
server=
finish() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server reads every cookie of its authority file, whatever display
# the entry names; the client's file names the display it got.
cookie=$(mcookie) || exit 70
: >"$dir/server" && : >"$dir/client" || exit 70
xauth -q -f "$dir/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie" || exit 70
mkfifo "$dir/number" || exit 70
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 -auth "$dir/server" -nolisten tcp $server_args 3>"$dir/number" 2>"$dir/server.log" &
server=$!
# The number comes once the server listens; the end of the pipe without one
# is a server that did not start.
number=
read -r number <"$dir/number"
case "$number" in
'' | *[!0-9]*)
    echo "xvfb_run.sh: the X server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 70
    ;;
esac
xauth -q -f "$dir/client" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie" || exit 70

DISPLAY=":$number" XAUTHORITY="$dir/client" "$@"

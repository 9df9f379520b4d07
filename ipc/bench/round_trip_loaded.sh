#!/bin/sh
# SendAndWait round trips against a raw TCP ping-pong of the same bytes, on
# two cores that two busy loops keep loaded (the way the board client meets
# a busy desktop). Prints both from the same run, with context switches and
# CPU time per round trip, and the floor of the threading model on plain
# sockets (HandOffFloor).
#   ipc/bench/round_trip_loaded.sh [build/bench/ipc_bench] [repetitions] [benchmark options...]
BIN=${1:-build/bench/ipc_bench}
REPS=${2:-5}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
taskset -c 0 sh -c 'while :; do :; done' &
L1=$!
taskset -c 1 sh -c 'while :; do :; done' &
L2=$!
trap 'kill $L1 $L2 2>/dev/null' EXIT INT TERM
taskset -c 0,1 "$BIN" --benchmark_filter='RoundTrip|PingPong|HandOff' --benchmark_repetitions="$REPS" \
    --benchmark_enable_random_interleaving=true "$@"

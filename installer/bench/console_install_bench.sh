#!/bin/bash
# Console install of a generated local collection, side by side with its
# peer, "cp -r" of the same source tree, and "-verbose" against without.
# Not run by CI. Usage:
#   installer/bench/console_install_bench.sh <build folder> [categories items bytes rounds]
# Default: 5 categories x 1000 items x 100,000 bytes (500 MB, 5,000 items),
# package folders (the bytes cp copies are the bytes installed), 3 rounds;
# the median of each is printed. Everything happens in a sandbox below
# <build>/bench-install (deleted at the end); caches are warm for both, and
# each timing includes the sync of its own writes.
set -euo pipefail
build=$(cd "${1:?usage: console_install_bench.sh <build folder>}" && pwd)
categories=${2:-5} items=${3:-1000} bytes=${4:-100000} rounds=${5:-3}
work=$build/bench-install
rm -rf "$work"
mkdir -p "$work"/{home,tmp,prefix,config}
trap 'rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work/tmp VELTRA_PREFIX=$work/prefix XDG_CONFIG_HOME=$work/config
export XDG_CONFIG_DIRS=$work/config QT_QPA_PLATFORM=offscreen
"$build/tools/quorvane-sample/QuorvaneSample" "$work/cd" --folders --categories "$categories" \
    --items "$items" --bytes "$bytes" >/dev/null
collection="$work/cd/Sample Science.gallerycollection"
du -sh "$work/cd/Gallery Data Files" | sed 's/^/source: /'

seconds() {
    local start end
    sync # earlier runs' writes are not charged to this one
    start=$(date +%s.%N)
    "$@" >/dev/null
    sync
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A times
for round in $(seq "$rounds"); do
    rm -rf "$work/copy" "$work/g1" "$work/g2" "$work/config"/*
    sync
    times[cp]+="$(seconds cp -r "$work/cd/Gallery Data Files" "$work/copy")"$'\n'
    rm -rf "$work/config"/*
    times[quiet]+="$(seconds "$build/installer/Quorvane" --installall -configuration "$collection" \
        -destination "$work/g1")"$'\n'
    rm -rf "$work/config"/*
    times[verbose]+="$(seconds "$build/installer/Quorvane" --installall -configuration "$collection" \
        -destination "$work/g2" -verbose)"$'\n'
done
cp_s=$(printf '%s' "${times[cp]}" | median)
quiet_s=$(printf '%s' "${times[quiet]}" | median)
verbose_s=$(printf '%s' "${times[verbose]}" | median)
printf 'cp -r                    %8.3f s\n' "$cp_s"
printf 'Quorvane --installall    %8.3f s  (%.2fx cp -r)\n' "$quiet_s" "$(echo "$quiet_s / $cp_s" | bc -l)"
printf '  with -verbose          %8.3f s  (%.3fx without)\n' "$verbose_s" "$(echo "$verbose_s / $quiet_s" | bc -l)"

#!/bin/bash
# The consent screen's benchmark runs for an ordinary user as it does for
# root: one round of it, run as another user ("nobody") on copies of the
# programs in a folder below /tmp that user can reach (a checkout may lie in
# a folder no other user can enter), ends well, says who ran it, and prints
# the real size of its rich licence, 22,000 bytes or more, and figures that
# are all above 0 (a tool it lacks would make them 0). Needs root rights
# (to run as another user); skipped (77) without them.
# Usage: consent_bench_test.sh <source> <Quorvane> <QuorvaneSample>
set -euo pipefail
source=$1 quorvane=$2 sample=$3
[ "$(id -u)" = 0 ] || { echo "consent_bench: needs root rights to run as another user"; exit 77; }
id -u nobody >/dev/null 2>&1 || { echo "consent_bench: no user nobody"; exit 77; }
work=$(mktemp -d /tmp/consent-bench-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/tmp"
# The program with what it loads from its own folder: the markup child and
# the translations.
cp "$quorvane" "$(dirname "$quorvane")/VeltraMarkupLayout" "$sample" "$work/bin/"
cp "$(dirname "$quorvane")"/*.qm "$work/bin/" 2>/dev/null || true
cp "$source/installer/bench/consent_bench.sh" "$source/testing/xvfb_run.sh" "$work/"
chmod a+rx "$work/consent_bench.sh" "$work/xvfb_run.sh"
chmod -R a+rX "$work"
chown nobody "$work/tmp"
fail() { echo "consent_bench: $*" >&2; exit 1; }
out=$(timeout 240 runuser -u nobody -- env -i PATH="$PATH" TMPDIR="$work/tmp" VX_XVFB_RUN="$work/xvfb_run.sh" \
    QUORVANE_SAMPLE="$work/bin/QuorvaneSample" bash "$work/consent_bench.sh" "$work/bin" 1 2>&1) ||
    fail "the bench did not end well as nobody:"$'\n'"$out"
echo "$out"
grep -q "^as nobody, 1 rounds" <<<"$out" || fail "no figures for nobody"
size=$(sed -n 's/^licence: rich \([0-9]*\) bytes.*/\1/p' <<<"$out")
[ -n "$size" ] && [ "$size" -ge 22000 ] || fail "the rich licence is '$size' bytes, not 22,000 or more"
# Every figure is a time that passed: a missing tool would print 0.000.
# (The figures follow the program's folder on each line.)
figures=$(grep -E ' (consent|accept) +rich ' <<<"$out" | sed -E 's/^.* (consent|accept) +rich //') ||
    fail "no figure lines"
[ "$(wc -l <<<"$figures")" -eq 2 ] || fail "not one line for the consent screen and one for accepting"
while read -r value; do
    awk -v v="$value" 'BEGIN { exit !(v + 0 > 0) }' || fail "a figure of $value in:"$'\n'"$figures"
done < <(grep -oE '[0-9]+\.[0-9]+' <<<"$figures")

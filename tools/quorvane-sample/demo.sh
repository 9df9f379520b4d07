#!/bin/bash
# The installer's demo: generates the sample gallery and installs it from
# the console into a sandbox, printing progress and the result.
#
#   demo.sh <build folder> [sandbox folder]
#
# Everything happens below the sandbox (default <build>/demo): HOME, the
# XDG folders, TMPDIR and VELTRA_PREFIX (the stand-in for /usr/local) point
# there, so nothing outside is read or written. The sandbox is made afresh on
# every run. Ends non-zero when a step does not give what it should (CTest
# runs it too).
set -euo pipefail

build=$(cd "${1:?usage: demo.sh <build folder> [sandbox]}" && pwd)
sandbox=${2:-$build/demo}
quorvane=$build/installer/Quorvane
sample=$build/tools/quorvane-sample/QuorvaneSample
for program in "$quorvane" "$sample"; do
    [ -x "$program" ] || { echo "demo: $program is not built" >&2; exit 1; }
done

case "$sandbox" in
/*) ;;
*) sandbox=$PWD/$sandbox ;;
esac
rm -rf -- "$sandbox"
mkdir -p "$sandbox"/{home,tmp,prefix,config,data,cache,state,runtime}
chmod 700 "$sandbox/runtime"
export HOME=$sandbox/home TMPDIR=$sandbox/tmp VELTRA_PREFIX=$sandbox/prefix
export XDG_CONFIG_HOME=$sandbox/config XDG_CONFIG_DIRS=$sandbox/config
export XDG_DATA_HOME=$sandbox/data XDG_DATA_DIRS=$sandbox/data
export XDG_CACHE_HOME=$sandbox/cache XDG_STATE_HOME=$sandbox/state XDG_RUNTIME_DIR=$sandbox/runtime
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

fail() {
    echo "demo: FAILED: $*" >&2
    exit 1
}

echo "== Generating the sample gallery in $sandbox/cd"
collection=$("$sample" "$sandbox/cd") || fail "the sample gallery could not be written"
echo "   $collection"
echo "   $(ls "$sandbox/cd/Gallery Data Files/packages" | tr '\n' ' ')"

gallery="$VELTRA_PREFIX/share/Veltra Pagora Galleries/Veltra Demo/Sample Science"
run() {
    echo
    echo "== Quorvane $*"
    set +e
    "$quorvane" "$@"
    status=$?
    set -e
    echo "   (exit code $status)"
}

run --installall -configuration "$collection" -verbose
[ "$status" = 0 ] || fail "the installation ended with $status"
expected='<categories>
    <category id="http://sci-0001/bio" version="1.0" />
    <category id="http://sci-0001/chem" version="1.0" />
</categories>'
[ "$(cat "$gallery/Uninstall/updateinfo.xml")" = "$expected" ] || fail "updateinfo.xml is not as expected"
for item in bio_0.txt bio_2.txt chem_1.txt imsmanifest.xml; do
    [ -f "$gallery/$item" ] || fail "$item was not installed"
done
grep -q '\[DediVozadir' "$XDG_CONFIG_HOME/Veltra Technologies/Veltra Pagora.conf" 2>/dev/null ||
    grep -rqs 'sci-0001' "$XDG_CONFIG_HOME" || fail "the gallery was not registered"

echo
echo "== Installed into $gallery"
(cd "$gallery" && find . -type f | sort | sed 's/^\.\//   /')
echo
echo "== Uninstall/updateinfo.xml (read by the product update tool)"
sed 's/^/   /' "$gallery/Uninstall/updateinfo.xml"

run --installall -configuration "$collection" -verbose
[ "$status" = 0 ] || fail "the second installation ended with $status"
[ "$(cat "$gallery/Uninstall/updateinfo.xml")" = "$expected" ] || fail "updateinfo.xml changed on the rerun"

echo
echo "Demo complete: the sample gallery is installed in the sandbox $sandbox"

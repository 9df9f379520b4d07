#!/usr/bin/env bash
# Installs the add-on's extension into a fresh office profile and checks, in a
# running headless office, that the add-on's command URLs reach its handler.
#
#   run_in_office.sh <extension .oxt> <probe program> <office program folder>
#
# Hermetic and bounded: everything happens in a private temp folder, inside
# new network, mount and process-id namespaces (no network at all; the temp
# folder is mounted over /tmp, where the office puts its pipes; when the
# script ends, the kernel ends every process left in its namespace), as an
# unprivileged user (unopkg refuses to run as root). Every step has a hard
# time-out, and the office is always killed at the end.
set -euo pipefail

oxt=$1
probe=$2
program=$3
skip=77

if [ -z "${VX_OFFICE_INNER:-}" ]; then
  for f in "$oxt" "$probe" "$program/soffice.bin" "$program/unopkg"; do
    if [ ! -e "$f" ]; then
      echo "missing $f"
      echo "0 passed, 1 failed"
      exit 1
    fi
  done
  if [ -n "${VX_OFFICEADDON_SANITIZED:-}" ]; then
    echo "the office cannot load a component built with -fsanitize=$VX_OFFICEADDON_SANITIZED: skipped"
    exit $skip
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs root to make the private namespaces and to run the office as an unprivileged user: skipped"
    exit $skip
  fi
  if ! unshare --net --mount --pid --fork --propagation private true 2>/dev/null; then
    echo "this machine does not allow private network, mount and process-id namespaces: skipped"
    exit $skip
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/officeaddon.XXXXXX")
  cleanup() { rm -rf -- "$work"; }
  trap cleanup EXIT
  mkdir -p "$work/tmp" "$work/home" "$work/bin"
  cp -- "$oxt" "$work/bin/addon.oxt"
  cp -- "$probe" "$work/bin/probe"
  chown -R 65534:65534 "$work"
  # The folder must be reachable by the unprivileged user.
  if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -w "$work/tmp"; then
    echo "the temp folder $work is not reachable by an unprivileged user"
    echo "0 passed, 1 failed"
    exit 1
  fi
  rc=0
  VX_OFFICE_INNER="$work" timeout -k 5 270 \
    unshare --net --mount --pid --fork --propagation private bash "$0" "$oxt" "$probe" "$program" || rc=$?
  exit $rc
fi

# --- inside the namespaces ---------------------------------------------------
# The temp folder becomes this namespace's /tmp, so the office's pipes and
# everything else it leaves stay in it.
mount --bind "$VX_OFFICE_INNER" /tmp
work=/tmp
# The build folder may itself lie below /tmp, now hidden: work from the new one.
cd "$work"
pipe="vxaddon$$"
profile="file://$work/profile"

# Runs a command as "nobody" with a clean environment; setpriv and env
# replace themselves by the command, so a background job's $! is its id.
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups
  env -i PATH=/usr/bin:/bin HOME="$work/home" TMPDIR="$work/tmp" LANG=C.UTF-8 SAL_USE_VCLPLUGIN=svp)

office_pid=
stop_office() {
  [ -n "$office_pid" ] || return 0
  # Give the office a moment to finish after the probe's terminate request,
  # then end it: the time-out passes the signal on and kills 5 s later.
  for _ in $(seq 1 30); do
    kill -0 "$office_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$office_pid" 2>/dev/null; then
    kill -KILL "$office_pid" 2>/dev/null || true
    kill -TERM "$(cat "$work/office.pid" 2>/dev/null)" 2>/dev/null || true
  fi
  wait "$office_pid" 2>/dev/null || true
  # Leaving the namespace ends whatever is still left of it.
}
trap stop_office EXIT

echo "installing the extension into a fresh profile"
if ! "${as_user[@]}" timeout -k 5 30 "$program/unopkg" add "-env:UserInstallation=$profile" "$work/bin/addon.oxt" \
     >"$work/unopkg.log" 2>&1; then
  cat "$work/unopkg.log"
  echo "0 passed, 1 failed"
  exit 1
fi
# What the profile holds now, while no office has it open: a listing taken
# later, beside a running office, would show nothing.
"${as_user[@]}" timeout -k 5 30 "$program/unopkg" list "-env:UserInstallation=$profile" >"$work/installed.log" 2>&1 || true

echo "starting the office"
# The office asks to be started again (exit status 81) after it has taken
# over a new profile or new extensions.
(
  for _ in 1 2 3; do
    status=0
    "${as_user[@]}" timeout -k 5 200 "$program/soffice.bin" --headless --invisible --nologo --norestore --nodefault \
      --nolockcheck "-env:UserInstallation=$profile" "--accept=pipe,name=$pipe;urp;" &
    echo $! >"$work/office.pid"
    wait $! || status=$?
    [ $status -eq 81 ] || exit $status
  done
) >"$work/office.log" 2>&1 &
office_pid=$!

report_failure() {
  echo "installed extensions (listed right after the installation):"
  cat "$work/installed.log" || true
  if kill -0 "$office_pid" 2>/dev/null; then
    echo "the office is still running"
  else
    echo "the office has ended"
  fi
  echo "office output:"
  cat "$work/office.log" || true
}

# A loaded machine may take minutes to start the office (and to start it
# again after it took the new profile over): wait until it listens on its
# pipe, checking a few times a second, for as long as it keeps running and
# at most 180 s.
echo "waiting for the office"
ready=0
for _ in $(seq 1 1800); do
  if compgen -G "$work/OSL_PIPE_*_$pipe" >/dev/null; then
    ready=1
    break
  fi
  kill -0 "$office_pid" 2>/dev/null || break
  sleep 0.1
done
if [ $ready -ne 1 ]; then
  echo "the office did not open its pipe"
  report_failure
  echo "0 passed, 1 failed"
  exit 1
fi

rc=0
"${as_user[@]}" timeout -k 5 60 "$work/bin/probe" "$program" "$pipe" 45 || rc=$?
if [ $rc -ne 0 ]; then
  report_failure
fi
exit $rc

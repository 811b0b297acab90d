#!/usr/bin/env bash
# scripts/install-deps.sh while another package manager holds apt's locks: it waits, says so in
# one line, and installs once they are free; past its bound it gives up with a clear line.
# Changes the system (as root, or through sudo): installs and removes the small package "sl"
# (removed first, so that the set-up finds it missing). Run by hand, not part of `make test`.
#   tests/setup/apt_lock_wait.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
pkg=sl
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
command -v python3 >/dev/null || { echo "needs python3 to hold a lock"; exit 2; }

work=$(mktemp -d)
holder=""
cleanup() {
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$pkg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The set-up scripts as they are, with one more package on their list; no page, so only the
# packages and the Node.js choice run.
cp -r "$top/scripts" "$work/scripts"
rm -rf "$work/scripts/node/node_modules"
echo "$pkg" >>"$work/scripts/apt-packages.txt"

# Holds each lock file for its number of seconds, as apt does: an fcntl lock on it.
hold() {
  "${sudo[@]}" python3 - "$@" <<'PY' &
import fcntl, sys, time
pairs = list(zip(sys.argv[1::2], map(float, sys.argv[2::2])))
files = [open(p, 'a') for p, _ in pairs]
for f in files:
    fcntl.lockf(f, fcntl.LOCK_EX)
print('locks held', flush=True)
start = time.monotonic()
for f, (_, seconds) in sorted(zip(files, pairs), key=lambda x: x[1][1]):
    time.sleep(max(0, seconds - (time.monotonic() - start)))
    f.close()
PY
  holder=$!
  sleep 1
}

failures=0
check() { # what, condition...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$pkg" >/dev/null 2>&1 || true
check "$pkg is missing before the set-up" test -z "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep ' installed')"

echo "== the lists lock held 10 s and the dpkg front-end lock 20 s, as a running apt holds them"
hold /var/lib/apt/lists/lock 10 /var/lib/dpkg/lock-frontend 20
start=$SECONDS
set +e
"$work/scripts/install-deps.sh" >"$work/out" 2>&1
rc=$?
set -e
took=$((SECONDS - start))
wait "$holder" 2>/dev/null || true
holder=""
sed 's/^/  | /' "$work/out"
echo "  took ${took} s, exit $rc"
check "the set-up succeeds" test "$rc" -eq 0
check "it waited for the lock to be released (>= 18 s)" test "$took" -ge 18
check "it says what it waits for, once per lock" \
  test "$(grep -c '^Waiting for another package manager' "$work/out")" -le 2 -a \
       "$(grep -c 'lock-frontend (process [0-9]*, python3) holds the lock' "$work/out")" -eq 1
check "$pkg is installed" test -n "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep ' installed')"

echo "== the front-end lock held past a bound of 3 s"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$pkg" >/dev/null 2>&1
hold /var/lib/dpkg/lock-frontend 30
start=$SECONDS
set +e
LT_APT_LOCK_WAIT=3 "$work/scripts/install-deps.sh" >"$work/out" 2>&1
rc=$?
set -e
took=$((SECONDS - start))
sed 's/^/  | /' "$work/out"
echo "  took ${took} s, exit $rc"
check "the set-up fails" test "$rc" -ne 0
check "it gives up at the bound, long before the lock is free" test "$took" -lt 25
check "the last line says why" grep -q '^Gave up waiting after 3 s: /var/lib/dpkg/lock-frontend' "$work/out"
check "$pkg is still missing" test -z "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep ' installed')"

if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"

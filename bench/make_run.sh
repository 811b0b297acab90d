#!/usr/bin/env bash
# Time from `make run` to the host's start line ("lumatrellis hört auf 127.0.0.1:…"): on a fresh
# clone that is a new user's first start, in a built tree the start after a change or none.
# The host runs headless with a private HOME and is stopped once it has started.
#   bench/make_run.sh [JOBS] [MAKEFILE]   (another Makefile: to time an older `make run`)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-4}
makefile=${2:-$top/Makefile}
home=$(mktemp -d)
log="$home/make-run.log"
npm_cache=$(npm config get cache 2>/dev/null || echo "$HOME/.npm")
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

start=$(date +%s.%N)
setsid env HOME="$home" npm_config_cache="$npm_cache" LUMATRELLIS_HEADLESS=1 \
  make -C "$top" -f "$makefile" --no-print-directory run JOBS="$jobs" >"$log" 2>&1 &
pid=$!
until grep -q 'hört auf 127.0.0.1:' "$log"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "make run ended before the host started:" >&2
    tail -20 "$log" >&2
    exit 1
  fi
  sleep 0.02
done
end=$(date +%s.%N)
steps=$(grep -c '^\[[0-9]*/[0-9]*\] Building' "$log" || true)
printf 'make run until the start line: %.1f s (%s compile steps, JOBS=%s, load %s)\n' \
  "$(echo "$end - $start" | bc)" "$steps" "$jobs" "$(cut -d' ' -f1 /proc/loadavg)"

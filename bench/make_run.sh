#!/usr/bin/env bash
# Time from `make run` to the host's start line ("lumatrellis hört auf 127.0.0.1:…"): on a fresh
# clone that is a new user's first start, in a built tree the start after a change or none.
# The host runs headless with a private HOME (so ccache starts empty too) and is stopped once it
# has started.
#   bench/make_run.sh [JOBS] [MAKEFILE]   this tree as it is (another Makefile: to time an older
#                                         `make run`)
#   bench/make_run.sh --fresh [JOBS]      a fresh clone of this repository's HEAD: its first
#                                         `make run`, then a second one with nothing changed
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
fresh=
if [ "${1:-}" = --fresh ]; then
  fresh=1
  shift
fi
jobs=${1:-4}
makefile=${2:-}
scratch=$(mktemp -d)
npm_cache=$(npm config get cache 2>/dev/null || echo "$HOME/.npm")
pid=
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=
}
trap 'stop; rm -rf "$scratch"' EXIT

# time_make_run <tree> <label>: one `make run` in <tree>, timed until the start line.
time_make_run() {
  local tree=$1 label=$2 log="$scratch/make-run.log" start end steps
  mkdir -p "$scratch/home"
  start=$(date +%s.%N)
  setsid env HOME="$scratch/home" npm_config_cache="$npm_cache" LUMATRELLIS_HEADLESS=1 \
    make -C "$tree" ${makefile:+-f "$makefile"} --no-print-directory run JOBS="$jobs" \
    >"$log" 2>&1 &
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
  stop
  steps=$(grep -c '^\[[0-9]*/[0-9]*\] Building' "$log" || true)
  printf '%s: %.1f s until the start line (%s compile steps, JOBS=%s, load %s)\n' "$label" \
    "$(echo "$end - $start" | bc)" "$steps" "$jobs" "$(cut -d' ' -f1 /proc/loadavg)"
}

if [ -n "$fresh" ]; then
  git clone -q "$top" "$scratch/clone"
  time_make_run "$scratch/clone" "make run, first on a fresh clone"
  time_make_run "$scratch/clone" "make run, again with nothing changed"
else
  time_make_run "$top" "make run"
fi

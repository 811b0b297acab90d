#!/usr/bin/env bash
# Hook server figures: starts a headless host in a temporary HOME and runs hook_server_bench
# against it (keep-alive and 16 concurrent clients, "/status" and "/turn/start", host RSS, and the
# host's threads and memory around a burst of 64 clients and 300 slow ones). Prints first the
# figures of the earlier server (cpp-httplib, one thread per connection) as measured on this
# machine when it was replaced. BASELINE_HOST=<binary> runs the same benchmark against another
# host build first, for a comparison on the machine at hand.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build/default}
bench=$build/bench/hook_server_bench
[ -x "$bench" ] || { echo "build first: make build"; exit 1; }

top_home=$(mktemp -d)
host_pid=""
cleanup() {
  if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  rm -rf "$top_home"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY

# run_against BINARY LABEL
run_against() {
  local binary=$1 label=$2
  home=$(mktemp -d -p "$top_home")
  export HOME=$home XDG_DATA_HOME=$home/.local/share LUMATRELLIS_HEADLESS=1
  local data=$XDG_DATA_HOME/de.quintabrook.lumatrellis
  "$binary" 2>"$home/host.log" &
  host_pid=$!
  for _ in $(seq 200); do [ -s "$data/port" ] && break; sleep 0.05; done
  [ -s "$data/port" ] || { echo "host did not start"; cat "$home/host.log"; exit 1; }
  echo "== hook server: $label ($(df -PT "$home" | awk 'NR==2 {print $2}') file system for state.json)"
  "$bench" "$(cat "$data/port")" "$host_pid"
  kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""
}

echo "== hook server: before (cpp-httplib), as measured on $(cat "$top/bench/hook_server_before.txt" | head -1)"
tail -n +2 "$top/bench/hook_server_before.txt"
if [ -n "${BASELINE_HOST:-}" ]; then run_against "$BASELINE_HOST" "$BASELINE_HOST"; fi
run_against "$build/lumatrellis" "now (Boost.Beast)"

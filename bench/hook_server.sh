#!/usr/bin/env bash
# Hook server figures: starts a headless host in a temporary HOME and runs hook_server_bench
# against it (keep-alive and 16 concurrent clients, "/status" and "/turn/start", host RSS).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build/default}
bench=$build/bench/hook_server_bench
[ -x "$bench" ] || { echo "build first: make build"; exit 1; }

home=$(mktemp -d)
host_pid=""
cleanup() {
  if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share LUMATRELLIS_HEADLESS=1
unset DISPLAY WAYLAND_DISPLAY
data=$XDG_DATA_HOME/de.quintabrook.lumatrellis

"$build/lumatrellis" 2>"$home/host.log" &
host_pid=$!
for _ in $(seq 200); do [ -s "$data/port" ] && break; sleep 0.05; done
[ -s "$data/port" ] || { echo "host did not start"; cat "$home/host.log"; exit 1; }

echo "== hook server ($(df -PT "$home" | awk 'NR==2 {print $2}') file system for state.json)"
"$bench" "$(cat "$data/port")" "$host_pid"

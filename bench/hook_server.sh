#!/usr/bin/env bash
# Hook server figures: hook_server_bench starts headless hosts in temporary HOMEs and measures them
# (keep-alive and 16 concurrent clients, "/status" beside saves, a write loop for comparison,
# 16/64/256 clients with the host ended by SIGTERM and SIGKILL, memory over 100,000 requests,
# threads and memory around bursts). Prints first the figures of the earlier server (cpp-httplib,
# one thread per connection) as measured on this machine when it was replaced.
# BASELINE_HOST=<binary> runs the same benchmark against another host build first, for a
# comparison on the machine at hand.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build/default}
bench=$build/bench/hook_server_bench
[ -x "$bench" ] || { echo "build first: make build"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY

echo "== hook server: before (cpp-httplib), as measured on $(head -1 "$top/bench/hook_server_before.txt")"
tail -n +2 "$top/bench/hook_server_before.txt"
if [ -n "${BASELINE_HOST:-}" ]; then
  echo "== hook server: $BASELINE_HOST"
  "$bench" "$BASELINE_HOST"
fi
echo "== hook server: now ($build/lumatrellis)"
"$bench" "$build/lumatrellis"

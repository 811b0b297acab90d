#!/usr/bin/env bash
# The owner's "/status" while another account floods the host with connections opened and closed
# at once (owner_flood_bench: 8 loops of the account nobody for 10 s), with and without TCP socket
# diagnostics: the share answered within 2 s, p50 and p99, and the answer right after the flood.
# Needs root (the flood runs as nobody through runuser). BASELINE_HOST=<binary> measures another
# host build first (an earlier one, say), for a comparison on the machine at hand.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build/default}
bench=$build/bench/owner_flood_bench
[ -x "$bench" ] || { echo "build first: make build"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY

echo "== machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${BASELINE_HOST:-}" ]; then
  echo "== owner under a flood: $BASELINE_HOST"
  "$bench" "$BASELINE_HOST"
fi
echo "== owner under a flood: now ($build/lumatrellis)"
"$bench" "$build/lumatrellis"

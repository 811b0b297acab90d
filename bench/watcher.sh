#!/bin/bash
# Session watcher figures (CPU use of its thread) on a private Xvfb display with openbox.
#   bench/watcher.sh [seconds per figure, default 60]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/default/bench/watcher_bench"
[ -x "$bin" ] || { echo "build first: make build"; exit 1; }
echo "== session watcher"
"$here/bench/lib/on_desktop.sh" "$bin" "${1:-60}"

#!/bin/bash
# Session watcher figures (CPU use of its thread) on a private Xvfb display with openbox.
#   bench/watcher.sh [seconds per figure, default 60]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/default/bench/watcher_bench"
[ -x "$bin" ] || { echo "build first: make build"; exit 1; }
echo "== session watcher"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "openbox --sm-disable >/dev/null 2>&1 & sleep 1; '$bin' ${1:-60}; kill %1"

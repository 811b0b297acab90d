#!/bin/bash
# From a hook to the first frame in which the panel is on screen with its game, cold and warm,
# with and without a compositing manager; each mode starts its own private display.
#   bench/first_frame.sh [rounds, default 3] [host binary, default this build's]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/default/bench/first_frame_bench"
[ -x "$bin" ] || { echo "build first: make build"; exit 1; }
exec "$bin" "$@"

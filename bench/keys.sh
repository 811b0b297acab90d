#!/bin/bash
# Arrow-key figures on a private Xvfb display with openbox.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/default/bench/keys_bench"
[ -x "$bin" ] || { echo "build first: make build"; exit 1; }
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "openbox --sm-disable >/dev/null 2>&1 & sleep 1; '$bin'; kill %1"

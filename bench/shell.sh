#!/bin/bash
# Desktop shell and session panel figures on a private display (the program starts its own Xvfb).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/default/bench/shell_bench"
[ -x "$bin" ] || { echo "build first: make build"; exit 1; }
"$bin" "$here/build/default/lumatrellis"

#!/bin/bash
# Arrow-key figures on a private Xvfb display with openbox.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/default/bench/keys_bench"
[ -x "$bin" ] || { echo "build first: make build"; exit 1; }
"$here/bench/lib/on_desktop.sh" "$bin"

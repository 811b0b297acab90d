#!/bin/bash
# Host and WebKit process memory over many panel open/close cycles, on a private Xvfb display with
# openbox; ends with whether each stays within 10 % of its size after the first `step` cycles.
#   bench/panel_memory.sh [cycles, default 1000] [step, default 100] [--beside | --fade]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/default/bench/panel_memory_bench"
[ -x "$bin" ] || { echo "build first: make build"; exit 1; }
"$here/bench/lib/on_desktop.sh" "$bin" "$@"

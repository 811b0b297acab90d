#!/bin/bash
# Persisted store figures: the cost of one change of the store and of a reader's copy.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/default/bench/store_bench"
[ -x "$bin" ] || { echo "build first: make build"; exit 1; }
"$bin"

#!/usr/bin/env bash
# Vier gewinnt opponent: nodes per second of the page's search in node beside its C++ build, and
# the depth both reach within the computer's 300 ms.
set -euo pipefail
source "$(dirname "$0")/lib/page_node.sh"
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$top/build/default}/bench/four_bench
[ -x "$bin" ] || { echo "build first: make build"; exit 1; }
exec node "$top/bench/four.mjs" "$bin"

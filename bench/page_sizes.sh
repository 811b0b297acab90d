#!/usr/bin/env bash
# The game page's size (raw and brotli, per file; own code against libraries) and build time.
set -euo pipefail
source "$(dirname "$0")/lib/page_node.sh"
top=$(cd "$(dirname "$0")/.." && pwd)
exec node "$top/bench/page_sizes.mjs" "$top/page"

#!/usr/bin/env bash
# Chess opponent figures: the search on ten middlegames beside the plain search on the rules
# library's public operations, and the built worker's answer time at each level in Chromium.
set -euo pipefail
source "$(dirname "$0")/lib/page_node.sh"
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$top/page/node_modules/.bin/rolldown" "$top/bench/chess_search.ts" --platform node --format esm \
  --file "$out/chess_search.mjs" --log-level warn >/dev/null
node "$out/chess_search.mjs"
node "$top/bench/chess_worker.mjs"

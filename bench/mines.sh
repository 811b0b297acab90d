#!/usr/bin/env bash
# Minen figures: the time to lay a field at the first tap (min, median, p95, max over 1000 seeds).
set -euo pipefail
source "$(dirname "$0")/lib/page_node.sh"
top=$(cd "$(dirname "$0")/.." && pwd)
exec node "$top/bench/mines_field.mjs"

#!/usr/bin/env bash
# Minen figures: the time to lay a field at the first tap (min, median, p95, max over 1000 seeds).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exec node "$top/bench/mines_field.mjs"

#!/usr/bin/env bash
# Ausfahrt: how long making a new puzzle takes (the panel is frozen meanwhile), beside the
# straightforward generator.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exec node "$top/bench/exit.mjs" "$top/page"

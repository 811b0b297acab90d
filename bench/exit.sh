#!/usr/bin/env bash
# Ausfahrt: how long making a new puzzle takes, beside the straightforward generator.
set -euo pipefail
source "$(dirname "$0")/lib/page_node.sh"
exec node "$(dirname "$0")/exit.mjs"

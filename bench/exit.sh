#!/usr/bin/env bash
# Ausfahrt: how long making a new puzzle takes, beside the straightforward generator.
set -euo pipefail
exec node "$(dirname "$0")/exit.mjs"

# Sourced by the benchmarks that run node: the Node.js the page is built with, that is the one
# scripts/install-deps.sh brought into scripts/node where the machine's own is too old, as
# `make bench` has it first on PATH too.
PATH="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/node/node_modules/.bin:$PATH"

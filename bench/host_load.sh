#!/usr/bin/env bash
# The host under load and over many panels, in one run: the hook server's figures (16/64/256
# clients ended by SIGTERM and SIGKILL, "/status" alone and beside saves, "/turn/start" against
# the write loop, headless memory over 100,000 requests; bench/hook_server.sh), then the host and
# web process memory over 1,000 panel open/close cycles (bench/panel_memory.sh). Prints the
# machine's load first: figures taken on a busy machine say more about the machine than the host.
#   bench/host_load.sh [panel cycles, default 1000]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cycles=${1:-1000}

echo "== machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
"$top/bench/hook_server.sh" || echo "(the hook server benchmark failed: exit $?)"
echo "== machine: load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== panel memory over $cycles open/close cycles (bench/panel_memory.sh)"
if [ -x "$top/bench/panel_memory.sh" ]; then
  # Without the host's line for each panel that finds no terminal (there is none on that display).
  "$top/bench/panel_memory.sh" "$cycles" 2>&1 | grep -v "kein Terminal-Fenster" ||
    echo "(bench/panel_memory.sh failed)"
else
  echo "(bench/panel_memory.sh is not there to run)"
fi
echo "== machine: load $(cut -d' ' -f1-3 /proc/loadavg)"

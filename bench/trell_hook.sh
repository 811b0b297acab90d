#!/usr/bin/env bash
# Wall time of one `trell hook turn/start` against a running host (headless, temporary HOME):
# the cost Claude Code pays on every prompt. Prints the median, the fastest and the slowest of
# many runs, then the same for `trell hook turn/resume` (every tool use) and for a hook with no
# host running. TRELL=<binary> and HOST=<binary> time other builds (an earlier `trell`, say).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build/default}
trell=${TRELL:-$build/plugin/bin/trell}
host=${HOST:-$build/lumatrellis}
runs=${RUNS:-300}

# shellcheck source=lib/trell_home.sh
source "$top/bench/lib/trell_home.sh"

# times ROUTE: runs the hook $runs times and prints median / min / max in milliseconds.
times() {
  local route=$1 label=$2 t0 t1 i
  local -a cmd=("$trell" hook)
  if [ "$route" = baseline ]; then cmd=(/bin/true); fi
  local -a ms=()
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    "${cmd[@]}" "$route" <<<"$input"
    t1=$EPOCHREALTIME
    ms+=("$(( (${t1/./} - ${t0/./}) ))")
  done
  printf '%s\n' "${ms[@]}" | sort -n | awk -v label="$label" -v n="$runs" '
    { v[NR] = $1 }
    END { printf "%-44s median %.2f ms   min %.2f ms   max %.2f ms   (%d runs)\n",
          label, v[int((n + 1) / 2)] / 1000, v[1] / 1000, v[n] / 1000, n }'
}

times baseline "/bin/true (start-up of any process)"
times turn/start "trell hook turn/start, no host"

start_host
CLAUDE_CODE_SESSION_ID=bench CLAUDE_PID=$$ "$trell" >/dev/null # arm: every turn is counted and saved

times turn/start "trell hook turn/start, host running"
times turn/resume "trell hook turn/resume, host running"

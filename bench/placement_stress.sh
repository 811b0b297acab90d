#!/bin/bash
# The panel placement desktop tests again and again beside CPU hogs: how often does one fail on
# a busy machine?
#   bench/placement_stress.sh [runs, default 50] [hogs, default: one per core]
# Each run is one pass of every placement test (each brings its own display and window manager);
# failed runs keep their output in a folder that is named at the end.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-50}"
hogs="${2:-$(nproc)}"
desktop="$here/build/default/tests/desktop_tests"
e2e="$here/build/default/tests/e2e_tests"
for bin in "$desktop" "$e2e"; do
  [ -x "$bin" ] || { echo "build first: make build"; exit 1; }
done

mapfile -t desktop_tests < <("$desktop" --gtest_list_tests --gtest_filter='PanelPlacement.*:TerminalPlacement.*' |
  awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')

logs="$(mktemp -d "${TMPDIR:-/tmp}/lt-placement-stress-XXXXXX")"
hog_pids=()
stop_hogs() {
  for pid in "${hog_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait "${hog_pids[@]}" 2>/dev/null
}
trap stop_hogs EXIT
for _ in $(seq "$hogs"); do
  (while :; do :; done) &
  hog_pids+=($!)
done

echo "== panel placement under load: $runs runs beside $hogs CPU hogs"
failed_runs=0
declare -A failures_by_test
for run in $(seq "$runs"); do
  log="$logs/run-$run.txt"
  ok=1
  : >"$log"
  # One test per process, as ctest runs them: the GTK shell takes one display per process.
  for test in "${desktop_tests[@]}"; do
    "$desktop" --gtest_filter="$test" >>"$log" 2>&1 || ok=0
  done
  "$e2e" --gtest_filter='DesktopTerminalPlacement.*' >>"$log" 2>&1 || ok=0
  if [ "$ok" = 1 ]; then
    rm -f "$log"
  else
    failed_runs=$((failed_runs + 1))
    while read -r name; do
      failures_by_test[$name]=$((${failures_by_test[$name]:-0} + 1))
    done < <(sed -n 's/^\[  FAILED  \] \([A-Za-z]*\.[A-Za-z]*\) .*/\1/p' "$log" | sort -u)
  fi
  echo "run $run: $([ "$ok" = 1 ] && echo ok || echo FAILED) ($failed_runs failed so far)"
done

echo "failures: $failed_runs of $runs runs"
for name in "${!failures_by_test[@]}"; do
  echo "  $name: ${failures_by_test[$name]}"
done
[ "$failed_runs" = 0 ] && rmdir "$logs" 2>/dev/null || echo "logs of the failed runs: $logs"

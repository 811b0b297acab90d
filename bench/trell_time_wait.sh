#!/usr/bin/env bash
# `trell hook turn/start` against curl sending the same request to the same host, on a machine
# with many sockets in TIME_WAIT (30,000 by default, as a build machine or a busy server has
# them): the two in turn, run by run, so that a drift of the machine falls on both alike. Prints
# the median, the fastest and the slowest wall time of each and the ratio of the medians.
# TRELL=<binary> times another `trell` (an earlier one, say); TIME_WAIT=<n> and RUNS=<n> change
# the counts. Needs curl and, for the count of remnants it prints, ss.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build/default}
trell=${TRELL:-$build/plugin/bin/trell}
host=${HOST:-$build/lumatrellis}
maker=$build/bench/time_wait_maker
runs=${RUNS:-100}
time_wait=${TIME_WAIT:-30000}
[ -x "$maker" ] && [ -x "$trell" ] && [ -x "$host" ] || { echo "build first: make build"; exit 1; }
command -v curl >/dev/null || { echo "needs curl"; exit 1; }

# shellcheck source=lib/trell_home.sh
source "$top/bench/lib/trell_home.sh"
export CLAUDE_PID=$$
body="{\"session\":\"bench\",\"pid\":$$}"

start_host
port=$(cat "$data/port")
CLAUDE_CODE_SESSION_ID=bench "$trell" >/dev/null # arm: every turn is counted and saved

time_wait_count() {
  if command -v ss >/dev/null; then ss -Htan state time-wait | wc -l; else echo "?"; fi
}

# run_pair I: one run of each, in turn; appends the wall times in microseconds.
trell_us=() curl_us=()
run_pair() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$trell" hook turn/start <<<"$input"
  t1=$EPOCHREALTIME
  trell_us+=("$(( ${t1/./} - ${t0/./} ))")
  t0=$EPOCHREALTIME
  curl -s -o /dev/null -X POST -H 'Content-Type: application/json' --data-binary "$body" \
    "http://127.0.0.1:$port/turn/start"
  t1=$EPOCHREALTIME
  curl_us+=("$(( ${t1/./} - ${t0/./} ))")
}

# summary LABEL TIMES...: median / min / max in milliseconds; the median (µs) in $median.
summary() {
  local label=$1
  shift
  local sorted
  sorted=$(printf '%s\n' "$@" | sort -n)
  median=$(sed -n "$(( ($# + 1) / 2 ))p" <<<"$sorted")
  awk -v label="$label" -v med="$median" -v lo="$(head -1 <<<"$sorted")" \
    -v hi="$(tail -1 <<<"$sorted")" -v n="$#" 'BEGIN {
      printf "%-26s median %7.2f ms   min %7.2f ms   max %7.2f ms   (%d runs)\n",
             label, med / 1000, lo / 1000, hi / 1000, n }'
}

measure() {
  local what=$1
  trell_us=() curl_us=()
  for ((i = 0; i < 5; i++)); do run_pair; done # warm-up
  trell_us=() curl_us=()
  for ((i = 0; i < runs; i++)); do run_pair; done
  echo "== $what (TIME_WAIT sockets now: $(time_wait_count))"
  summary "trell hook turn/start" "${trell_us[@]}"
  local trell_median=$median
  summary "curl, the same request" "${curl_us[@]}"
  awk -v a="$trell_median" -v b="$median" 'BEGIN { printf "trell / curl (medians): %.2f\n", a / b }'
}

measure "a quiet machine"
"$maker" "$time_wait"
measure "$time_wait loopback connections just closed"

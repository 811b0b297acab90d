# Sourced by the benchmarks of `trell`: a temporary HOME whose data folder a headless host can
# use, removed with the host at the end, and the hook input Claude Code sends at a prompt.
# Expects $trell and $host; sets $home, $data and $input; start_host starts the host (its pid in
# $host_pid) and waits for its port file.
home=$(mktemp -d)
host_pid=""
cleanup() {
  if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share PATH=/usr/bin:/bin
unset CLAUDE_PID CLAUDE_CODE_SESSION_ID DISPLAY WAYLAND_DISPLAY
data=$XDG_DATA_HOME/de.quintabrook.lumatrellis
input='{"session_id":"bench","transcript_path":"/tmp/x.jsonl","cwd":"/tmp","hook_event_name":"UserPromptSubmit","prompt":"hallo"}'

start_host() {
  LUMATRELLIS_HEADLESS=1 "$host" 2>/dev/null &
  host_pid=$!
  for _ in $(seq 200); do [ -s "$data/port" ] && break; sleep 0.05; done
  [ -s "$data/port" ] || { echo "the host did not start" >&2; exit 1; }
}

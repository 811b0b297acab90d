# Which build of the pinned Node.js (scripts/node/package.json) a machine takes. Sourced by
# scripts/node/select.sh and by tests/setup/node_arch.sh; defines functions only.

# pinned_node_cpu MACHINE: MACHINE as `uname -m` prints it. Prints the npm cpu name of the pinned
# build for it (the package is node-linux-<cpu>). For a machine none is pinned for, prints
# nothing, says in one line on standard error what to install instead, and fails.
pinned_node_cpu() {
  case "$1" in
  x86_64) echo x64 ;;
  aarch64 | arm64) echo arm64 ;;
  *)
    echo "No Node.js is pinned for this machine's architecture (${1:-unknown}):" \
      "install Node.js 20.19 or later, then run make again." >&2
    return 1
    ;;
  esac
}

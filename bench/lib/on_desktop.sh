#!/bin/bash
# Runs a benchmark program on a private Xvfb display with openbox, the window manager the desktop
# tests use, and ends with the program's status.
#   bench/lib/on_desktop.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c \
  'openbox --sm-disable >/dev/null 2>&1 & sleep 1; status=0; "$@" || status=$?; kill %1; exit $status' \
  on_desktop "$@"

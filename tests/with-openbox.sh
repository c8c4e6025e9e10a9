#!/usr/bin/env bash
# Runs a command on a virtual X screen (Xvfb) with a window manager (openbox),
# the way the windows sit on a real desktop: with frames, title bars and placement.
#   tests/with-openbox.sh COMMAND...
set -euo pipefail
exec 3>&1
runtime=$(mktemp -d)
trap 'kill $wm $server 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$runtime"' EXIT
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$runtime/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$runtime/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$runtime/display")"
HOME="$runtime" XDG_CONFIG_HOME="$runtime" openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# openbox owns the screen once it holds the window-manager selection.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
QT_QPA_PLATFORM=xcb "$@"

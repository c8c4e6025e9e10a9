#!/usr/bin/env bash
# Times searches in the browse window as a screen reader meets them: the
# program with its accessibility bridge on, a client on the accessibility bus
# (bench/a11ysearch.py). DIARY names a diary of build/bench-diaries (plain).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh python3-gi gir1.2-atspi-2.0 at-spi2-core dbus
bash scripts/build.sh >/dev/null
diary=${DIARY:-100000-prose-plain}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r build/program/. "$work/"
cp "build/bench-diaries/$diary/SODATA.mdb" "$work/SODATA.mdb"
xvfb-run -a dbus-run-session -- bash -c '/usr/libexec/at-spi-bus-launcher --launch-immediately & sleep 1; /usr/bin/python3 bench/a11ysearch.py "$0" "${@}"' "$work" "$@"

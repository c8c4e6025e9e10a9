#!/usr/bin/env bash
# Builds the program and renders every window, offscreen, on a small sample
# diary into docs/screenshots/ (the pictures the README shows).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
QT_QPA_PLATFORM=offscreen build/tools/screenshots docs/screenshots

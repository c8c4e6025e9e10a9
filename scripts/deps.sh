#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Installs only what is missing, so a second run is quick. Further packages
# may be named as arguments.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-translations-l10n qt6-svg-dev
  libqt6svg6 libssl-dev fonts-noto-cjk mdbtools-dev
  libgl-dev libxkbcommon-dev
  poppler-utils cmark xvfb xauth openbox x11-utils
  "$@"
)
# Debian 13 ships the toolkit's SVG image plugin in a package of its own.
. /etc/os-release
[ "${VERSION_ID:-}" = 12 ] || packages+=(qt6-svg-plugins)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Builds the Debian package sonikki_<version>_amd64.deb into build-package/
# and prints its path as the last line. The package ships no diary: every user
# keeps one in their own data folder (~/.local/share/sonikki).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh dpkg-dev file
# Debian's hardening flags (fortify, stack protector, relro, bindnow, PIE).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DSONIKKI_PACKAGE=ON -DBUILD_TESTING=OFF \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build build-package --parallel "$(nproc)" --target sonikki VUVOVODE sonikki-export sonikki-jetread makediary install_files
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/sonikki_*_amd64.deb | tail -1

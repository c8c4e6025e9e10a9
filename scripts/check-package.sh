#!/usr/bin/env bash
# Builds the Debian package and checks it the way Debian does: lintian, the
# menu entry with desktop-file-validate, the AppStream metadata with appstreamcli.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh lintian desktop-file-utils appstream
deb=$(bash scripts/package.sh | tail -1)
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/sonikki.desktop"
# Warnings and hints are printed; only errors fail (the component id is the
# program's own name, not a reverse domain name).
metainfo=$(appstreamcli validate --no-net --pedantic "$unpacked/usr/share/metainfo/sonikki.metainfo.xml" || true)
echo "$metainfo"
! grep -q '^E:' <<<"$metainfo"
lintian --info --display-info --pedantic "$deb" || true
lintian --fail-on error "$deb"
echo "$deb"

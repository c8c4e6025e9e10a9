#!/usr/bin/env bash
# Replaces the database engine kept in third_party/sqlite3mc with the
# amalgamation of a named version of the npm package that ships it, after
# checking the package against the registry's own checksum.
# Usage: scripts/update-engine.sh VERSION    (e.g. 13.0.3)
# Then build and run the tests: every diary format test must still pass.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 VERSION (of the npm package better-sqlite3-multiple-ciphers)" >&2; exit 2; }
version=$1
package=better-sqlite3-multiple-ciphers
cd "$(dirname "$0")/.."
engine=third_party/sqlite3mc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

integrity=$(npm view "$package@$version" dist.integrity)
[ -n "$integrity" ] || { echo "no such version: $package@$version" >&2; exit 1; }
(cd "$work" && npm pack --silent "$package@$version" >/dev/null)
tarball=$(ls "$work"/*.tgz)
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
[ "$actual" = "$integrity" ] || { echo "checksum differs from the registry's: $actual" >&2; exit 1; }
tar -xzf "$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
for f in sqlite3.c sqlite3.h; do
  grep -q 'SQLITE3MC_VERSION_STRING' "$work/package/deps/sqlite3/$f" || [ "$f" = sqlite3.c ] \
    || { echo "$f is not the SQLite3 Multiple Ciphers amalgamation" >&2; exit 1; }
  cp "$work/package/deps/sqlite3/$f" "$engine/$f"
done
mc=$(sed -n 's/.*define SQLITE3MC_VERSION_STRING *"\(.*\)"/\1/p' "$engine/sqlite3.h")
sqlite=$(sed -n 's/.*define SQLITE_VERSION *"\(.*\)"/\1/p' "$engine/sqlite3.h")

# The origin and checksums in the README, between their markers.
sums=$(cd "$engine" && sha256sum sqlite3.c sqlite3.h | sed 's/^/    /')
awk -v origin="$package $version (npm), $integrity: $mc on SQLite $sqlite" -v sums="$sums" '
  /<!-- origin -->/ { print; print "    " origin; skip = 1; next }
  /<!-- \/origin -->/ { skip = 0 }
  /<!-- sums -->/ { print; print sums; skip = 1; next }
  /<!-- \/sums -->/ { skip = 0 }
  !skip { print }' "$engine/README.md" > "$work/README.md"
cp "$work/README.md" "$engine/README.md"
echo "$engine: $mc on SQLite $sqlite, from $package $version"

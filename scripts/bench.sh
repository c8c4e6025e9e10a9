#!/usr/bin/env bash
# Builds the benchmarks, makes diaries of 1,000, 10,000 and 100,000 entries
# (each without and with a password; kept in build/bench-diaries between runs)
# and prints the table of what a user waits for beside the raw engine's time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
sizes=${BENCH_SIZES:-"1000 10000 100000"}
modes=${BENCH_MODES:-"plain encrypted"}
password=${BENCH_PASSWORD:-"bench password"}
store=build/bench-diaries
echo "| operation                          | entries | pw  | median ms | spread (min–max ms)   | floor ms  | ratio  | target                 |"
echo "|------------------------------------|---------|-----|-----------|-----------------------|-----------|--------|------------------------|"
for size in $sizes; do
  for mode in $modes; do
    dir="$store/$size-$mode"
    if [ ! -f "$dir/SODATA.mdb.done" ]; then
      if [ "$mode" = plain ]; then build/bench/generate "$dir" "$size" >/dev/null
      else build/bench/generate "$dir" "$size" "$password" >/dev/null; fi
      touch "$dir/SODATA.mdb.done"
    fi
    # The benchmark adds entries: it works on a copy, so every run starts alike.
    work="$store/work"; rm -rf "$work"; mkdir -p "$work"; cp "$dir/SODATA.mdb" "$work/"
    if [ "$mode" = plain ]; then build/bench/bench "$work" 2>/dev/null | grep '^|'
    else build/bench/bench "$work" "$password" 2>/dev/null | grep '^|'; fi
  done
done
rm -rf "$store/work"

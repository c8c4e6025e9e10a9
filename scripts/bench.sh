#!/usr/bin/env bash
# Builds the benchmarks, makes diaries of 1,000, 10,000 and 100,000 entries
# (each without and with a password; kept in build/bench-diaries between runs)
# and prints the table of what a user waits for beside the raw engine's time,
# then each operation with a password set beside the same without one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
sizes=${BENCH_SIZES:-"1000 10000 100000"}
modes=${BENCH_MODES:-"plain encrypted"}
password=${BENCH_PASSWORD:-"bench password"}
store=build/bench-diaries
results=$(mktemp)
trap 'rm -f "$results"; rm -rf "$store/work"' EXIT
echo "| operation                            | entries | pw  | median ms | spread (min–max ms)   | floor ms  | ratio  | target                 |"
echo "|--------------------------------------|---------|-----|-----------|-----------------------|-----------|--------|------------------------|"
# Besides the generator's own texts, Japanese prose when the corpus tool of the
# shared tools is at hand (diary-corpus.py; made once, kept in the store).
corpus_tool=${DIARY_CORPUS:-../shared/tools/diary-corpus.py}
kinds="synthetic"
if [ -f "$corpus_tool" ] && [ "${BENCH_PROSE:-yes}" = yes ]; then
  largest=$(printf '%s\n' $sizes | sort -n | tail -1)
  [ -f "$store/corpus.jsonl" ] || python3 "$corpus_tool" "$store/corpus.jsonl" "$largest" --seed 7 >&2
  kinds="synthetic prose"
fi
for size in $sizes; do
 for kind in $kinds; do
  for mode in $modes; do
    if [ "$kind" = prose ]; then dir="$store/$size-prose-$mode"; texts=(--texts "$store/corpus.jsonl")
    else dir="$store/$size-$mode"; texts=(); fi
    if [ ! -f "$dir/SODATA.mdb.done" ]; then
      if [ "$mode" = plain ]; then build/bench/generate "$dir" "$size" "${texts[@]}" >/dev/null
      else build/bench/generate "$dir" "$size" "$password" "${texts[@]}" >/dev/null; fi
      touch "$dir/SODATA.mdb.done"
    fi
    echo "| $kind texts |" | tee -a "$results"
    # The benchmark adds entries: it works on a copy, so every run starts alike.
    work="$store/work"; rm -rf "$work"; mkdir -p "$work"; cp "$dir/SODATA.mdb" "$work/"
    if [ "$mode" = plain ]; then build/bench/bench "$work" 2>/dev/null | grep '^|' | tee -a "$results"
    else build/bench/bench "$work" "$password" 2>/dev/null | grep '^|' | tee -a "$results"; fi
  done
 done
done

# With a password against without, operation by operation (target ≤ 1.5×).
echo
echo "| operation                            | entries | no pw ms | pw ms    | pw / no pw | target |"
echo "|--------------------------------------|---------|----------|----------|------------|--------|"
awk -F'|' '
  / texts \|$/ { kind = $2; gsub(/^ +| texts +$/, "", kind); next }
  { op = $2; size = $3; gsub(/^ +| +$/, "", size); pw = $4; gsub(/ /, "", pw); value = $5 + 0
    if (kind == "prose") op = op "(prose)"
    key = op SUBSEP size
    if (pw == "no") plain[key] = value; else if (pw == "yes") { secret[key] = value; order[++n] = key } }
  END { for (i = 1; i <= n; i++) { key = order[i]; if (!(key in plain) || plain[key] <= 0) continue
          split(key, part, SUBSEP)
          printf "|%s| %7s | %8.2f | %8.2f | %10.2f | ≤ 1.5× |\n", part[1], part[2], plain[key], secret[key], secret[key] / plain[key] } }
' "$results"

# One entry of 50 MB: the report's page turns and its PDF.
echo
echo "| operation                            | entries | pw  | median ms | spread (min–max ms)   | floor ms  | ratio  | target                 |"
echo "|--------------------------------------|---------|-----|-----------|-----------------------|-----------|--------|------------------------|"
build/bench/bench --one-large-entry 2>/dev/null | grep '^|'

# Bringing an old Jet diary over (target: 30,000 entries, about 33 MB, under 2 s).
echo
echo "| operation                            | entries | pw  | median ms | spread (min–max ms)   | floor ms  | ratio  | target                 |"
echo "|--------------------------------------|---------|-----|-----------|-----------------------|-----------|--------|------------------------|"
build/bench/jetbench build/program/sonikki-jetread build/bench/jetstandin tests/data/jet/diary-jet4.mdb

# Unlocking: each keying's derivation, right and wrong passwords, and the
# rewriting of a diary encrypted by version 2.01 (on copies of the plain diaries).
echo
echo "| operation                            | entries | pw  | median ms | spread (min–max ms)   | floor ms  | ratio  | target                 |"
echo "|--------------------------------------|---------|-----|-----------|-----------------------|-----------|--------|------------------------|"
plain_diaries=()
for size in $sizes; do [ -f "$store/$size-plain/SODATA.mdb" ] && plain_diaries+=("$store/$size-plain/SODATA.mdb"); done
build/bench/keybench "${plain_diaries[@]}" 2>/dev/null | grep '^|'

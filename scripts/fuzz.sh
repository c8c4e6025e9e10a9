#!/usr/bin/env bash
# Builds the fuzz targets for libFuzzer with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs each for a while:
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang libclang-rt-14-dev
seconds=${1:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DSONIKKI_FUZZ=ON -DSONIKKI_SANITIZE=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_dates fuzz_displaysettings fuzz_jetheader fuzz_search fuzz_textindex fuzz_textsearch
export ASAN_OPTIONS=detect_leaks=0
for target in connect dates displaysettings jetheader search textindex textsearch; do
  mkdir -p "build-fuzz/corpus/$target"
  echo "== fuzz_$target for ${seconds}s"
  "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 "build-fuzz/corpus/$target"
done

#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ (or
# $PAVLON_FUZZ_DIR) and runs each for a while on its seed corpus.
#   bash scripts/fuzz.sh [SECONDS] [NAME...]
# SECONDS is the time per harness (default 60); NAME picks harnesses
# (fuzz_clipdata, fuzz_cliptext, ...), all by default. New inputs that add
# coverage go to build-fuzz/corpus/<name>/, never into the tree; a crash or a
# broken round trip leaves its input as build-fuzz/crash-* and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift || true
bash scripts/install-deps.sh
build=${PAVLON_FUZZ_DIR:-build-fuzz}
jobs=${PAVLON_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  names=(fuzz_clipdata fuzz_cliptext fuzz_contentfile fuzz_formdat fuzz_journal fuzz_configini fuzz_thumbnail fuzz_versionnote fuzz_synclog fuzz_syncmodel fuzz_contentsnapshot fuzz_synclinks fuzz_repeat)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVLON_FUZZ=ON \
    -DPAVLON_BUILD_TESTS=OFF -DPAVLON_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "${names[@]}" -- --no-print-directory 2>&1 |
  grep -v -E '^\[ *[0-9]+%\]|^(Consolidate|Automatic MOC)' || true
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for name in "${names[@]}"; do
  corpus=$(realpath -m "$build/corpus/$name")
  mkdir -p "$corpus"
  echo "fuzz: $name for ${seconds} s" >&2
  # Run inside the build folder: libFuzzer leaves crash-* files where it runs.
  if ! (cd "$build" && "./fuzz/$name" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=0 "$corpus" "$root/fuzz/corpus/$name" 2>"fuzz-$name.log"); then
    echo "fuzz: $name FAILED, see $build/fuzz-$name.log" >&2
    tail -30 "$build/fuzz-$name.log" >&2
    failed=1
  fi
done
exit $failed

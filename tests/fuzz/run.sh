#!/usr/bin/env bash
# Builds the loaders' fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each with libFuzzer, starting from the
# seed corpus and the regressions. Not part of the test run.
#
#   tests/fuzz/run.sh [seconds per target, default 60] [target ...]
#
# Targets: review_deck confusion_log usage_events preferences (the records'
# and preferences' loaders), cache_file dictionary_copy inverted_index word_grades
# word_lists (the cache files' readers). New inputs go to
# build-fuzz/corpus/<target>, failing ones to build-fuzz/artifacts/<target>
# (copy a fixed one into tests/fuzz/regressions/<target> to replay it in the suite).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${GLOSSMERE_FUZZ_BUILD:-$src/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(review_deck confusion_log usage_events preferences
  cache_file dictionary_copy inverted_index word_grades word_lists)
if ! command -v clang++ >/dev/null; then
  echo "run.sh: clang++ is needed for libFuzzer" >&2
  exit 1
fi
# -fno-sanitize=function: with it clang 14 cannot compile the language code's
# coroutines ("Cannot represent a difference across sections").
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DGLOSSMERE_FUZZ=ON -DGLOSSMERE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 8 --target "${targets[@]/#/fuzz_}"

status=0
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  inputs=("$build/corpus/$t")
  for d in "$src/tests/fuzz/corpus/$t" "$src/tests/fuzz/regressions/$t"; do
    [ -d "$d" ] && inputs+=("$d")
  done
  echo "== $t: ${seconds}s"
  if ! UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/fuzz_$t" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t/" \
      "${inputs[@]}"; then
    status=1
  fi
done
exit $status

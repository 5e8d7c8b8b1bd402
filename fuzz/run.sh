#!/bin/sh
# Builds the scan fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it.
#   fuzz/run.sh [seconds] [extra libFuzzer options...]
# Inputs that crash are written to fuzz/crashes/; copy each into
# tests/fixtures/logs/fuzz/ so that the normal test run replays it.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_TO_RUN=${1:-120}
[ $# -gt 0 ] && shift
CXX=${CXX:-clang++}
FLAGS="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
mkdir -p "$OUT/obj" "$ROOT/fuzz/crashes" "$OUT/corpus"
# The directory macros the test helpers expect, as the test build sets them.
cat > "$OUT/fuzz_dirs.h" <<DIRS
#define QORVA_SOURCE_DIR "$ROOT"
#define QORVA_BINARY_DIR "$OUT"
#define QORVA_SHARED_DIR "$ROOT/../shared"
DIRS

objects=""
for src in $(cd "$ROOT" && find src -name '*.cpp' ! -name main.cpp | sort) tests/support/test_support.cpp; do
  obj="$OUT/obj/$(echo "$src" | tr '/' '_').o"
  if [ ! -f "$obj" ] || [ "$ROOT/$src" -nt "$obj" ] || [ -n "$(find "$ROOT/src" "$ROOT/tests/support" -name '*.h' -newer "$obj" | head -1)" ]; then
    $CXX $FLAGS -include "$OUT/fuzz_dirs.h" -I"$ROOT/src" -I"$ROOT/tests" -c "$ROOT/$src" -o "$obj"
  fi
  objects="$objects $obj"
done
$CXX $FLAGS -fsanitize=fuzzer -include "$OUT/fuzz_dirs.h" -I"$ROOT/src" -I"$ROOT/tests" \
  "$ROOT/fuzz/scan_fuzz.cpp" $objects -o "$OUT/scan_fuzz"

# Seed the corpus with the fixture and sample logs.
cp "$ROOT"/tests/fixtures/logs/*/* "$OUT/corpus/" 2>/dev/null || true
cp "$ROOT"/../shared/samples/binkd/*.log "$OUT/corpus/" 2>/dev/null || true
cp "$ROOT"/examples/station/logs/* "$OUT/corpus/" 2>/dev/null || true

cd "$OUT"
exec ./scan_fuzz -max_total_time="$SECONDS_TO_RUN" -max_len=16384 \
  -timeout=10 -rss_limit_mb=2048 -dict="$ROOT/fuzz/scan.dict" \
  -artifact_prefix="$ROOT/fuzz/crashes/" "$@" corpus

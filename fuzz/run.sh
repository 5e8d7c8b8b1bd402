#!/bin/sh
# Builds the fuzz targets and runs each for a bounded time; `make fuzz`
# calls it with the clang build directory of `make test-asan` (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer).
#   FUZZ_BUILD=build-asan fuzz/run.sh [seconds per target] [target ...]
# Targets are the names of fuzz/*_fuzz.cpp without "_fuzz.cpp"; all of them
# by default. FUZZ_JOBS is the build's parallel jobs (2), FUZZ_NICE the
# niceness of the runs (10), FUZZ_TIMEOUT the seconds one input may take
# before it counts as a hang (25). With FUZZ_RUNS set, each target runs
# that many inputs from the random seed FUZZ_SEED (1) instead of for a
# time, so that the same tree gives the same run on every machine.
# The seed corpus is made from the test fixtures at every run; what a run
# learns stays in $FUZZ_BUILD/corpus/<target>. An input that crashes, hangs
# or leaks is written to fuzz/crashes/<target>-...; keep it in
# tests/fixtures/fuzz/<target>/ so that `make test` replays it.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${FUZZ_BUILD:-$ROOT/build-asan}
case $OUT in /*) ;; *) OUT=$ROOT/$OUT ;; esac
if ! grep -q '^QORVA_FUZZ:BOOL=ON' "$OUT/CMakeCache.txt" 2>/dev/null; then
  echo "$OUT is no build directory with the fuzz targets: run make fuzz" >&2
  exit 2
fi
SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
TARGETS=${*:-$(cd "$ROOT/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')}

set --
for target in $TARGETS; do set -- "$@" "${target}_fuzz"; done
cmake --build "$OUT" -j"${FUZZ_JOBS:-2}" --target "$@"

# Seeds, made afresh from the fixtures, the shipped files and fuzz/seeds/.
SEEDS=$OUT/seeds
rm -rf "$SEEDS"
mkdir -p "$SEEDS" "$ROOT/fuzz/crashes"
for target in $TARGETS; do mkdir -p "$SEEDS/$target" "$OUT/corpus/$target"; done
[ -d "$ROOT/fuzz/seeds" ] && for dir in "$ROOT"/fuzz/seeds/*/; do
  name=$(basename "$dir")
  [ -d "$SEEDS/$name" ] && cp "$dir"* "$SEEDS/$name/"
done
# The inputs kept for `make test` start the fuzzing of their target too.
for dir in "$ROOT"/tests/fixtures/fuzz/*/; do
  name=$(basename "$dir")
  [ -d "$SEEDS/$name" ] && cp "$dir"* "$SEEDS/$name/"
done
LOGS=$(ls "$ROOT"/tests/fixtures/logs/*/* "$ROOT"/examples/station/logs/* \
          "$ROOT"/tests/fixtures/shared/samples/binkd/*.log)
CONFIGS=$(ls "$ROOT"/fuzz/seeds/config/* "$ROOT"/examples/station/*.ctl)
seed() { [ -d "$SEEDS/$1" ] && cat > "$SEEDS/$1/$2" || cat > /dev/null; }
# A T-Mail language file: strings numbered from 1, each ended by a NUL, and
# two bytes behind the last one.
tmail_language() {
  i=1
  while [ $i -le 610 ]; do
    case $i in
      2) printf '\376 Incoming call: %%s' ;;
      3|18) printf 'Handshake failure.' ;;
      4) printf '%s %%s' "$1" ;;
      15) printf 'Polling %%s' ;;
      16) printf 'Calling %%s' ;;
      17) printf '\376 Outgoing call: %%s' ;;
      32) printf 'Sysop: %%s' ;;
      35) printf 'Using %%s' ;;
      40) printf 'Detected %%s' ;;
      47) printf 'Human caller.' ;;
      56) printf '? Unlisted node' ;;
      58) printf 'Password mismatch: received "%%s"' ;;
      60) printf 'Password protected session' ;;
      64) printf 'Handshake: %%s' ;;
      114) printf 'RING detected: %%s' ;;
      166|196) printf '! Running %%s' ;;
      199) printf 'Exiting with errorlevel %%d' ;;
      414) printf 'Requesting %%s' ;;
      422|423|447|454|561|586) printf '%%s cancelled at pos %%lu' ;;
      608) printf 'Trying %%s' ;;
    esac
    printf '\0'
    i=$((i + 1))
  done
  printf '\r\n'
}
tmail_language Session | seed tmail_language english.lng
tmail_language Sitzung | seed tmail_language german.lng
n=0
for log in $LOGS; do
  n=$((n + 1))
  seed scan "log$n" < "$log"
  seed html_page "log$n" < "$log"
done
for config in $CONFIGS; do
  name=$(basename "$config")
  seed config "$name" < "$config"
  { cat "$config"; printf '\0\200\020\005\100\377'; } | seed compiled_config "$name"
  cat "$config" | seed compiled_config "$name.whole"
done
for lng in "$OUT/QORVA.lng" "$OUT/lang/russian/QORVA.lng"; do
  [ -f "$lng" ] && seed catalogue "$(echo "$lng" | tr '/' '_')" < "$lng"
done
[ -r /proc/self/mounts ] && seed mount_table proc < /proc/self/mounts
bit=1
options=0
for letter in T A F C 1 D S M; do
  set -- $LOGS
  shift $((bit % $#))
  { printf "\\$(printf %o $bit)\\$(printf %o $options)"; cat "$OUT/St$letter.Tpl"; printf '\0'; cat "$1"; } |
    seed reports "St$letter"
  bit=$((bit * 2))
  options=$(((options * 3 + 85) % 256))
done
for section in 1 2 200; do
  { printf "\\$(printf %o $section)"; head -c 1024 /dev/zero; } | seed download_mark "zero$section"
done
{ printf '\002'; head -c 1024 /dev/zero | tr '\0' '\377'; } | seed download_mark "ones"
{ printf '\000'; head -c 288 /dev/zero; } | seed records zero
{ printf '\377'; head -c 288 /dev/zero | tr '\0' '\377'; } | seed records ones

# Dictionaries: the words of the log formats, the configuration keywords
# and option words, and the template language.
sed -n 's/^ *"\([a-z-]*\) \(.*\)",$/\1 \2/p' "$ROOT/src/config/keyword_table.h" | tr ' ,' '\n\n' |
  grep -v '^@' | sort -u | sed 's/.*/"&"/' > "$OUT/config.dict"

limit="-max_total_time=$SECONDS_EACH"
what="$SECONDS_EACH s"
if [ -n "${FUZZ_RUNS:-}" ]; then
  limit="-runs=$FUZZ_RUNS -seed=${FUZZ_SEED:-1}"
  what="$FUZZ_RUNS runs from seed ${FUZZ_SEED:-1}"
fi
passed=0
failed=0
# Temporary files go to memory when it can be had: the runs write and sync
# small files all the time.
TMPBASE=$OUT/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && TMPBASE=/dev/shm/qorva-fuzz-$(id -u)
mkdir -p "$TMPBASE"
for target in $TARGETS; do
  dict=""
  case $target in
    scan|tmail_language) dict="-dict=$ROOT/fuzz/scan.dict" ;;
    config|compiled_config|command_line) dict="-dict=$OUT/config.dict" ;;
    reports) dict="-dict=$ROOT/fuzz/template.dict" ;;
  esac
  # Every temporary file of a run goes to a directory of its own, which
  # must be empty again when the run ends. The run works in a scratch
  # directory of its own too: a fuzzed configuration may name its self-log
  # or other files relative to the working directory, and they must not
  # land in the source tree.
  tmp=$(mktemp -d "$TMPBASE/$target.XXXXXX")
  work=$(mktemp -d "$TMPBASE/$target-work.XXXXXX")
  log=$OUT/$target.log
  echo "== $target: $what"
  if (cd "$work" && TMPDIR=$tmp nice -n "${FUZZ_NICE:-10}" "$OUT/fuzzers/${target}_fuzz" \
       $limit -timeout="${FUZZ_TIMEOUT:-25}" -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$ROOT/fuzz/crashes/$target-" $dict \
       "$OUT/corpus/$target" "$SEEDS/$target") > "$log" 2>&1; then
    if [ -n "$(ls -A "$tmp")" ]; then
      echo "$target: FAILED, temporary files left behind in $tmp"
      failed=$((failed + 1))
    else
      rm -rf "$tmp"
      passed=$((passed + 1))
    fi
  else
    tail -40 "$log"
    rm -rf "$tmp"
    echo "$target: FAILED, input kept in fuzz/crashes/ (full output in $log)"
    failed=$((failed + 1))
  fi
  rm -rf "$work"
  sed -n 's/^stat::number_of_executed_units: */executions: /p' "$log" | sed "s/^/$target /"
done
rmdir "$TMPBASE" 2>/dev/null || true
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

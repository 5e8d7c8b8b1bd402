#!/bin/sh
# Byte-for-byte check of two QORVA binaries on the same logs: each makes
# every report (with `filelist *.*`) and the page of each log in a home of
# its own, at the same fixed time when faketime is installed, and the two
# report folders are compared with diff -r. Prints one line per log and
# exits non-zero when any report differs.
# Usage: bench/same_reports.sh BEFORE_BINARY AFTER_BINARY BUILD_DIR LOG...
set -eu
before=$(realpath "$1"); after=$(realpath "$2"); build=$(realpath "$3"); shift 3
work=${SAME_REPORTS_DIR:-/tmp/qorva-same-reports}
at=$(date -u '+%Y-%m-%d %H:%M:%S')
differ=0
for log in "$@"; do
  log=$(realpath "$log")
  for which in before after; do
    home="$work/$which"
    rm -rf "$home"; mkdir -p "$home/out"
    cp "$build"/QORVA.lng "$build"/QORVA.hlp "$build"/*.Tpl "$home"/
    printf 'address    2:5020/9999\nstatistics total,summary,graphic,filelist,cps,disk,sysop,mailer,silent,failures,html\nfilelist   *.*\nlog        %s\noutput     %s/out\n' \
      "$log" "$home" > "$home/QORVA.ctl"
    if [ "$which" = before ]; then program=$before; else program=$after; fi
    start=$(date +%s.%N)
    if command -v faketime > /dev/null; then
      (cd "$home" && QORVA_HOME="$home" faketime -f "@$at" "$program" -c "$home/QORVA.ctl" > "$home/run.txt" 2>&1) || true
    else
      (cd "$home" && QORVA_HOME="$home" "$program" -c "$home/QORVA.ctl" > "$home/run.txt" 2>&1) || true
    fi
    end=$(date +%s.%N)
    eval "seconds_$which=\$(echo \"\$end - \$start\" | bc)"
  done
  files=$(ls "$work/after/out" | wc -l)
  if [ "$files" -eq 0 ]; then
    verdict="MISSING (no reports; see $work/after/run.txt)"; differ=1
  elif diff -r "$work/before/out" "$work/after/out" > "$work/diff.txt"; then
    verdict="same ($files files)"
  else
    verdict="DIFFERENT (see $work/diff.txt)"; differ=1
  fi
  echo "$(basename "$log"): before ${seconds_before} s, after ${seconds_after} s, reports $verdict"
  [ $differ -eq 0 ] || exit 1
done
rm -rf "$work"

#!/bin/sh
# The archive's figures on the 1 GB benchmark logs (see RESULTS.md):
#   1. the plain scan of the log (total report), no archive;
#   2. the import of the same log into an empty archive;
#   3. a run after 1 MB of new lines (incremental), with the period of today
#      so that the report is small, and a whole-year report with nothing new;
#   4. the yearly total report from an archive of about 10 million sessions
#      (the log's sessions plus copies of them moved back one to three
#      years), against the report from the log (1).
# The log is not copied: the work directory holds it as the rotated member
# "bench.log.1" (a symbolic link) before a small live "bench.log", which
# takes the appended megabyte.
# Usage: bench/archive_bench.sh QORVA_BINARY BUILD_DIR LOG [WORKDIR]
set -eu
qorva=$(realpath "$1"); build=$(realpath "$2"); log=$(realpath "$3"); work=${4:-/tmp/qorva-archive-bench}
rm -rf "$work"; mkdir -p "$work/out"
cp "$build"/QORVA.lng "$build"/QORVA.hlp "$build"/*.Tpl "$work"/ 2>/dev/null || true
ln -s "$log" "$work/bench.log.1"
head -c 0 /dev/null > "$work/bench.log"
conf() {
  printf 'statistics total\nlog %s/bench.log rotated\noutput %s/out\n%s' "$work" "$work" "$1" > "$work/QORVA.ctl"
}
measure() {  # label command...
  label=$1; shift
  /usr/bin/time -f "$label: %e s elapsed, %M KB peak memory" "$@" > "$work/run.txt" 2> "$work/time.txt" || true
  tail -1 "$work/time.txt"
}
cd "$work"
conf ""
measure "scan of the log, no archive" env QORVA_HOME="$work" "$qorva"
conf "archive $work/archive.db
"
measure "import into an empty archive" env QORVA_HOME="$work" "$qorva"
# 1 MB of new lines: the log's first megabyte again, whole lines.
head -c 1048576 "$log" | sed '$d' >> "$work/bench.log"
# The period of today (-p0): the run's time is the reading, not a report
# over millions of archived sessions.
measure "run after 1 MB appended, -p0" env QORVA_HOME="$work" "$qorva" -p0
measure "run with nothing new, -p0" env QORVA_HOME="$work" "$qorva" -p0
measure "run with nothing new, whole year" env QORVA_HOME="$work" "$qorva"
sqlite3 "$work/archive.db" 'SELECT count(*) || " sessions after the import" FROM sessions'
# Three more years of the same traffic, earlier: about 4 x the sessions,
# kept as those of logs long gone (log 0), which a run never reads again.
for years in 1 2 3; do
  sqlite3 "$work/archive.db" "INSERT INTO sessions (log_id, zone, net, node, point, received, sent, online,
    start_time, end_time, speed, flags, min_cps, max_cps, sysop, mailer)
    SELECT 0, zone, net, node, point, received, sent, online, start_time - $years * 31536000,
    end_time - $years * 31536000, speed, flags, min_cps, max_cps, sysop, mailer FROM sessions
    WHERE start_time > (SELECT max(start_time) FROM sessions) - 31536000"
done
sqlite3 "$work/archive.db" 'SELECT count(*) || " sessions in the archive" FROM sessions'
measure "yearly report from the archive" env QORVA_HOME="$work" "$qorva"
ls -l "$work/archive.db" | awk '{print "archive size: " $5 " bytes"}'

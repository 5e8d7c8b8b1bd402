#!/bin/sh
# Runs QORVA on the demo station and says where the reports are.
#   sh examples/run-demo.sh [BUILD-DIRECTORY]
#   QORVA=/usr/bin/qorva sh /usr/share/doc/qorva/examples/run-demo.sh DIRECTORY
# The station in examples/station is copied to BUILD/demo first, so log
# maintenance and posting never touch the tracked files. With QORVA naming
# an installed program, DIRECTORY (which must be writable) is also its home.
set -e
BUILD=$(cd "${1:-build}" && pwd)
STATION=$(cd "$(dirname "$0")/station" && pwd)
DEMO="$BUILD/demo"
if [ -n "$QORVA" ]; then
  QORVA_HOME="$BUILD"
  export QORVA_HOME
else
  QORVA="$BUILD/qorva"
fi

rm -rf "$DEMO"
cp -R "$STATION" "$DEMO"
chmod -R u+w "$DEMO"
mkdir -p "$DEMO/logs" "$DEMO/outbound" "$DEMO/reports/binkd" "$DEMO/reports/t-mail" \
         "$DEMO/reports/gpm"
for log in binkd.log t-mail.log gpm.log; do
  [ -e "$DEMO/logs/$log" ] || : > "$DEMO/logs/$log"
done

# The download marks in the home directory remember which sent files were
# counted; the demo station starts afresh, so its counts start afresh too.
rm -f "$BUILD/QORVA.Dlc"

cd "$DEMO"
rc=0
"$QORVA" -c "$DEMO/qorva.ctl" || rc=$?
echo
echo "Demo station:   $DEMO"
echo "Reports (code page 866 text; read one in UTF-8 with: $QORVA --utf8 FILE):"
for dir in binkd t-mail gpm; do
  for report in "$DEMO/reports/$dir"/*.st?; do
    [ -e "$report" ] && echo "                $report"
  done
done
echo "Pages (one per section, HTML; open in a browser):"
for dir in binkd t-mail gpm; do
  for page in "$DEMO/reports/$dir"/*.html; do
    [ -e "$page" ] && echo "                $page"
  done
done
echo "Packets (FidoNet mail for the tosser; the text is code page 866 with CR line ends):"
for packet in "$DEMO/outbound"/*.PKT; do
  [ -e "$packet" ] && echo "                $packet"
done
printf '%s\n' "  look into one: tr '\r\0' '\n\n' < FILE | iconv -f cp866 -t utf-8 | less"
echo "  or its bytes:  xxd FILE | less"
for flag in "$DEMO/outbound"/*.flg; do
  [ -e "$flag" ] && echo "Flag raised:    $flag"
done
echo "QORVA's log:    $DEMO/logs/qorva.log"
echo "Housekeeping:   logs/t-mail.log cut from $(wc -c < "$STATION/logs/t-mail.log") to $(wc -c < "$DEMO/logs/t-mail.log") bytes;"
echo "                download counters raised in (old lists kept as Files.BAK):"
for list in "$DEMO/files/nodelist/Files.Bbs" "$DEMO/files/soft/fido/Files.Bbs"; do
  echo "                $list"
  sed 's/\r$//; s/^/                  /' "$list"
done
exit $rc

# peer-gpm-summary.awk -- the GPM-family twin of peer-binkd-summary.awk and
# peer-tmail-summary.awk: per remote address, sessions and bytes sent and
# received, from the mailer's session summary lines (bytes are
# received/sent):
#
#   > 16 Dec 04:24:30 GPM  2:5020/100, In/Out 2345/12345, Time 0:00:45
#
# usage:  awk -f peer-gpm-summary.awk gpm.log
# output: ADDRESS SESSIONS BYTES_SENT BYTES_RECEIVED, sorted by sessions
#         (most first), then address; TOTAL SESSIONS SENT RECEIVED ADDRESSES

$1 == ">" && $7 == "In/Out" {
    addr = $6
    sub(/,$/, "", addr)
    split($8, b, "/")
    n[addr]++
    rcvd[addr] += b[1]
    sent[addr] += b[2]          # "12345," reads as 12345
}

END {
    cmd = "LC_ALL=C sort -k2,2nr -k1,1"
    for (a in n) {
        printf "%s %d %.0f %.0f\n", a, n[a], sent[a], rcvd[a] | cmd
        ts += n[a]; tb += sent[a]; tr += rcvd[a]; k++
    }
    close(cmd)
    printf "TOTAL %d %.0f %.0f %d\n", ts, tb, tr, k
}

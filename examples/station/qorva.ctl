; QORVA demo station: one BinkD, one T-Mail and one GPM-family log, each in
; its own section with its own report directory. examples/run-demo.sh runs
; QORVA on a copy of this directory, so the files here stay as they are.
;
; Global lines apply to every section.
address     2:5020/9999
selflog     logs/qorva.log normal
statistics  total,summary,graphic,filelist,cps,disk,sysop,mailer,silent,failures,html
nodes       all
disk        C free
graphic     space
cps         avg
filelist    *.pkt
; Section 2 posts its reports as netmail to the hub (section lines go before
; the global line of the same keyword, since the first value wins); the
; others post to the echo area below.
[2] area    NETMAIL pvt,k/s
[2] topkt   2:5020/1
area        QORVA.STAT
areapath    outbound
frompkt     2:5020/9999
topkt       2:5020/9999
from        QORVA demo
subj        Mailer statistics
postfiles   12 summary,graphic
; Raised after every posting that reached a packet.
flag        outbound/qorva.flg

; Section 1: BinkD. Its expected links are the `node` lines of binkd's
; configuration.
[1] log     logs/binkd.log
[1] output  reports/binkd
[1] binkdconfig binkd.conf

; Section 2: T-Mail
[2] log     logs/t-mail.log
[2] output  reports/t-mail
[2] links   2:5020/118 2:5020/400 2:463/68 2:5030/1001 2:5020/9999.1
[2] links   2:5020/1 2:5020/700

; Section 3: the GPM mailer family
[3] log     logs/gpm.log
[3] output  reports/gpm
[3] links   2:5020/77 2:5020/505 2:5020/9999.1 2:5020/606

; Housekeeping after the sections: the files the logs show as sent raise
; their download counters in the Files.Bbs of the areas listed in
; files/filearea.lst (mail packets and bundles are not counted), and the
; T-Mail log, once read, is cut down to its newest 16 KB when it has
; reached 32 KB.
dirlist     files/filearea.lst
ignorefiles *.pkt *.?ut *.mo? *.tu? *.we? *.th? *.fr? *.sa? *.su?
cutlog      logs/t-mail.log 32 16

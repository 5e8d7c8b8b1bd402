; Two sections with their own periods, masks and postings.
address     2:5020/9999.0
selflog     qorva.log debug
statistics  total,summary,graphic,filelist,cps,disk,sysop,mailer,multiline
nodes       2:5020/* !2:5020/1* ~1:*/*.*
period      -7,08:00-20:00
area        netmail pvt,k/s,loc
areapath    \fido\outbound
frompkt     2:5020/9999
frommsgid   2:5020/9999.1@fidonet
topkt       .1 secret
postfiles   12 summary,graphic,total
kill        total,cps
total       hidedetails,filecps
summary     hideexternals
graphic     wide,skip
filelist    *.pkt sizepkt,hidetic
cps         reverse,max,top
disk        CD free
aliases     aliases.txt 4d
charset     "-=#"
zerocounter [000]
twitinfo    ,-1;Fido*,2
[1] log     t-mail.log cut,backup 14 7
[1] output  reports/tmail
[2] log     binkd.log renext
[2] period  01/12-15/12
[253] log   gpm.log kill
cutlog      old.log 30 2

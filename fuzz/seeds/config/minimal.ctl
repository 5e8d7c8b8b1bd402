log binkd.log

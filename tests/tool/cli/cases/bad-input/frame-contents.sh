# A frame whose descriptors, data or totals were changed: -d and -t find it; -l sees only
# what the descriptors and totals show.
use hello.zrv two.zrv
second=$(u32 hello.zrv 10)  # where frame 2 starts: frame 1's length
cp hello.zrv descriptor.zrv
patch descriptor.zrv 38 c8
seal descriptor.zrv 38 7
refused -l descriptor.zrv "unknown segment transform 200 in frame 1 (segment 1)"
cp hello.zrv segment.zrv
patch segment.zrv 40 02
seal segment.zrv 38 7
refused segment.zrv "corrupt segment in frame 1"
cp two.zrv payload2.zrv
patch payload2.zrv $((second + 49)) 48
refused payload2.zrv "checksum mismatch in frame 2"
cp hello.zrv crc.zrv
patch crc.zrv 49 48
refused crc.zrv "checksum mismatch in frame 1"
cp hello.zrv totals.zrv
patch totals.zrv 58 02
refused -l totals.zrv "stream totals disagree in frame 1"

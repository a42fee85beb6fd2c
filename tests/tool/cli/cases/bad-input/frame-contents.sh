# A frame whose package or data was changed: -d and -t find it; -l sees only what the
# package table shows.
use hello.zrv two.zrv
second=$(u32 hello.zrv 10)  # where frame 2 starts: frame 1's length
cp hello.zrv package.zrv
patch package.zrv 18 00
refused -l package.zrv "package disagrees with frame 1"
cp hello.zrv segment.zrv
patch segment.zrv 36 09
refused segment.zrv "corrupt package in frame 1"
cp two.zrv payload2.zrv
patch payload2.zrv $((second + 41)) 48
refused payload2.zrv "checksum mismatch in frame 2"
cp hello.zrv crc.zrv
patch crc.zrv 46 00
refused crc.zrv "checksum mismatch in frame 1"

# Frame header fields the reader refuses (the header checksum made right again where the
# field itself is the fault).
use hello.zrv
cp hello.zrv version.zrv
patch version.zrv 4 03
refused -l version.zrv "unsupported version 3"
cp hello.zrv header.zrv
patch header.zrv 6 06
refused -l header.zrv "header checksum mismatch in frame 1"
cp hello.zrv flags.zrv
patch flags.zrv 5 03
seal flags.zrv 0
refused -l flags.zrv "unsupported flags"
cp hello.zrv chunk.zrv
patch chunk.zrv 6 01 00 00 02
seal chunk.zrv 0
refused -l chunk.zrv "chunk over the format's maximum in frame 1"
cp hello.zrv length.zrv
patch length.zrv 10 10
seal length.zrv 0
refused -l length.zrv "frame length does not fit its chunk in frame 1"
cp hello.zrv place.zrv
patch place.zrv 14 01
seal place.zrv 0
refused -l place.zrv "frame out of order in frame 1"

# Bytes after the last frame that are not a frame.
{ cat "$CLI_DATA/hello.zrv"; printf 'this is not a zarvin stream at all'; } > trailing.zrv
refused -l trailing.zrv "trailing bytes after frame 1 are not a frame"

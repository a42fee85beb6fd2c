# --rm keeps a source whose output went into a device: nothing can be read back there.
mknod nul c 1 3 2>/dev/null || skip "cannot make a device here"
use text.zrv
expect 1 "zarvin: text.zrv: nul is not a regular file; text.zrv kept" zarvin -d -f --rm -o nul text.zrv
[ -f text.zrv ] || fail "--rm removed a source restored into a device"

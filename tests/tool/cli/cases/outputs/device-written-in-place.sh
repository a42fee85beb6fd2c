# With -f, an existing device is written into where it is, never replaced by a file.
mknod nul c 1 3 2>/dev/null || skip "cannot make a device here"
expect 1 "zarvin: nul: nul already exists (use -f to overwrite)" zarvin -d -o nul "$CLI_DATA/text.zrv"
zarvin -d -f -o nul "$CLI_DATA/text.zrv"
[ -c nul ] || fail "-f replaced a device"
no_temporaries

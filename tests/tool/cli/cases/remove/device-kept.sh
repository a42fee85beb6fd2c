# --rm leaves a device as it is, alone or among the inputs of -o, and keeps every source.
mknod nul c 1 3 2>/dev/null || skip "cannot make a device here"
"$WRITE_DATA" text 10K attr
expect 1 "zarvin: nul: is not a regular file; nul kept" zarvin -f --rm nul
expect 1 "zarvin: nul.z: nul is not a regular file; every source kept" zarvin -f --rm -o nul.z attr nul
[ -c nul ] && [ -f attr ] || fail "--rm removed a device"

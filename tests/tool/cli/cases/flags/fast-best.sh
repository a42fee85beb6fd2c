# --best is the highest level, --fast the lowest; --rsyncable is refused for .zrv and
# cuts gzip members by content (readable by gzip).
zarvin --best -c "$CLI_DATA/text" > best.zrv
zarvin -12 -c "$CLI_DATA/text" > top.zrv
same best.zrv top.zrv
zarvin --fast -c "$CLI_DATA/text" > fast.zrv
zarvin -1 -c "$CLI_DATA/text" > one.zrv
same fast.zrv one.zrv
expect 1 "zarvin: --rsyncable needs --format=gzip or --format=zstd: .zrv frames have a fixed length, so an edit shifts every frame after it
Usage: zarvin [OPTIONS] [FILE...]
Try 'zarvin --help' for more information." zarvin --rsyncable "$CLI_DATA/text"
if command -v gzip >/dev/null; then
  zarvin --format=gzip --rsyncable -c "$CLI_DATA/big" | gzip -dc | cmp -s - "$CLI_DATA/big" || fail "--rsyncable gzip output"
fi

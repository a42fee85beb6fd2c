# --best is the highest level, --fast=N the fast level -N; --rsyncable is refused for .zrv and
# cuts gzip members by content (readable by gzip).
zarvin --best -c "$CLI_DATA/text" > best.zrv
zarvin -19 -c "$CLI_DATA/text" > top.zrv
same best.zrv top.zrv
zarvin --fast -c "$CLI_DATA/text" > fast.zrv
zarvin --fast=1 -c "$CLI_DATA/text" > fast1.zrv
same fast.zrv fast1.zrv
zarvin --fast=7 -c "$CLI_DATA/text" > fast7.zrv
zarvin -d -c fast7.zrv | cmp -s - "$CLI_DATA/text" || fail "--fast=7 does not restore"
expect 1 "zarvin: --rsyncable needs --format=gzip or --format=zstd: .zrv frames have a fixed length, so an edit shifts every frame after it
Usage: zarvin [OPTIONS] [FILE...]
Try 'zarvin --help' for more information." zarvin --rsyncable "$CLI_DATA/text"
if command -v gzip >/dev/null; then
  zarvin --format=gzip --rsyncable -c "$CLI_DATA/big" | gzip -dc | cmp -s - "$CLI_DATA/big" || fail "--rsyncable gzip output"
fi

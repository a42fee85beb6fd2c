# A name ending in "/.zrv" has no suffix: ".zrv" is the whole of its last part.
mkdir d
cp "$CLI_DATA/text" d/.zrv
zarvin d/.zrv
zarvin -dc d/.zrv.zrv | cmp - "$CLI_DATA/text"
expect 1 "zarvin: d/.zrv: unknown suffix, unchanged (expected .zrv, .gz, .tgz, .zst or .tzst; use -c or -o to name the output)" zarvin -d d/.zrv

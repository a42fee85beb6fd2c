# zstd files, one frame or several, with a checksum or without, are restored and tested
# whatever their name.
command -v zstd >/dev/null || skip "needs zstd (scripts/deps test)"
use text m1
zstd -q -c text > z.zst
(zstd -q -c m1; zstd -q --no-check -c text) > multi.zst
cat m1 text > multi.expected
expect 0 "" zarvin -t z.zst
expect 0 "" zarvin -dc multi.zst
same out.txt multi.expected
cp z.zst as-z.zrv
expect 0 "" zarvin -d as-z.zrv
same as-z text
expect 0 "" zarvin -d z.zst -o restored
same restored text

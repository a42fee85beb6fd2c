# --format=zstd writes FILE.zst that zstd reads, with the input's size in its header.
command -v zstd >/dev/null || skip "needs zstd (scripts/deps test)"
use text
expect 0 "" zarvin --format=zstd -9 -T2 -k text
zstd -q -dc text.zst > back
same back text
zstd -lv text.zst 2>/dev/null | grep -q 'Decompressed Size: .*(307200 B)' || fail "no size in the frame header: $(zstd -lv text.zst 2>&1)"

# -l lists a gzip or a zstd file by decoding it: its members or frames and sizes, "-"
# for the segment columns; --json names the format.
command -v gzip >/dev/null && command -v zstd >/dev/null || skip "needs gzip and zstd (scripts/deps test)"
use text
(gzip -c text; gzip -c text) > two.gz
zstd -q -c text > one.zst
zarvin -l two.gz one.zst
zarvin -l --json two.gz | grep -c '"format": "gzip", "members": 2, .*"original_size": 614400'

# A cut or damaged zstd file is refused with its reason, and nothing is written.
command -v zstd >/dev/null || skip "needs zstd (scripts/deps test)"
use text
zstd -q -c text > good.zst
# flip FILE OFFSET: changes the byte at OFFSET (its low bit).
flip() { patch "$1" "$2" "$(printf %02x $(($(od -An -tu1 -j "$2" -N 1 "$1") ^ 1)))"; }
size=$(stat -c %s good.zst)
head -c $((size - 3)) good.zst > cut.zst
cp good.zst sum.zst && flip sum.zst $((size - 1))
(cat good.zst; printf '12345678') > tail.zst
while IFS='|' read -r file why; do
  for mode in -d -t -l; do
    expect 1 "zarvin: $file: $why" zarvin "$mode" "$file"
  done
  absent "${file%.zst}"
done <<'TABLE'
cut.zst|truncated zstd frame 1
sum.zst|checksum mismatch in zstd frame 1
tail.zst|unexpected bytes after zstd frame 1
TABLE
no_temporaries

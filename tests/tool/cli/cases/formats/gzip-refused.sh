# A cut or damaged gzip file is refused with its reason, and nothing is written.
command -v gzip >/dev/null || skip "needs gzip (scripts/deps test)"
use text
gzip -c text > good.gz
# flip FILE OFFSET: changes the byte at OFFSET (its low bit).
flip() { patch "$1" "$2" "$(printf %02x $(($(od -An -tu1 -j "$2" -N 1 "$1") ^ 1)))"; }
size=$(stat -c %s good.gz)
head -c 1000 good.gz > cut.gz
cp good.gz crc.gz && flip crc.gz $((size - 8))
cp good.gz length.gz && flip length.gz $((size - 2))
(cat good.gz; printf 'junk') > tail.gz
cp good.gz method.gz && patch method.gz 2 09
while IFS='|' read -r file why; do
  for mode in -d -t -l; do
    expect 1 "zarvin: $file: $why" zarvin "$mode" "$file"
  done
  absent "${file%.gz}"
done <<'TABLE'
cut.gz|truncated gzip member 1
crc.gz|checksum mismatch in gzip member 1
length.gz|length mismatch in gzip member 1
tail.gz|unexpected bytes after gzip member 1
method.gz|unsupported gzip compression method 9
TABLE
no_temporaries

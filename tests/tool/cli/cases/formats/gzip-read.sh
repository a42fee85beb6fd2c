# gzip files made by gzip and pigz, one member or several, are restored and tested,
# told by their magic whatever their name; .tgz restores to .tar.
command -v gzip >/dev/null && command -v pigz >/dev/null || skip "needs gzip and pigz (scripts/deps test)"
"$WRITE_DATA" mixed 3000000 data
"$WRITE_DATA" mixed 1000 small
gzip -c data > g.gz
pigz -c -p 3 data > p.gz
(gzip -c small; pigz -c small; gzip -1 -c data) > multi.gz
cat small small data > multi.expected
for f in g.gz:data p.gz:data multi.gz:multi.expected; do
  file=${f%%:*} want=${f#*:}
  expect 0 "" zarvin -t "$file"
  expect 0 "" zarvin -dc "$file"
  same out.txt "$want"
  cp "$file" "as-$file.zrv"
  expect 0 "" zarvin -d "as-$file.zrv"
  same "as-$file" "$want"
done
expect 0 "" zarvin -d g.gz
same g data
tar -cf t.tar small && gzip -c t.tar > t.tgz && mv t.tar t.expected
expect 0 "" zarvin -d t.tgz
same t.tar t.expected

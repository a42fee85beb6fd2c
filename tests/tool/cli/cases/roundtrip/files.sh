# A file restores to its bytes at the sizes where cuts fall (empty, one byte, a segment's
# length and one either side); the source is kept, and -t passes the stream.
for size in 0 1 $((SEG - 1)) "$SEG" $((SEG + 1)); do
  use "m$size"
  expect 0 "" zarvin "m$size"
  [ -f "m$size" ] || fail "m$size removed without --rm"
  rm "m$size"
  expect 0 "" zarvin -d "m$size.zrv"
  same "m$size" "$CLI_DATA/m$size"
  expect 0 "" zarvin -t "m$size.zrv"
done

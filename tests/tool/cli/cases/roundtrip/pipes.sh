# Through standard input and output, and through `-`, at the sizes where cuts fall: the
# same bytes as through files.
for size in 0 1 $((SEG - 1)) "$SEG" $((SEG + 1)); do
  use "m$size"
  zarvin -c "m$size" > "m$size.zrv"
  expect 0 "" "zarvin < m$size > p$size.zrv && zarvin -d < p$size.zrv > p$size"
  same "p$size" "m$size"
  same "p$size.zrv" "m$size.zrv"
  expect 0 "" "cat m$size | zarvin - | zarvin -dc - > q$size"
  same "q$size" "m$size"
done

# --rm does nothing when the output is standard output, and says so.
"$WRITE_DATA" text 10K attr
for cmd in "zarvin --rm -c attr" "zarvin --rm -o - attr"; do
  expect 0 "zarvin: --rm is ignored when writing to standard output: every file is kept" "$cmd > /dev/null"
  [ -f attr ] || fail "[$cmd] removed the source"
done

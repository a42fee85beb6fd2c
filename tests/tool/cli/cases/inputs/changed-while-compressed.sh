# A mapped input written to while the tool compresses it is refused: its bytes were read
# more than once (checksum, coding), so the stream might not restore. On one thread the
# second chunk is coded only once the first frame is in the pipe: the file changes while
# the tool waits to write it. Named, and as standard input.
compress_while_changed() {
  zarvin -T1 -c "$@" 2>err.txt | {
    head -c 1 > /dev/null
    printf 'changed' | dd of=big bs=1 seek=$((40 << 20)) conv=notrunc status=none
    cat > /dev/null
  }
}
for input in big stdin; do
  use big
  status=0
  if [ "$input" = stdin ]; then compress_while_changed < big || status=$?; else compress_while_changed big || status=$?; fi
  [ "$status" = 1 ] || fail "$input: exit $status, expected 1"
  [ "$(cat err.txt)" = "zarvin: $input: changed while it was read" ] || fail "$input: said: $(cat err.txt)"
done

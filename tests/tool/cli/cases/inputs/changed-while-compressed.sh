# A mapped input written to while the tool compresses it is refused: its bytes were read
# more than once (checksum, coding), so the stream might not restore. On one thread the
# second chunk is coded only once the first frame is in the pipe: the file changes while
# the tool waits to write it.
use big
status=0
zarvin -T1 -c big 2>err.txt | {
  head -c 1 > /dev/null
  printf 'changed' | dd of=big bs=1 seek=$((40 * 1024 * 1024)) conv=notrunc status=none
  cat > /dev/null
} || status=$?
[ "$status" = 1 ] || fail "exit $status, expected 1"
[ "$(cat err.txt)" = "zarvin: big: changed while it was read" ] || fail "said: $(cat err.txt)"


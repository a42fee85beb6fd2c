# An input that another process cuts short while the tool reads it (a mapped file, whose
# pages cut off fault) ends the run with a reason and status 1, when restoring and when
# compressing. On one thread the second chunk (or frame) is taken only once the first is
# written: the file is cut while the tool still waits to write its first frame into the pipe.
use big big.zrv
for args in "-dc big.zrv" "-c big"; do
  input=${args##* }
  status=0
  zarvin -T1 $args 2>err.txt | { head -c 1 > /dev/null; truncate -s 0 "$input"; cat > /dev/null; } || status=$?
  [ "$status" = 1 ] || fail "zarvin $args: exit $status, expected 1"
  [ "$(cat err.txt)" = "zarvin: an input was shortened while it was read" ] || fail "zarvin $args said: $(cat err.txt)"
done


# An input that another process cuts short while the tool reads it (a mapped file, whose
# pages cut off fault) ends the run with a reason and status 1. On one thread the second
# frame is taken only once the first is written: the file is cut while the tool still
# waits to write its first chunk into the pipe.
use big.zrv
status=0
zarvin -T1 -dc big.zrv 2>err.txt | { head -c 1 > /dev/null; truncate -s 0 big.zrv; cat > /dev/null; } || status=$?
[ "$status" = 1 ] || fail "exit $status, expected 1"
[ "$(cat err.txt)" = "zarvin: an input was shortened while it was read" ] || fail "said: $(cat err.txt)"

# An output that appears while the tool works is not replaced without -f: the tool
# refuses when it would put its file in place, and leaves the newcomer as it is. The
# input's writer is open before the tool starts, so the tool waits however late it runs.
mkfifo fifo
exec 3<>fifo
printf start >&3
zarvin -o late.zrv < fifo 3>&- 2>err.txt &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wait_writing "$pid" || true
echo newcomer > late.zrv
printf ' end' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
[ "$status" = 1 ] || fail "exit $status, expected 1"
grep -q "late.zrv already exists (use -f to overwrite)$" err.txt || fail "stderr: $(cat err.txt)"
[ "$(cat late.zrv)" = newcomer ] || fail "the output that appeared was replaced"
no_temporaries

# A SIGHUP that the caller ignores (as nohup makes it) stays ignored: the tool finishes
# and writes its whole output. The FIFO's writer is open (descriptor 3) before the tool
# starts, so the tool waits for its input however late it runs.
mkfifo fifo
exec 3<>fifo
printf start >&3
(trap '' HUP && exec zarvin -f -o hup.zrv fifo 3>&-) 2>err.txt &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wait_writing "$pid" || true
kill -s HUP "$pid"
printf ' end' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "exit $status, expected 0: $(cat err.txt)"
[ "$(zarvin -dc hup.zrv)" = "start end" ] || fail "hup.zrv does not hold the input"

# --rm removes only a regular file: a FIFO, which it could not read again, stays. The
# writer is open before the tool opens the FIFO, and closed once it has, so the tool reads
# the three bytes whatever the timing.
mkfifo once
exec 3<>once
printf abc >&3
zarvin -f --rm once 3>&- 2>err.txt &
pid=$!
for _ in $(seq 600); do
  [ "$(readlink "/proc/$pid/fd/"* 2>/dev/null | grep -c "/once$")" = 0 ] || break
  sleep 0.05
done
exec 3>&-
status=0
wait "$pid" || status=$?
[ "$status" = 1 ] || fail "exit $status, expected 1"
[ "$(cat err.txt)" = "zarvin: once: is not a regular file; once kept" ] || fail "stderr: $(cat err.txt)"
[ -p once ] || fail "--rm removed a FIFO"
[ "$(zarvin -dc once.zrv)" = abc ] || fail "once.zrv does not hold what the FIFO gave"

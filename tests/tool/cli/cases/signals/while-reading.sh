# A signal while the tool waits for more input ends it with 128 + the signal's number and
# removes the partial output. The FIFO's writer end is open (descriptor 3 here) before the
# tool starts, so the tool cannot see an end of input however late it runs. Job control
# keeps the background tool from starting with SIGINT and SIGQUIT ignored, as a script's
# jobs otherwise do.
set -m
exec 2>jobs.txt  # job control reports each job on standard error; failed checks are recorded
ulimit -c 0  # SIGQUIT dumps no core here
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
for sig in INT TERM HUP QUIT; do
  rm -f fifo fifo.zrv
  mkfifo fifo
  exec 3<>fifo
  head -c $((3 * SEG)) "$CLI_DATA/big" >&3 &
  writer=$!
  zarvin -f fifo 3>&- 2>sig.err &
  pid=$!
  pids=("$writer" "$pid")
  wait_writing "$pid" || true
  kill -s "$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  kill "$writer" 2>/dev/null || true
  wait "$writer" 2>/dev/null || true
  exec 3>&-
  want=$((128 + $(kill -l "$sig")))
  [ "$status" = "$want" ] || fail "SIG$sig: exit $status, expected $want"
  absent fifo.zrv
  no_temporaries
done

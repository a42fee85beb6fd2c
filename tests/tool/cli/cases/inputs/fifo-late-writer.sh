# A FIFO whose writer comes only after the tool opened it is read once the writer is
# there, not taken for an empty input.
mkfifo in
zarvin -f -c in > in.zrv 2>err.txt &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  [ "$(readlink "/proc/$pid/fd/"* 2>/dev/null | grep -c "/in$")" = 0 ] || break
  sleep 0.05
done
timeout 10 cat "$CLI_DATA/text" > in || true  # no reader left when the tool ended early
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "exit $status: $(cat err.txt)"
zarvin -dc in.zrv | cmp - "$CLI_DATA/text" || fail "the FIFO's bytes were not read"

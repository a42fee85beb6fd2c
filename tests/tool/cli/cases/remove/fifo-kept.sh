# --rm removes only a regular file: a FIFO, which it could not read again, stays. The
# writer is open before the tool opens the FIFO, and closed once the tool itself has it
# open (the program running is zarvin, not the shell that forked it still holding the
# writer's descriptor), so the tool reads the three bytes whatever the timing.
mkfifo once
exec 3<>once
printf abc >&3
zarvin -f --rm once 3>&- 2>err.txt &
pid=$!
for _ in $(seq 600); do
  case $(readlink "/proc/$pid/exe" 2>/dev/null) in
    */zarvin) [ "$(readlink "/proc/$pid/fd/"* 2>/dev/null | grep -c "/once$")" = 0 ] || break ;;
  esac
  sleep 0.05
done
exec 3>&-
status=0
wait "$pid" || status=$?
[ "$status" = 1 ] || fail "exit $status, expected 1"
[ "$(cat err.txt)" = "zarvin: once: is not a regular file; once kept" ] || fail "stderr: $(cat err.txt)"
[ -p once ] || fail "--rm removed a FIFO"
[ "$(zarvin -dc once.zrv)" = abc ] || fail "once.zrv does not hold what the FIFO gave"

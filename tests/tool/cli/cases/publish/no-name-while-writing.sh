# While an output is written there is no name in its folder that another process could
# replace with a link or a file of its own: the output has none until it is complete.
# The FIFO's writer end is open before the tool starts (descriptor 3).
mkfifo fifo
exec 3<>fifo
head -c 100000 "$CLI_DATA/rand" > payload
zarvin -f fifo 3>&- &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
cat payload >&3
wait_writing "$pid" || true
[ "$(ls -A | tr '\n' ' ')" = "fifo payload " ] || fail "a name appeared while writing: $(ls -A | tr '\n' ' ')"
exec 3>&-
wait "$pid" || fail "zarvin -f fifo failed"
zarvin -dc fifo.zrv | cmp -s - payload || fail "fifo.zrv does not restore what was written"

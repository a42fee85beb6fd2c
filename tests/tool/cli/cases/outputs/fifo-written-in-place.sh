# With -f, an existing FIFO is written into (its reader gets the bytes), not replaced.
mkfifo out
timeout 60 cat out > got &
reader=$!
trap 'kill "$reader" 2>/dev/null || true' EXIT
zarvin -d -f -o out "$CLI_DATA/text.zrv"
wait "$reader" || fail "the FIFO's reader did not end well"
[ -p out ] || fail "-f replaced a FIFO"
same got "$CLI_DATA/text"

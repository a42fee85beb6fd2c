# --rm keeps a source that grew while it was compressed: the output lacks what came
# later. A mapped source (1 MiB and more) is seen to change before the output is decoded
# against it.
"$WRITE_DATA" random 16M grow
(while :; do printf more >> grow; sleep 0.01; done) &
writer=$!
trap 'kill "$writer" 2>/dev/null || true' EXIT
expect 1 "zarvin: grow: changed while it was read" zarvin --rm grow
kill "$writer"
wait "$writer" 2>/dev/null || true
# (the writer would have made a new, short file had the source gone)
[ "$(stat -c %s grow)" -gt $((16 << 20)) ] || fail "--rm removed a source that grew"

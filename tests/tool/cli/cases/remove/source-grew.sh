# --rm keeps a source that grew while it was compressed: the output lacks what came
# later, and decoding it against the source shows that.
"$WRITE_DATA" random 16M grow
(while :; do printf more >> grow; sleep 0.01; done) &
writer=$!
trap 'kill "$writer" 2>/dev/null || true' EXIT
expect 1 "zarvin: grow: grow.zrv does not restore the source; grow kept" zarvin --rm grow
kill "$writer"
wait "$writer" 2>/dev/null || true
# (the writer would have made a new, short file had the source gone)
[ "$(stat -c %s grow)" -gt $((16 << 20)) ] || fail "--rm removed a source that grew"

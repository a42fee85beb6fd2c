# --progress on a pipe: drawn within half a second of the start and redrawn while a long
# frame is compressed.
"$WRITE_DATA" mixed 48M slow
trap 'kill "$pid" 2>/dev/null || true' EXIT
zarvin --progress -T1 -12 -c slow 2>progress.err >/dev/null &
pid=$!
sleep 0.6
lines=$(tr '\r' '\n' < progress.err | grep -c '^slow: .* of 48.0 MiB .*MiB/s' || true)
[ "$lines" -ge 2 ] || fail "--progress drew $lines lines in 0.6 s: $(tr '\r' '\n' < progress.err | head -n 3)"

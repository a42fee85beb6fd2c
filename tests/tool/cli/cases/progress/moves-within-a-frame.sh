# The share done moves segment by segment: at a slow level on one thread, the line shows
# part of the first frame done before that frame is written (a frame is 32 MiB here, its
# segments 8 MiB each).
trap 'kill "$pid" 2>/dev/null || true' EXIT
: >progress.err  # there before the loop reads it, whenever the background job starts
zarvin --progress -T1 -19 -c "$CLI_DATA/big" 2>progress.err >/dev/null &
pid=$!
first=
for _ in $(seq 1200); do  # up to a minute for the first segment
  first=$(tr '\r' '\n' < progress.err | sed -n 's/^.*big: \([0-9.]*\) of 68.0 MiB.*/\1/p' | awk '$1 > 0' | head -n 1)
  [ -n "$first" ] && break
  sleep 0.05
done
[ -n "$first" ] || fail "no progress after a minute: $(tr '\r' '\n' < progress.err | tail -n 2)"
[ -z "$first" ] || awk -v d="$first" 'BEGIN { exit !(d < 32.0) }' ||
  fail "the first share shown, $first MiB, came only with the first frame"

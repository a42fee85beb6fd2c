# -l keeps counts, not records: its peak memory is the same for 1000 frames and for 100000
# (ASan's quarantine off, so that freed blocks are given back as without it).
[ -x /usr/bin/time ] || skip "needs /usr/bin/time"
for _ in $(seq 1000); do cat "$CLI_DATA/hello.zrv"; done > k1.zrv
for _ in $(seq 100); do cat k1.zrv; done > k100.zrv
peak() { ASAN_OPTIONS="quarantine_size_mb=0:${ASAN_OPTIONS:-}" /usr/bin/time -f %M zarvin "$@" 2>&1 >/dev/null | tail -n 1; }
for mode in -l -lv "-l --json" "-l --html"; do
  # shellcheck disable=SC2086 # the mode is words
  small=$(peak $mode k1.zrv) large=$(peak $mode k100.zrv)
  [ "$large" -le $((small + 4096)) ] || fail "zarvin $mode: $small KB for 1000 frames, $large KB for 100000"
done

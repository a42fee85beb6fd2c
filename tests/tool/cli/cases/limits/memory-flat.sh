# Peak memory does not grow with the stream's length: compressing 8 copies of a stream's
# contents (fed from a pipe, on 8 threads) takes no more than 2 copies do, give or take
# a fifth (a tenth seen). With the default allocator's settings, freed worker buffers stay
# in per-thread arenas: a third more here. (Release builds: the sanitizers bring an allocator of their own.)
command -v /usr/bin/time > /dev/null || skip "no /usr/bin/time"
(ulimit -v 1000000 && zarvin -V) > /dev/null 2>&1 || skip "a sanitizer build"
peak() {
  local copies=$1 i
  for ((i = 0; i < copies; i++)); do cat "$CLI_DATA/big.zrv"; done | zarvin -T8 -dc |
    /usr/bin/time -f %M -o "peak$copies" zarvin -1 -T8 -c > /dev/null
  cat "peak$copies"
}
short=$(peak 2)
long=$(peak 8)
((long * 10 <= short * 12)) || fail "peak $long KiB for 8 copies against $short KiB for 2"

# -T takes 0 to 1024; without it, the threads are the processors the process may run on
# (its CPU affinity), as -b reports them.
zarvin -T1024 -c "$CLI_DATA/text" | zarvin -T1024 -d | cmp - "$CLI_DATA/text"
expect 1 "zarvin: invalid thread count '1025' (0 to 1024, 0: every core)
Usage: zarvin [OPTIONS] [FILE...]
Try 'zarvin --help' for more information." zarvin -T1025
command -v taskset > /dev/null || skip "no taskset"
taskset -c 0 true 2>/dev/null || skip "processor 0 is not ours"
taskset -c 0 zarvin -b --json "$CLI_DATA/text" > bench.json
grep -q '"method": "zarvin", "level": [0-9]*, "max_threads": 1,' bench.json ||
  fail "one processor allowed: $(grep zarvin bench.json)"

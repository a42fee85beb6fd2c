# Under a memory limit: a refusal with a reason, never an abort, and -b goes on with the
# next file. (The sanitizers reserve more address space than such a limit leaves.)
(ulimit -v 1000000 && zarvin -V) > /dev/null 2>&1 || skip "the tool cannot start under a memory limit"
truncate -s 2G huge
expect 1 "zarvin: huge: out of memory" "ulimit -v 1000000; zarvin -b -T2 huge '$CLI_DATA/text'"
grep -q "^$CLI_DATA/text: " out.txt || fail "-b stopped after a file that did not fit: $(cat out.txt)"
"$WRITE_DATA" random 40M big
zarvin -T2 -c big > big.zrv
expect 1 "zarvin: big.zrv: out of memory" "ulimit -v 60000; zarvin -T1 -dc big.zrv > /dev/null"

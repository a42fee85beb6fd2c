# SIGINT while a large input is being compressed (one thread: seconds of work): the
# partial output is removed and the source kept.
set -m
exec 2>jobs.txt  # job control reports each job on standard error; failed checks are recorded
use big
zarvin -T1 -o sig.zrv big 2>sig.err &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wait_writing "$pid" || true
kill -s INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 130 ] || fail "SIGINT mid-way: exit $status, expected 130"
absent sig.zrv
no_temporaries
same big "$CLI_DATA/big"

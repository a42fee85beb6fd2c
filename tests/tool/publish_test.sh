#!/usr/bin/env bash
# Command-line cases of how outputs are published: many files in one call (outputs
# published in batches, one directory sync each, sources removed only after), no visible
# name while an output is written, and one message per failing file with -o.
# Usage: publish_test.sh ZARVIN
set -u
ZARVIN=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir bin && ln -s "$ZARVIN" bin/zarvin
PATH="$work/bin:$PATH"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect STATUS STDERR SHELL-LINE: the exit status and the exact standard error.
expect() {
  local got_status got_err
  bash -c "$3" >out.txt 2>err.txt </dev/null
  got_status=$?
  got_err=$(cat err.txt)
  [ "$got_status" = "$1" ] || fail "[$3] exit $got_status, expected $1; stderr: $got_err"
  [ "$got_err" = "$2" ] || fail "[$3] stderr:
$got_err
expected:
$2"
}
no_temporaries() {
  local left
  left=$(find . -name '.*.??????' | head -n 3)
  [ -z "$left" ] || fail "temporary files left: $left"
}

# ---- Many files in one call, in two directories, more than one batch each, with one
# refused name among them: every other file is published and its source removed.
mkdir -p d1 d2 orig
for i in $(seq 1 150); do
  printf 'file %d of many, %0*d\n' "$i" $((i * 7)) 0 > "d1/f$i"
  head -c $((i * 13)) /dev/urandom > "d2/f$i"
done
cp -r d1 d2 orig/
mkdir d1/sub
expect 1 "zarvin: d1/sub: is a directory, skipped" "zarvin --rm d1/f* d1/sub d2/f*"
[ "$(find d1 d2 -name 'f*' ! -name '*.zrv' | wc -l)" = 0 ] || fail "--rm kept sources of published outputs"
[ "$(find d1 d2 -name 'f*.zrv' | wc -l)" = 300 ] || fail "not every output was published"
expect 0 "" "zarvin -d --rm d1/f*.zrv d2/f*.zrv"

for d in d1 d2; do
  for i in 1 75 150; do cmp -s "orig/$d/f$i" "$d/f$i" || fail "$d/f$i not restored"; done
  [ "$(find "$d" -name '*.zrv' | wc -l)" = 0 ] || fail "-d --rm kept a .zrv in $d"
  [ "$(find "$d" -type f | wc -l)" = 150 ] || fail "$d: $(find "$d" -type f | wc -l) files restored"
done
no_temporaries

# ---- While an output is written there is no name in its directory that another
# process could replace: the file has none until it is complete.
mkdir w && cd w || exit 1
mkfifo fifo
( head -c 100000 /dev/urandom > ../payload; cat ../payload; sleep 1 ) > fifo &
writer=$!
zarvin -f fifo &
pid=$!
for _ in $(seq 100); do
  ls -l "/proc/$pid/fd" 2>/dev/null | grep -q ' (deleted)$' && break
  sleep 0.02
done
[ "$(ls -A)" = fifo ] || fail "a name appeared while writing: $(ls -A | tr '\n' ' ')"
wait "$pid" || fail "zarvin -f fifo failed"
wait "$writer"
zarvin -dc fifo.zrv | cmp -s - ../payload || fail "fifo.zrv does not restore what was written"
cd .. || exit 1

# ---- -o: one line per failing file, naming it: a refused input once, and a failure of
# the output under the output's name, however many inputs.
printf 'one\n' > a
printf 'two\n' > b
zarvin -c a > a.zrv
printf 'not a stream' > bad.zrv
expect 1 "zarvin: bad.zrv: not a .zrv stream" "zarvin -d -o ab a.zrv bad.zrv a.zrv"
expect 1 "zarvin: missing: No such file or directory" "zarvin -o ab.zrv a missing b"
head -c 200000 /dev/urandom > r1
head -c 200000 /dev/urandom > r2
expect 1 "zarvin: r.zrv: write error: File too large" "ulimit -f 64; zarvin -o r.zrv r1 r2"
[ ! -e ab ] && [ ! -e ab.zrv ] && [ ! -e r.zrv ] || fail "-o wrote an output after a failure"
no_temporaries

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all passed"

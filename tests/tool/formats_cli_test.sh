#!/usr/bin/env bash
# Command-line cases of the formats zarvin reads and writes besides its own (gzip files
# made by gzip and pigz, zstd files made by zstd; its own gzip and zstd output read by
# those programs) and of the flags gzip and zstd users pass.
# Usage: formats_cli_test.sh ZARVIN WRITE_DATA
set -u
ZARVIN=$(realpath "$1")
WRITE_DATA=$(realpath "$2")
for tool in gzip pigz zstd; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/deps test)"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir bin && ln -s "$ZARVIN" bin/zarvin && ln -s "$ZARVIN" bin/unzarvin && ln -s "$ZARVIN" bin/zarvincat
PATH="$work/bin:$PATH"
unset ZARVIN_CLEVEL ZARVIN_NBTHREADS

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect STATUS STDERR COMMAND...: exit status and standard error, exactly.
expect() {
  local want_status=$1 want_err=$2
  shift 2
  if [ $# -eq 1 ]; then bash -c "$1" >out.txt 2>err.txt </dev/null; else "$@" >out.txt 2>err.txt </dev/null; fi
  local got_status=$? got_err
  got_err=$(cat err.txt)
  [ "$got_status" = "$want_status" ] || fail "[$*] exit $got_status, expected $want_status; stderr: $got_err"
  [ "$got_err" = "$want_err" ] || fail "[$*] stderr:
$got_err
expected:
$want_err"
}
same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }
absent() { for f in "$@"; do [ ! -e "$f" ] || fail "$f exists"; done; }

"$WRITE_DATA" mixed 3000000 data
"$WRITE_DATA" mixed 1000 small

# ---- Reading gzip and zstd, whatever the name says.
gzip -c data > g.gz
pigz -c -p 3 data > p.gz
(gzip -c small; pigz -c small; gzip -1 -c data) > multi.gz
cat small small data > multi.expected
zstd -q -c data > z.zst
(zstd -q -c small; zstd -q --no-check -c data) > multi.zst
cat small data > multizst.expected
for f in g.gz:data p.gz:data multi.gz:multi.expected z.zst:data multi.zst:multizst.expected; do
  file=${f%%:*} want=${f#*:}
  expect 0 "" zarvin -t "$file"
  expect 0 "" zarvin -dc "$file"
  same out.txt "$want"
  cp "$file" "as-$file.zrv"
  expect 0 "" zarvin -d "as-$file.zrv"
  same "as-$file" "$want"
done
expect 0 "" zarvin -d -k g.gz -o restored
same restored data
tar -cf t.tar small && gzip -c t.tar > t.tgz && rm t.tar
expect 0 "" zarvin -d t.tgz
[ -f t.tar ] || fail ".tgz did not restore to .tar"

# Cut and damaged files: refused with the reason, nothing left behind.
head -c 100000 g.gz > cut.gz
head -c 100000 z.zst > cut.zst
cp g.gz crc.gz && printf '\xff' | dd of=crc.gz bs=1 seek=$(($(stat -c %s g.gz) - 8)) conv=notrunc 2>/dev/null
cp g.gz len.gz && printf '\xff' | dd of=len.gz bs=1 seek=$(($(stat -c %s g.gz) - 2)) conv=notrunc 2>/dev/null
cp z.zst sum.zst && printf '\xff' | dd of=sum.zst bs=1 seek=$(($(stat -c %s z.zst) - 1)) conv=notrunc 2>/dev/null
expect 1 "zarvin: cut.gz: truncated gzip member 1" zarvin -d cut.gz
absent cut
expect 1 "zarvin: cut.zst: truncated zstd frame 1" zarvin -t cut.zst
expect 1 "zarvin: crc.gz: checksum mismatch in gzip member 1" zarvin -d crc.gz
absent crc
expect 1 "zarvin: len.gz: length mismatch in gzip member 1" zarvin -t len.gz
expect 1 "zarvin: sum.zst: checksum mismatch in zstd frame 1" zarvin -d sum.zst
absent sum
(cat g.gz; printf 'junk') > tail.gz
expect 1 "zarvin: tail.gz: unexpected bytes after gzip member 1" zarvin -t tail.gz

# -l lists them by decoding.
expect 0 "" zarvin -l multi.gz z.zst
grep -qE '^ +3 +- +- +- +- +- +[0-9]+ +3002000 .*multi\.gz \(gzip\)$' out.txt || fail "-l of gzip: $(cat out.txt)"
grep -qE '^ +1 .* 3000000 .*z\.zst \(zstd\)$' out.txt || fail "-l of zstd: $(cat out.txt)"
expect 0 "" zarvin -l --json g.gz
grep -q '"format": "gzip", "members": 1, .*"original_size": 3000000' out.txt || fail "-l --json of gzip: $(cat out.txt)"

# ---- Writing them, read back by their own programs.
expect 0 "" zarvin --format=gzip -k data
[ -f data.gz ] || fail "--format=gzip did not write data.gz"
gzip -dc data.gz > back && same back data
gzip -t data.gz || fail "gzip -t refuses zarvin's gzip output"
expect 0 "" zarvin --format=zstd -9 -T2 data
zstd -q -dc data.zst > back && same back data
cat small data > both.expected
expect 0 "" zarvin --format=gzip --rm -o both.gz small data
gzip -dc both.gz > back && same back both.expected
[ ! -e small ] && [ ! -e data ] || fail "--rm kept a source of a checked gzip output"
zarvin -d -c both.gz | head -c 1000 > small
zarvin -d -c both.gz | tail -c 3000000 > data
expect 1 "zarvin: data.gz: already has the .gz suffix, unchanged (use -f to compress it again)" zarvin --format=gzip data.gz

# -N and -n: gzip's name and time.
cp small named && touch -d '2021-03-04 05:06:07 UTC' named
expect 0 "" zarvin --format=gzip -c named
mv out.txt stored.gz
gzip -lN stored.gz | grep -q ' named$' || fail "the gzip output stores no name"
expect 0 "" zarvin --format=gzip -n -c named
[ "$(od -An -tx1 -j3 -N5 out.txt | tr -d ' ')" = 0000000000 ] || fail "-n stored a name or a time"
mkdir restore && cp stored.gz restore/other.gz
expect 0 "" zarvin -d -N restore/other.gz
same restore/named small
[ "$(stat -c %Y restore/named)" = "$(date -d '2021-03-04 05:06:07 UTC' +%s)" ] || fail "-N did not restore the time"
expect 0 "" zarvin -d restore/other.gz
same restore/other small
# A stored name never leads out of the directory.
printf '\037\213\010\010\0\0\0\0\0\003../../escape\0' > restore/evil.gz
gzip -n -c small | tail -c +11 >> restore/evil.gz
expect 0 "" zarvin -d -N restore/evil.gz
same restore/escape small
absent ../escape escape

# -S, -r, the program's other names.
expect 0 "" zarvin -S .zz -k small
expect 0 "" zarvin -d -S .zz -c small.zz
same out.txt small
mkdir -p tree/sub && cp small tree/a && cp small tree/sub/b && ln -s a tree/link
expect 0 "" zarvin -r tree
[ -f tree/a.zrv ] && [ -f tree/sub/b.zrv ] && [ ! -e tree/link.zrv ] || fail "-r: $(find tree | sort | tr '\n' ' ')"
rm tree/a tree/sub/b
expect 0 "" unzarvin -r tree
same tree/sub/b small
expect 0 "" zarvincat tree/a.zrv
same out.txt small

# Environment defaults: used, beaten by flags, refused when malformed.
expect 0 "" zarvin -c small
mv out.txt default.zrv
expect 0 "" "ZARVIN_CLEVEL=1 zarvin -c small > env1.zrv"
expect 0 "" "zarvin -1 -c small > flag1.zrv"
same env1.zrv flag1.zrv
expect 0 "" "ZARVIN_CLEVEL=1 zarvin -c -T2 small | cmp -s - flag1.zrv"
expect 1 "zarvin: ZARVIN_NBTHREADS: invalid thread count 'many' (0 to 1024, 0: every core)
Usage: zarvin [OPTIONS] [FILE...]
Try 'zarvin --help' for more information." "ZARVIN_NBTHREADS=many zarvin -c small"

# ---- Progress: on a pipe with --progress, drawn within half a second of the start and
# redrawn while one frame is being compressed.
"$WRITE_DATA" mixed 48M slow
zarvin --progress -T1 -12 -c slow 2>progress.err >/dev/null &
pid=$!
sleep 0.6
kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
first=$(tr '\r' '\n' < progress.err | grep -c '^slow: .* of 48.0 MiB .*MiB/s')
[ "$first" -ge 2 ] || fail "--progress drew $first lines in 0.6 s: $(tr '\r' '\n' < progress.err | head -n 3)"
rm -f slow

# ---- -l keeps counts, not records: its peak memory is the same for 1000 frames and for
# 100000 (ASan's quarantine off, so that freed blocks are given back as without it).
if [ -x /usr/bin/time ]; then
  printf 'hello' | zarvin -c > one.zrv
  for _ in $(seq 1000); do cat one.zrv; done > k1.zrv
  for _ in $(seq 100); do cat k1.zrv; done > k100.zrv
  peak() { ASAN_OPTIONS="quarantine_size_mb=0:${ASAN_OPTIONS:-}" /usr/bin/time -f %M zarvin "$@" 2>&1 >/dev/null | tail -n 1; }
  for mode in -l -lv "-l --json"; do
    small=$(peak $mode k1.zrv) large=$(peak $mode k100.zrv)
    [ "$large" -le $((small + 4096)) ] || fail "zarvin $mode: $small KB for 1000 frames, $large KB for 100000"
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all passed"

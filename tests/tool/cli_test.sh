#!/usr/bin/env bash
# Command-line tests of the zarvin tool: a table of command lines with their exit status
# and their exact standard error (and output where it is fixed), round trips through
# files and pipes, and the file-safety rules (no partial output, nothing overwritten).
# Usage: cli_test.sh ZARVIN WRITE_DATA SEGMENT_SIZE CHUNK_SIZE
set -u
ZARVIN=$(realpath "$1")
WRITE_DATA=$(realpath "$2")
SEG=$3     # bytes per package segment
CHUNK=$4   # bytes per frame
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The tool runs from PATH so that messages and command lines read as a user types them.
mkdir bin && ln -s "$ZARVIN" bin/zarvin
PATH="$work/bin:$PATH"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect STATUS STDERR COMMAND...: runs COMMAND (a shell line when it is one word with
# spaces) and compares its exit status and its standard error, exactly.
expect() {
  local want_status=$1 want_err=$2
  shift 2
  local got_status
  if [ $# -eq 1 ]; then
    bash -c "$1" >out.txt 2>err.txt </dev/null
  else
    "$@" >out.txt 2>err.txt </dev/null
  fi
  got_status=$?
  local got_err
  got_err=$(cat err.txt)
  [ "$got_status" = "$want_status" ] || fail "[$*] exit $got_status, expected $want_status; stderr: $got_err"
  [ "$got_err" = "$want_err" ] || fail "[$*] stderr:
$got_err
expected:
$want_err"
}

# expect_out TEXT: the standard output of the last expect, exactly.
expect_out() {
  local got
  got=$(cat out.txt)
  [ "$got" = "$1" ] || fail "stdout:
$got
expected:
$1"
}

same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }
absent() { for f in "$@"; do [ ! -e "$f" ] || fail "$f exists"; done; }
no_temporaries() {
  local left
  left=$(find . -maxdepth 2 -name '.*.??????' | head -n 3)
  [ -z "$left" ] || fail "temporary files left: $left"
}

usage='Usage: zarvin [OPTIONS] [FILE...]'
try="Try 'zarvin --help' for more information."

# ---- Command-line errors and informational options.
expect 1 "zarvin: unknown option '-x'
$usage
$try" zarvin -x
expect 1 "zarvin: unknown option '--frobnicate'
$usage
$try" zarvin --frobnicate
expect 1 "zarvin: invalid level -13 (levels are -1 to -12)
$usage
$try" zarvin -13
expect 1 "zarvin: invalid level -0 (levels are -1 to -12)
$usage
$try" zarvin -0
expect 1 "zarvin: invalid thread count 'x' (0 to 1024, 0: every core)
$usage
$try" zarvin -Tx
expect 1 "zarvin: option '-T' needs a value
$usage
$try" zarvin -T
expect 1 "zarvin: -c and -o exclude each other
$usage
$try" zarvin -c -o x
expect 1 "zarvin: -l, -t and -b exclude each other
$usage
$try" zarvin -l -t
expect 1 "zarvin: --json applies to -l and -b
$usage
$try" zarvin --json
expect 1 "zarvin: -b needs at least one FILE
$usage
$try" zarvin -b
# -d and -z choose a direction: not both, and neither where the action fixes it.
for cmd in "-z -d x" "-zt x" "-z -l x" "-d -b x" "-b -d x"; do
  case "$cmd" in *b*) why="-d does not apply to -b, which compresses" ;; *) why="-z excludes -d, -t and -l" ;; esac
  expect 1 "zarvin: $why
$usage
$try" zarvin $cmd
done
expect 0 "" zarvin -V
[[ "$(cat out.txt)" == "zarvin "[0-9]* ]] || fail "-V printed '$(cat out.txt)'"
expect 0 "" zarvin --help
head -n 1 out.txt | grep -qxF "$usage" || fail "--help does not start with the usage line"
grep -q '^  -z, --compress  *compress (the default)$' out.txt || fail "--help does not list -z"

# ---- Round trips through files and pipes, at the sizes where cuts fall.
for size in 0 1 $((SEG - 1)) "$SEG" $((SEG + 1)); do
  "$WRITE_DATA" mixed "$size" "m$size"
  cp -p "m$size" "orig$size"
  expect 0 "" zarvin "m$size"
  [ -f "m$size" ] || fail "m$size removed without --rm"
  rm "m$size"
  expect 0 "" zarvin -d "m$size.zrv"
  same "m$size" "orig$size"
  expect 0 "" zarvin -t "m$size.zrv"
  expect 0 "" "zarvin < m$size > p$size.zrv && zarvin -d < p$size.zrv > p$size"
  same "p$size" "orig$size"
  same "p$size.zrv" "m$size.zrv"
  expect 0 "" "cat m$size | zarvin - | zarvin -dc - > q$size"
  same "q$size" "orig$size"
done

# Several frames: through a file one way and a pipe the other.
big=m$((CHUNK * 2 + SEG / 2))
"$WRITE_DATA" mixed $((CHUNK * 2 + SEG / 2)) "$big"
cp "$big" big.orig
expect 0 "" zarvin "$big"
expect 0 "" "zarvin -dc < $big.zrv > big.out"
same big.out big.orig
expect 0 "" "cat $big | zarvin -T3 > big.T3.zrv"
same big.T3.zrv "$big.zrv"
# The same bytes for every thread count.
mid=m$((SEG + 1))
for t in 1 2 5; do
  expect 0 "" "zarvin -T$t -c $mid > t$t.zrv"
  same "t$t.zrv" "$mid.zrv"
done

# Text and random data, and every level, restore exactly.
"$WRITE_DATA" text 300K text
"$WRITE_DATA" random 300K rand
for level in 1 6 9 12; do
  for f in text rand; do
    expect 0 "" "zarvin -$level -c $f | zarvin -d > $f.out"
    same "$f.out" "$f"
  done
done

# Concatenated streams restore to the concatenated inputs; -o takes several inputs.
cat text rand > both
expect 0 "" "zarvin -c text > text.zrv && zarvin -c rand > rand.zrv && cat text.zrv rand.zrv | zarvin -d > both.out"
same both.out both
expect 0 "" zarvin -o two.zrv text rand
expect 0 "" "zarvin -dc two.zrv > two.out"
same two.out both
expect 0 "" zarvin -d -o two.restored two.zrv
same two.restored both
# -o - is standard output, not a file named '-'.
expect 0 "" "zarvin -o - text rand | zarvin -d -o - > dash.out"
same dash.out both
absent ./-
# -o writes nothing unless every input succeeded.
expect 1 "zarvin: nothere: No such file or directory
zarvin: all.zrv: not written, as an input failed" zarvin -o all.zrv text nothere rand
absent all.zrv

# ---- Attributes, --rm, -o, -v.
"$WRITE_DATA" text 10K attr
chmod 640 attr
touch -d '2001-02-03 04:05:06' attr
expect 0 "" zarvin attr
[ "$(stat -c '%a %Y' attr.zrv)" = "$(stat -c '%a %Y' attr)" ] || fail "mode/mtime not carried to attr.zrv"
mv attr attr.orig
expect 0 "" zarvin -d --rm attr.zrv
absent attr.zrv
[ "$(stat -c '%a %Y' attr)" = "$(stat -c '%a %Y' attr.orig)" ] || fail "mode/mtime not carried to attr"
expect 0 "" zarvin --rm -o attr.z attr
absent attr
expect 0 "" zarvin -d -o attr attr.z
same attr attr.orig
# --rm decodes the new output against its source first, and removes only a regular file:
# a FIFO (which it could not read again) or a device stays.
mkfifo once
( printf abc > once & )
expect 1 "zarvin: once: is not a regular file; once kept" zarvin -f --rm once
[ -p once ] || fail "--rm removed a FIFO"
if mknod nul c 1 3 2>/dev/null; then
  expect 1 "zarvin: nul: is not a regular file; nul kept" zarvin -f --rm nul
  expect 1 "zarvin: nul.z: nul is not a regular file; every source kept" zarvin -f --rm -o nul.z attr nul
  [ -c nul ] && [ -f attr ] || fail "--rm removed a device"
  rm nul nul.z*
fi
for cmd in "zarvin --rm -c attr" "zarvin --rm -o - attr"; do
  expect 0 "zarvin: --rm is ignored when writing to standard output: every file is kept" "$cmd > /dev/null"
  [ -f attr ] || fail "[$cmd] removed the source"
done
# --rm with -o and several inputs: every source goes once the whole output is checked,
# none when one of them cannot be read again.
printf one > rm1 && printf two > rm2 && printf onetwo > rm12
expect 0 "" zarvin --rm -o rm.zrv rm1 rm2
absent rm1 rm2
expect 0 "" "zarvin -dc rm.zrv > rm.out"
same rm.out rm12
expect 0 "" "zarvin -c rm12 > rm1.zrv && cp rm1.zrv rm2.zrv && zarvin -d --rm -o rm.twice rm1.zrv rm2.zrv"
absent rm1.zrv rm2.zrv
expect 0 "" "cat rm12 rm12 | cmp - rm.twice"
printf one > rm1
expect 1 "zarvin: rm.zrv: cannot reread the source: Illegal seek; every source kept" \
  "printf two | zarvin -f --rm -o rm.zrv rm1 -"
[ -f rm1 ] || fail "--rm -o removed a source it could not check"
# -v prints the ratio as -l and -b do: original / compressed.
packed=$(zarvin -c attr | wc -c)
expect 0 "attr: ratio $(awk "BEGIN { printf \"%.3f\", 10240 / $packed }") (10240 => $packed bytes, attr.zrv)" zarvin -v attr
expect 0 "attr.zrv: OK (10240 bytes)" zarvin -tv attr.zrv

# ---- Existing outputs, names and kinds of input.
echo keep > exists.zrv
echo data > exists
expect 1 "zarvin: exists: exists.zrv already exists (use -f to overwrite)" zarvin exists
[ "$(cat exists.zrv)" = keep ] || fail "exists.zrv overwritten without -f"
expect 0 "" zarvin -f exists
expect 0 "" "zarvin -dc exists.zrv > exists.out"
same exists.out exists
expect 1 "zarvin: exists: exists already exists (use -f to overwrite)" zarvin -d -o exists exists.zrv
expect 1 "zarvin: exists.zrv: input and output are the same file" zarvin -f -d -o exists.zrv exists.zrv
expect 1 "zarvin: exists.zrv: already has the .zrv suffix, unchanged (use -f to compress it again)" zarvin exists.zrv
expect 1 "zarvin: text: unknown suffix, unchanged (expected .zrv, .gz, .tgz, .zst or .tzst; use -c or -o to name the output)" zarvin -d text
expect 1 "zarvin: nothere: No such file or directory" zarvin nothere
mkdir dir
expect 1 "zarvin: dir: is a directory, skipped" zarvin dir
ln -s text link
expect 1 "zarvin: link: is a symbolic link, skipped (use -f to follow it)" zarvin link
expect 1 "zarvin: link: is a symbolic link, skipped (use -f to follow it)
zarvin: link.z: not written, as an input failed" zarvin --rm -o link.z link
absent link.zrv link.z
# Only reading a link follows it: -c, -t, -l and -o without --rm.
expect 0 "" "zarvin -c link > text.zrv && ln -s text.zrv zlink && zarvin -t zlink && zarvin -l zlink > /dev/null"
expect 0 "" "zarvin -o link.z link && zarvin -dc link.z | cmp - text"
expect 1 "zarvin: zlink: is a symbolic link, skipped (use -f to follow it)
zarvin: zlink.out: not written, as an input failed" zarvin -d -o zlink.out zlink --rm
[ -L link ] && [ -L zlink ] || fail "a link was removed without -f"
rm zlink link.z
expect 0 "" zarvin -f link
expect 0 "" "zarvin -dc link.zrv > link.out"
same link.out text
expect 1 "zarvin: /dev/null: is not a regular file, skipped (use -f to read it)" zarvin -c /dev/null
expect 0 "" "zarvin -f -c /dev/null | zarvin -d > null.out"
[ ! -s null.out ] || fail "/dev/null did not restore to nothing"
# One bad FILE does not stop the others; the status says something failed.
rm -f text.zrv rand.zrv
expect 1 "zarvin: nothere: No such file or directory" zarvin text nothere rand
[ -f text.zrv ] && [ -f rand.zrv ] || fail "files after a failing one were not compressed"

# ---- Bad input: each reason the decoder gives, through -d, -t and -l; no output after a
# refusal, not even the frames before it.
# patch FILE OFFSET BYTE...: overwrites bytes (two hex digits each) at OFFSET.
patch() {
  local f=$1 at=$2
  shift 2
  for byte in "$@"; do
    printf "\\x$byte" | dd of="$f" bs=1 seek="$at" conv=notrunc status=none
    at=$((at + 1))
  done
}
# u32 FILE OFFSET: the little-endian 32-bit field at OFFSET.
u32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
# seal FILE FRAME_START: writes the frame header's CRC-32 of its first 14 bytes (gzip's
# trailer carries that very CRC, little-endian).
seal() {
  dd if="$1" bs=1 skip="$2" count=14 status=none | gzip -c | tail -c 8 | head -c 4 |
    dd of="$1" bs=1 seek=$(($2 + 14)) conv=notrunc status=none
}
printf hello > hello
zarvin -c hello > hello.zrv
zarvin -c text > text.zrv
cat hello.zrv hello.zrv > two.zrv
second=$(u32 hello.zrv 10)  # where frame 2 starts: frame 1's length
printf 'this is not a zarvin stream at all' > junk.zrv; reason_junk="not a .zrv stream"
: > empty.zrv; reason_empty="not a .zrv stream"
head -c 7 text.zrv > cut_header.zrv; reason_cut_header="truncated"
head -c $(($(wc -c < text.zrv) - 5)) text.zrv > cut_tail.zrv; reason_cut_tail="truncated"
head -c "$(u32 "$big.zrv" 10)" "$big.zrv" > cut_frame.zrv; reason_cut_frame="truncated"
cp hello.zrv version.zrv; patch version.zrv 4 02; reason_version="unsupported version 2"
cp hello.zrv header.zrv; patch header.zrv 6 06; reason_header="header checksum mismatch in frame 1"
cp hello.zrv flags.zrv; patch flags.zrv 5 03; seal flags.zrv 0; reason_flags="unsupported flags"
cp hello.zrv chunk.zrv; patch chunk.zrv 6 01 00 00 02; seal chunk.zrv 0
reason_chunk="chunk over the format's maximum in frame 1"
cp hello.zrv length.zrv; patch length.zrv 10 10; seal length.zrv 0
reason_length="frame length does not fit its chunk in frame 1"
cp hello.zrv package.zrv; patch package.zrv 18 00; reason_package="package disagrees with frame 1"
cp hello.zrv segment.zrv; patch segment.zrv 36 09; reason_segment="corrupt package in frame 1"
cp two.zrv payload2.zrv; patch payload2.zrv $((second + 41)) 48; reason_payload2="checksum mismatch in frame 2"
cp hello.zrv crc.zrv; patch crc.zrv 46 00; reason_crc="checksum mismatch in frame 1"
cat hello.zrv junk.zrv > trailing.zrv; reason_trailing="trailing bytes after frame 1 are not a frame"
for c in junk empty cut_header cut_tail cut_frame version header flags chunk length package segment payload2 \
         crc trailing; do
  reason_var=reason_$c
  reason=${!reason_var}
  # -d and -t: the exact reason (the corrupt-package detail after it varies with the cause).
  for mode in -d -t; do
    zarvin $mode "$c.zrv" > /dev/null 2> err.txt && fail "$mode $c.zrv succeeded"
    got=$(cat err.txt)
    case "$got" in
      "zarvin: $c.zrv: $reason" | "zarvin: $c.zrv: $reason ("*")") ;;
      *) fail "$mode $c.zrv: got '$got', expected 'zarvin: $c.zrv: $reason'" ;;
    esac
  done
  absent "$c"
done
# -l reads the headers and tables only: it sees what they show.
for c in junk cut_header cut_tail version header flags chunk length package trailing; do
  reason_var=reason_$c
  expect 1 "zarvin: $c.zrv: ${!reason_var}" zarvin -l "$c.zrv"
done
expect 1 "zarvin: stdin: not a .zrv stream" "zarvin -d < junk.zrv"
no_temporaries

# ---- Listing, exact for a stream whose bytes are fixed (five bytes are stored as they are).
expect 0 "" zarvin -l hello.zrv
expect_out "Frames Segments Deflate  Chain   Raw Formula    Compressed      Original   Ratio  File
     1        1       0      0     1       0            50             5   0.100  hello.zrv"
expect 0 "" zarvin -l hello.zrv two.zrv
expect_out "Frames Segments Deflate  Chain   Raw Formula    Compressed      Original   Ratio  File
     1        1       0      0     1       0            50             5   0.100  hello.zrv
     2        2       0      0     2       0           100            10   0.100  two.zrv
     3        3       0      0     3       0           150            15   0.100  (2 files)"
expect 0 "" zarvin -lv two.zrv
expect_out "two.zrv
   frame      original        stored segments deflate  chain   raw formula
       1             5            50        1       0      0     1       0
       2             5            50        1       0      0     1       0
  2 frames, 2 segments: 0 deflate, 0 chain, 2 raw, 0 formula
  100 bytes from 10, ratio 0.100
  map    [rr]
  stored [hhhhhhhhhhhhhhhhhhhhhhhhhhhhhrrrhhhhhhhhhhhhhhhhhhhhhhhhhhhhhrrr]
  (d deflate, c chain, r raw, f formula, h frame headers; each stored mark about 1 bytes)"
expect 1 "zarvin: junk.zrv: not a .zrv stream" zarvin -l --json hello.zrv junk.zrv
expect_out '{"files": [
  {"name": "hello.zrv", "format": "zrv", "frame_list": [{"number": 1, "original_size": 5, "stored_size": 50, "segments": 1, "segment_list": [{"offset": 0, "stored_offset": 45, "original_length": 5, "stored_length": 5, "kind": "raw"}]}], "frames": 1, "segments": 1, "kinds": {"deflate": 0, "chain": 0, "raw": 1, "formula": 0}, "compressed_size": 50, "original_size": 5, "ratio": 0.1000, "map": "r", "stored_map": "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhrrrrrr"},
  {"name": "junk.zrv", "error": "not a .zrv stream"}
]}'
# The map shows where the data changes character: 1 MiB each of text, a staircase,
# random bytes and zeros.
expect 0 "" "$WRITE_DATA mixed 4M four && zarvin -c four | zarvin -lv | grep '  map '"
[[ "$(cat out.txt)" =~ ^\ \ map\ \ \ \ \[[dc]{2}[^r]{2}rr[^r]{2}\]$ ]] || fail "map of text, staircase, random, zeros: $(cat out.txt)"
# More segments than marks: 64 marks, each the kind of most bytes under it.
expect 0 "" "zarvin -lv $big.zrv | grep '  map '"
[[ "$(cat out.txt)" =~ ^\ \ map\ \ \ \ \[(ddrc){15}dd[dr][rc]\]$ ]] || fail "map of $big.zrv: $(cat out.txt)"
# Bytes made by a rule are stored as the rule.
expect 0 "" "$WRITE_DATA formula 2M rule && zarvin -c rule | zarvin -lv | grep '  map '"
expect_out "  map    [ffff]"

# ---- Benchmark: three methods, every round trip checked.
expect 0 "" zarvin -b text
[ "$(grep -c ' ok$' out.txt)" = 3 ] || fail "-b: $(cat out.txt)"
grep -q ' max threads ' out.txt || fail "-b does not label its thread column: $(cat out.txt)"
expect 0 "" zarvin -b --json -T2 text
grep -q '"method": "zarvin", "level": 10, "max_threads": 2' out.txt || fail "-b --json: $(cat out.txt)"
[ "$(grep -c '"verified": true' out.txt)" = 3 ] || fail "-b --json: $(cat out.txt)"
# An empty file restores to nothing by every method.
expect 0 "" zarvin -b --json m0
[ "$(grep -c '"verified": true' out.txt)" = 3 ] || fail "-b --json of an empty file: $(cat out.txt)"

# ---- Progress on request only, and never compressed data to a terminal.
zarvin --progress -c "$big" > /dev/null 2> err.txt || fail "--progress failed"
grep -q "$big: .* of 64.2 MiB" err.txt || fail "--progress drew no line: $(cat -v err.txt)"
if command -v script >/dev/null 2>&1; then
  script -qec "zarvin < text; echo status \$?; zarvin -d; echo status \$?" /dev/null > tty.txt < /dev/null
  grep -q "zarvin: refusing to write compressed data to a terminal (use -f to force)" tty.txt || fail "tty: $(cat tty.txt)"
  grep -q "zarvin: refusing to read compressed data from a terminal (use -f to force)" tty.txt || fail "tty: $(cat tty.txt)"
  [ "$(grep -c "status 1" tty.txt)" = 2 ] || fail "tty status: $(cat tty.txt)"
fi

# ---- Full disk: a clear error, never a short file.
expect 1 "zarvin: text: write error: No space left on device" "zarvin -c text > /dev/full"
# A file over the size limit is a write error too, not death by SIGXFSZ with a partial
# temporary file left.
"$WRITE_DATA" text 2M big.text
zarvin -c big.text > bt.zrv
expect 1 "zarvin: big.text: write error: File too large" "ulimit -f 64; zarvin big.text"
expect 1 "zarvin: bt.zrv: write error: File too large
zarvin: bt.out: not written, as an input failed" "ulimit -f 64; zarvin -d -o bt.out bt.zrv"
absent big.text.zrv bt.out
no_temporaries

# ---- Long names: the hidden temporary name fits the name limit as the output's does.
long=$(printf 'e%.0s' {1..251})
printf long > "$long"
expect 0 "" zarvin "$long"
mv "$long" long.orig
expect 0 "" zarvin -d "$long.zrv"
same "$long" long.orig
no_temporaries

# ---- Signals: the partial output is removed, the source kept. Job control keeps the
# background tool from starting with SIGINT ignored, as a script's jobs otherwise do.
set -m
ulimit -c 0  # SIGQUIT dumps no core here
for sig in INT TERM HUP QUIT; do
  rm -f fifo fifo.zrv
  mkfifo fifo
  ( head -c $((3 * SEG)) "$big"; exec sleep 20 ) > fifo &
  writer=$!
  zarvin -f fifo 2>sig.err &
  pid=$!
  for _ in $(seq 100); do
    [ -n "$(find . -maxdepth 1 -name '.fifo.zrv.??????')" ] && break
    sleep 0.05
  done
  [ -n "$(find . -maxdepth 1 -name '.fifo.zrv.??????')" ] || fail "SIG$sig: no temporary output appeared"
  kill -s "$sig" "$pid"
  wait "$pid"
  status=$?
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  want=$((128 + $(kill -l "$sig")))
  [ "$status" = "$want" ] || fail "SIG$sig: exit $status, expected $want"
  absent fifo.zrv
  no_temporaries
done
# And while a large input is being compressed (one thread: seconds of work).
zarvin -T1 -o sig.zrv "$big" 2>sig.err &
pid=$!
for _ in $(seq 100); do
  [ -n "$(find . -maxdepth 1 -name '.sig.zrv.??????')" ] && break
  sleep 0.02
done
kill -s INT "$pid"
wait "$pid"
status=$?
[ "$status" = 130 ] || fail "SIGINT mid-way: exit $status, expected 130"
absent sig.zrv
no_temporaries
cmp -s "$big" big.orig || fail "SIGINT mid-way: the source changed"
set +m

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all passed"

# Helpers for the command-line cases, sourced before each case (and by setup). A case
# runs under `set -euo pipefail` in a fresh folder of its own with the tool on PATH as
# `zarvin`; see README.md for the layout.
#
# Set by run-case: CLI_DATA (the shared inputs, read-only), CLI_FAILS (where fail records).

# The segment and chunk lengths of the frame format (engine/frame_format.h): the round
# trips place their cuts around them.
SEG=8388608     # bytes per segment
CHUNK=33554432  # bytes per frame

WRITE_DATA=${CLI_DATA:+$CLI_DATA/write_data}

# fail MESSAGE: records a failed check and goes on; the case fails at its end, and its
# report lists the messages.
fail() {
  if [ -n "${CLI_FAILS:-}" ]; then
    printf 'FAIL: %s\n' "$*" >>"$CLI_FAILS"
  else
    echo "FAIL: $*" >&2
  fi
}

# skip REASON: ends the case as skipped (a missing program, no right to make a device).
skip() {
  echo "skipped: $*"
  exit 77
}

# use NAME...: writable copies of shared inputs in the case's folder (see setup).
use() {
  local name
  for name in "$@"; do
    cp "$CLI_DATA/$name" "$name"
    chmod 644 "$name"
  done
}

# expect STATUS STDERR COMMAND...: runs COMMAND (a shell line when it is one word with
# spaces), standard input empty, and compares its exit status and its standard error,
# exactly; a mismatch is recorded and the case goes on. Its output is left in out.txt.
expect() {
  local want_status=$1 want_err=$2 got_status=0 got_err
  shift 2
  if [ $# -eq 1 ]; then
    bash -c "$1" >out.txt 2>err.txt </dev/null || got_status=$?
  else
    "$@" >out.txt 2>err.txt </dev/null || got_status=$?
  fi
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
absent() {
  local f
  for f in "$@"; do [ ! -e "$f" ] || fail "$f exists"; done
}
# The tool's hidden temporary outputs are named .NAME.XXXXXX beside the output.
no_temporaries() {
  local left
  left=$(find . -maxdepth 2 -name '.*.??????' | head -n 3)
  [ -z "$left" ] || fail "temporary files left: $left"
}

# wait_for GLOB [SECONDS]: waits until a file matching GLOB (in this folder) exists;
# fails the check after SECONDS (default 30) without one.
wait_for() {
  local glob=$1 tries=$((${2:-30} * 20))
  while ((tries-- > 0)); do
    [ -n "$(find . -maxdepth 1 -name "$glob" | head -n 1)" ] && return 0
    sleep 0.05
  done
  fail "no file $glob appeared"
  return 1
}

# wait_writing PID [SECONDS]: waits until PID holds an output open that has no visible
# name yet (an unnamed file, "#INODE (deleted)", or a hidden .NAME.XXXXXX); fails the
# check after SECONDS (default 30) without one.
wait_writing() {
  local tries=$((${2:-30} * 20))
  while ((tries-- > 0)); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -q -e "$PWD/#[0-9]* (deleted)\$" -e "$PWD/\.[^/]*\.......\$" && return 0
    sleep 0.05
  done
  fail "process $1 wrote no output"
  return 1
}

# ---- Editing streams byte by byte, for the refusal cases.
# patch FILE OFFSET BYTE...: overwrites bytes (two hex digits each) at OFFSET.
patch() {
  local f=$1 at=$2 byte
  shift 2
  for byte in "$@"; do
    printf "\\x$byte" | dd of="$f" bs=1 seek="$at" conv=notrunc status=none
    at=$((at + 1))
  done
}
# u32 FILE OFFSET: the little-endian 32-bit field at OFFSET.
u32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
# seal FILE START [LENGTH]: writes the CRC-32 of LENGTH bytes at START (default 34: a
# frame header's fields) into the 4 bytes after them (gzip's trailer carries that very
# CRC, little-endian). A one-segment frame's descriptor CRC covers the 7 bytes at 38.
seal() {
  local length=${3:-34}
  dd if="$1" bs=1 skip="$2" count="$length" status=none | gzip -c | tail -c 8 | head -c 4 |
    dd of="$1" bs=1 seek=$(($2 + length)) conv=notrunc status=none
}

# refused [-l] FILE REASON: -d and -t refuse FILE with `zarvin: FILE: REASON` (a detail
# in parentheses may follow) and leave no output, not even the frames before the fault;
# with -l, -l refuses it with exactly that line too (it reads headers and tables only).
refused() {
  local list=0 mode got
  if [ "$1" = -l ]; then
    list=1
    shift
  fi
  local file=$1 reason=$2
  for mode in -d -t; do
    if zarvin "$mode" "$file" >/dev/null 2>err.txt; then
      fail "$mode $file succeeded"
    fi
    got=$(cat err.txt)
    case "$got" in
      "zarvin: $file: $reason" | "zarvin: $file: $reason ("*")") ;;
      *) fail "$mode $file: got '$got', expected 'zarvin: $file: $reason'" ;;
    esac
  done
  absent "${file%.zrv}"
  ((list == 0)) || expect 1 "zarvin: $file: $reason" zarvin -l "$file"
  no_temporaries
}

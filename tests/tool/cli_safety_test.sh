#!/usr/bin/env bash
# Command-line cases of the tool against hostile surroundings: closed standard
# descriptors, devices, FIFOs and links at the output, set-ID and hard-linked sources,
# names that are not UTF-8 or very long, FIFOs whose writer comes late, memory limits.
# Usage: cli_safety_test.sh ZARVIN WRITE_DATA
set -u
ZARVIN=$(realpath "$1")
WRITE_DATA=$(realpath "$2")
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
# expect STATUS STDERR SHELL_LINE: the line's exit status and standard error, exactly.
expect() {
  bash -c "$3" >out.txt 2>err.txt </dev/null
  local got_status=$? got_err
  got_err=$(cat err.txt)
  [ "$got_status" = "$1" ] || fail "[$3] exit $got_status, expected $1; stderr: $got_err"
  [ "$got_err" = "$2" ] || fail "[$3] stderr:
$got_err
expected:
$2"
}
same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }
absent() { for f in "$@"; do [ ! -e "$f" ] || fail "$f exists"; done; }

"$WRITE_DATA" text 200K text
zarvin -c text > text.zrv

# ---- A closed standard descriptor is never given to a file the tool opens: its messages
# do not land in the output, and using it fails as a closed descriptor does.
expect 0 "" "zarvin -d -v -o restored < text.zrv 2>&-"
same restored text
expect 0 "" "zarvin -v -o packed.zrv < text 2>&-"
expect 0 "" "zarvin -dc packed.zrv | cmp - text"
expect 1 "zarvin: text: write error: Bad file descriptor" "zarvin -c text >&-"
expect 1 "zarvin: stdin: read error: Bad file descriptor
zarvin: none: not written, as an input failed" "zarvin -d -o none <&-"
absent none

# ---- -f writes into a device or FIFO where it is, and replaces nothing but a regular
# file: a link (such as /dev/stdout) stays a link.
if mknod nul c 1 3 2>/dev/null; then
  expect 1 "zarvin: nul: nul already exists (use -f to overwrite)" "zarvin -d -o nul text.zrv"
  expect 0 "" "zarvin -d -f -o nul text.zrv"
  [ -c nul ] || fail "-f replaced a device"
  # --rm keeps the source: what went into a device cannot be read back.
  expect 1 "zarvin: nul: is not a regular file; every source kept" "zarvin -d -f --rm -o nul text.zrv"
  [ -f text.zrv ] || fail "--rm removed a source restored into a device"
  rm nul
fi
mkfifo outfifo
timeout 20 cat outfifo > fifo.out &  # bounded: a failing tool may never open it
expect 0 "" "zarvin -d -f -o outfifo text.zrv"
wait
[ -p outfifo ] || fail "-f replaced a FIFO"
same fifo.out text
ln -s /dev/stdout to_stdout
expect 0 "" "zarvin -d -f -o to_stdout text.zrv | cmp - text"
[ -L to_stdout ] || fail "-f replaced the link to /dev/stdout"
echo target > target
ln -s target to_file
expect 1 "zarvin: to_file: to_file is a symbolic link, not replaced" "zarvin -d -f -o to_file text.zrv"
[ -L to_file ] && [ "$(cat target)" = target ] || fail "-f replaced a link, or wrote through it"

# ---- Set-ID and sticky bits are not carried to the output either way; the rest are.
cp text setid
chmod 6755 setid
expect 0 "" "zarvin setid && mv setid setid.orig && zarvin -d setid.zrv"
[ "$(stat -c %a setid.zrv) $(stat -c %a setid)" = "755 755" ] || fail "set-ID bits: $(stat -c '%a' setid.zrv setid)"
cp text sticky
chmod 1640 sticky
expect 0 "" "zarvin sticky"
[ "$(stat -c %a sticky.zrv)" = 640 ] || fail "sticky bit carried: $(stat -c %a sticky.zrv)"

# ---- A source with other names (hard links) is left alone unless -f.
cp text linked
ln linked linked2
expect 1 "zarvin: linked: has 1 other link, unchanged (use -f to force)" "zarvin linked"
expect 1 "zarvin: linked: has 1 other link, unchanged (use -f to force)
zarvin: l.zrv: not written, as an input failed" "zarvin --rm -o l.zrv linked"
absent linked.zrv l.zrv
[ -f linked ] && [ -f linked2 ] || fail "a hard-linked source was removed"
expect 0 "" "zarvin -c linked > /dev/null && zarvin -o l.zrv linked && zarvin -f linked"
[ -f linked.zrv ] || fail "-f did not compress a hard-linked source"

# ---- Names: JSON stays valid for a name that is not UTF-8; long lines are whole.
cp text.zrv "$(printf 'caf\xe9\xff.zrv')"
cp text.zrv "$(printf 'caf\xc3\xa9.zrv')"
expect 0 "" "zarvin -l --json caf*.zrv"
python3 -c '
import json, sys
names = sorted(f["name"] for f in json.load(open("out.txt", encoding="utf-8"))["files"])
sys.exit(names != ["caf\u00e9.zrv", "caf\ufffd\ufffd.zrv"])' || fail "-l --json: $(cat -v out.txt)"
deep=$(printf 'd%.0s' {1..200})/$(printf 'e%.0s' {1..200})
mkdir -p "$deep"
long=$deep/$(printf 'n%.0s' {1..200})
cp text "$long"
expect 0 "" "zarvin -v '$long' 2>&1 | grep -qF '$long.zrv)'"
expect 0 "" "zarvin -l '$long.zrv' | grep -qF -- ' $long.zrv'"

# ---- A FIFO whose writer comes late is read once the writer is there.
mkfifo infifo
(sleep 0.5; timeout 20 cat text > infifo) &
expect 0 "" "zarvin -f -c infifo | zarvin -d | cmp - text"
wait

# ---- Memory limits: a refusal with a reason, and the files after it still done. (The
# sanitizers reserve more address space than any such limit leaves.)
if (ulimit -v 1000000 && zarvin -V) > /dev/null 2>&1; then
  truncate -s 2G huge
  expect 1 "zarvin: huge: out of memory" "ulimit -v 1000000; zarvin -b -T2 huge text"
  grep -q '^text: ' out.txt || fail "-b stopped after a file that did not fit: $(cat out.txt)"
  "$WRITE_DATA" random 40M big
  zarvin -T2 -c big > big.zrv
  bash -c "ulimit -v 60000; zarvin -T1 -dc big.zrv > /dev/null" 2> err.txt
  grep -qE '^zarvin: big.zrv: .*out of memory' err.txt || fail "out of memory reported as: $(cat err.txt)"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all passed"

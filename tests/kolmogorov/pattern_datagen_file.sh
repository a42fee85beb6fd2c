#!/usr/bin/env bash
# Checks the file pattern_datagen writes: size, segment openings, the same bytes on a second
# run, and the failure report (no file left behind, exit status 0) when the file cannot be
# created or written completely.
# Usage: pattern_datagen_file.sh PROGRAM EXPECTED_REPORT
set -u
program=$1
expected=$2
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
ok=1
fail() { echo "FAIL: $*" >&2; ok=0; }
file=test_pattern_data.bin

# The failure report: the success block (saved line, blank, command header, command, blank)
# is replaced by the failure line and a blank line.
head -n -5 "$expected" >"$work/failure.txt"
printf '✗ Failed to save test data\n\n' >>"$work/failure.txt"

bytes_at() { od -An -tx1 -v -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# Success, twice.
mkdir "$work/run1" "$work/run2"
for run in run1 run2; do
  (cd "$work/$run" && "$program") >"$work/$run/report" 2>&1 || fail "$run exit status $?"
  diff -u "$expected" "$work/$run/report" >&2 || fail "$run report"
done
f=$work/run1/$file
[ "$(stat -c %s "$f")" = 1048576 ] || fail "size $(stat -c %s "$f")"
[ "$(bytes_at "$f" 0 5)" = "00 07 0e 15 1c" ] || fail "offset 0: $(bytes_at "$f" 0 5)"
[ "$(bytes_at "$f" 262144 10)" = "01 01 02 03 05 08 0d 15 22 37" ] || fail "offset 262144: $(bytes_at "$f" 262144 10)"
[ "$(bytes_at "$f" 524288 10)" = "01 02 03 05 08 0d 15 22 01 02" ] || fail "offset 524288: $(bytes_at "$f" 524288 10)"
cmp "$f" "$work/run2/$file" || fail "second run differs"

# The file cannot be created: its name is taken by a directory (this works as root too).
mkdir -p "$work/taken/$file"
(cd "$work/taken" && "$program") >"$work/taken/report" 2>&1 || fail "taken: exit status $?"
diff -u "$work/failure.txt" "$work/taken/report" >&2 || fail "taken: report"
[ -d "$work/taken/$file" ] || fail "taken: the directory was removed"

# An unwritable directory (not meaningful for root, who may write anywhere).
if [ "$(id -u)" != 0 ]; then
  mkdir "$work/locked" && chmod a-w "$work/locked"
  (cd "$work/locked" && "$program") >"$work/report.locked" 2>&1 || fail "locked: exit status $?"
  diff -u "$work/failure.txt" "$work/report.locked" >&2 || fail "locked: report"
  [ ! -e "$work/locked/$file" ] || fail "locked: a file was written"
fi

# A short write: the file size limit stops the write part-way (the signal is ignored so
# that the write returns short instead of ending the process). The partial file goes.
mkdir "$work/short"
(cd "$work/short" && trap '' XFSZ && ulimit -f 64 && "$program") >"$work/short/report" 2>&1 || fail "short: exit status $?"
diff -u "$work/failure.txt" "$work/short/report" >&2 || fail "short: report"
[ ! -e "$work/short/$file" ] || fail "short: the partial file was left behind"

[ $ok = 1 ]

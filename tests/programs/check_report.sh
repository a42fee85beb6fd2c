#!/usr/bin/env bash
# Runs a program in an empty directory and compares its report with the expected text.
# Usage: check_report.sh PROGRAM EXPECTED [SED_SCRIPT] [EXPECTED_STATUS]
# The sed script (sed -E) masks the values that change between runs, such as times.
set -u
program=$1
expected=$2
mask=${3:-}
want_status=${4:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$program") >"$work/stdout" 2>"$work/stderr"
status=$?
if [ -n "$mask" ]; then
  sed -E -f "$mask" "$work/stdout" >"$work/report"
else
  cp "$work/stdout" "$work/report"
fi
ok=1
if ! diff -u "$expected" "$work/report"; then
  echo "report of $(basename "$program") differs from $expected" >&2
  ok=0
fi
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status" >&2
  ok=0
fi
if [ -s "$work/stderr" ]; then
  echo "unexpected standard error:" >&2
  cat "$work/stderr" >&2
  ok=0
fi
[ $ok = 1 ]

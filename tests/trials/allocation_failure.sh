#!/usr/bin/env bash
# Runs a trial program with its address space capped so that one of its buffers cannot be
# allocated, and checks that it names that buffer and exits with the expected status
# instead of writing through a missing buffer.
# Usage: allocation_failure.sh PROGRAM LIMIT_KB STATUS stdout|stderr LAST_LINE
set -u
program=$1 limit=$2 want_status=$3 stream=$4 want_line=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(ulimit -v "$limit" && cd "$work" && "$program") >"$work/stdout" 2>"$work/stderr"
status=$?
last=$(tail -n 1 "$work/$stream")
ok=1
[ "$status" = "$want_status" ] || { echo "exit status $status, expected $want_status" >&2; ok=0; }
[ "$last" = "$want_line" ] || { echo "last line of $stream: '$last', expected '$want_line'" >&2; ok=0; }
[ $ok = 1 ] || { echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"; } >&2
[ $ok = 1 ]

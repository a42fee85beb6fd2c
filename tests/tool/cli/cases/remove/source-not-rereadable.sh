# --rm -o keeps every source when one of them (standard input here) cannot be read again.
printf one > rm1
expect 1 "zarvin: rm.zrv: cannot reread the source: Illegal seek; every source kept" \
  "printf two | zarvin -f --rm -o rm.zrv rm1 -"
[ -f rm1 ] || fail "--rm -o removed a source it could not check"

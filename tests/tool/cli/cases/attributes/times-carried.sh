# Mode, access time and modification time carry over: to the output beside the source,
# and with -o and a single input; and back again.
"$WRITE_DATA" text 10K attr
stamp() {
  chmod 604 attr
  touch -a -d '2002-03-04 05:06:07' attr
  touch -m -d '2001-02-03 04:05:06' attr
}
want="604 $(date -d '2002-03-04 05:06:07' +%s) $(date -d '2001-02-03 04:05:06' +%s)"
stamp
zarvin attr
[ "$(stat -c '%a %X %Y' attr.zrv)" = "$want" ] || fail "beside: $(stat -c '%a %X %Y' attr.zrv)"
stamp
zarvin -o one.zrv attr
[ "$(stat -c '%a %X %Y' one.zrv)" = "$want" ] || fail "-o: $(stat -c '%a %X %Y' one.zrv)"
zarvin -d -o back one.zrv
[ "$(stat -c '%a %X %Y' back)" = "$want" ] || fail "-d -o: $(stat -c '%a %X %Y' back)"

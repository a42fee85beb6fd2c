# Mode and modification time go to the stream, and back to the restored file.
"$WRITE_DATA" text 10K attr
chmod 640 attr
touch -d '2001-02-03 04:05:06' attr
zarvin attr
[ "$(stat -c '%a %Y' attr.zrv)" = "$(stat -c '%a %Y' attr)" ] || fail "mode/mtime not carried to attr.zrv"
mv attr attr.orig
zarvin -d --rm attr.zrv
absent attr.zrv
[ "$(stat -c '%a %Y' attr)" = "$(stat -c '%a %Y' attr.orig)" ] || fail "mode/mtime not carried to attr"
same attr attr.orig

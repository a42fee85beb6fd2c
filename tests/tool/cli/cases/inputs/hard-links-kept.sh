# A source with other names gets no output beside it and is not removed unless -f; -c
# and -o without --rm only read it.
use text
ln text other-name
expect 1 "zarvin: text: has 1 other link, unchanged (use -f to force)" zarvin text
expect 1 "zarvin: text: has 1 other link, unchanged (use -f to force)" zarvin --rm -o t.zrv text
absent text.zrv t.zrv
[ -f text ] && [ -f other-name ] || fail "a hard-linked source was removed"
zarvin -c text > /dev/null
zarvin -o t.zrv text
zarvin -f text
[ -f text.zrv ] || fail "-f did not compress a hard-linked source"

# An existing output is kept unless -f; with -f it is replaced by the complete stream.
echo keep > exists.zrv
echo data > exists
expect 1 "zarvin: exists: exists.zrv already exists (use -f to overwrite)" zarvin exists
[ "$(cat exists.zrv)" = keep ] || fail "exists.zrv overwritten without -f"
zarvin -f exists
[ "$(zarvin -dc exists.zrv)" = data ] || fail "-f did not replace exists.zrv"
echo other > exists
expect 1 "zarvin: exists: exists already exists (use -f to overwrite)" zarvin -d -o exists exists.zrv
[ "$(cat exists)" = other ] || fail "exists overwritten without -f"

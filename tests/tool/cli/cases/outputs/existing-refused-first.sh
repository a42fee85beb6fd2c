# An existing output is refused before any input is read: the tool does not wait for an
# input that has not come (its writer stays open here).
echo keep > exists.zrv
mkfifo fifo
exec 3<>fifo
expect 1 "zarvin: exists.zrv: exists.zrv already exists (use -f to overwrite)" "timeout 20 zarvin -o exists.zrv < fifo 3>&-"
[ "$(cat exists.zrv)" = keep ] || fail "exists.zrv overwritten"

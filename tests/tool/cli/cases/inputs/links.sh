# A symbolic link is skipped where the tool would write or remove by its name, followed
# where it only reads it (-c, -t, -l, -o without --rm), and followed by -f.
use text
ln -s text link
expect 1 "zarvin: link: is a symbolic link, skipped (use -f to follow it)" zarvin --rm -o link.z link
absent link.zrv link.z
zarvin -c link > text.zrv
ln -s text.zrv zlink
zarvin -t zlink
zarvin -l zlink > /dev/null
zarvin -o link.z link
zarvin -dc link.z | cmp - text
expect 1 "zarvin: zlink: is a symbolic link, skipped (use -f to follow it)" zarvin -d -o zlink.out zlink --rm
[ -L link ] && [ -L zlink ] || fail "a link was removed without -f"
rm zlink link.z
zarvin -f link
zarvin -dc link.zrv | cmp - text

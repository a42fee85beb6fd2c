# Set-user-ID, set-group-ID and sticky bits stay with the source, both ways; the
# permission bits carry over.
use text
cp text setid && chmod 6755 setid
cp text sticky && chmod 1640 sticky
zarvin setid sticky
[ "$(stat -c %a setid.zrv) $(stat -c %a sticky.zrv)" = "755 640" ] ||
  fail "compressed: $(stat -c %a setid.zrv sticky.zrv | tr '\n' ' ')"
chmod 6755 setid.zrv
mv setid setid.orig
zarvin -d setid.zrv
[ "$(stat -c %a setid)" = 755 ] || fail "restored: $(stat -c %a setid)"

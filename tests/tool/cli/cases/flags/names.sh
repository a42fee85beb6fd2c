# gzip's name and time: stored by --format=gzip unless -n; restored by -d -N, beside the
# input whatever directory the stored name gives; -d alone names the output after FILE.
command -v gzip >/dev/null || skip "needs gzip (scripts/deps test)"
printf 'some bytes\n' > named
touch -d '2021-03-04 05:06:07 UTC' named
expect 0 "" zarvin --format=gzip -c named
mv out.txt stored.gz
gzip -lN stored.gz | grep -q ' named$' || fail "no name stored: $(gzip -lN stored.gz)"
expect 0 "" zarvin --format=gzip -n -c named
[ "$(od -An -tx1 -j3 -N5 out.txt | tr -d ' \n')" = 0000000000 ] || fail "-n stored a name or a time"
mkdir restore && cp stored.gz restore/other.gz
expect 0 "" zarvin -d -N restore/other.gz
same restore/named named
[ "$(stat -c %Y restore/named)" = "$(date -d '2021-03-04 05:06:07 UTC' +%s)" ] || fail "-N did not restore the time"
expect 0 "" zarvin -d restore/other.gz
same restore/other named
printf '\037\213\010\010\0\0\0\0\0\003../../escape\0' > restore/evil.gz
gzip -n -c named | tail -c +11 >> restore/evil.gz
expect 0 "" zarvin -d -N restore/evil.gz
same restore/escape named
absent ../escape escape
# The .zrv format stores no name: -N restores after FILE.
zarvin -c named > plain.zrv
expect 0 "" zarvin -d -N plain.zrv
same plain named

# --format=gzip writes FILE.gz that gzip reads; with -o and --rm every source goes once
# the whole file decodes to them.
command -v gzip >/dev/null || skip "needs gzip (scripts/deps test)"
use text m1
cp text text.orig
expect 0 "" zarvin --format=gzip -k text
gzip -t text.gz || fail "gzip -t refuses zarvin's gzip output"
gzip -dc text.gz > back
same back text
cat text m1 > both.expected
expect 0 "" zarvin --format=gzip -T3 --rm -o both.gz text m1
gzip -dc both.gz > back
same back both.expected
absent text m1
expect 1 "zarvin: both.gz: already has the .gz suffix, unchanged (use -f to compress it again)" zarvin --format=gzip both.gz

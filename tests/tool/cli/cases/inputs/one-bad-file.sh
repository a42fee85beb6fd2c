# One bad FILE does not stop the others; the status says something failed.
use text rand
expect 1 "zarvin: nothere: No such file or directory" zarvin text nothere rand
[ -f text.zrv ] && [ -f rand.zrv ] || fail "files after a failing one were not compressed"

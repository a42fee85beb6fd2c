# Never compressed data to or from a terminal (unless -f).
command -v script >/dev/null 2>&1 || skip "no script(1) to give the tool a terminal"
use text
script -qec "zarvin < text; echo status \$?; zarvin -d; echo status \$?" /dev/null > tty.txt < /dev/null
grep -q "zarvin: refusing to write compressed data to a terminal (use -f to force)" tty.txt || fail "tty: $(cat tty.txt)"
grep -q "zarvin: refusing to read compressed data from a terminal (use -f to force)" tty.txt || fail "tty: $(cat tty.txt)"
[ "$(grep -c "status 1" tty.txt)" = 2 ] || fail "tty status: $(cat tty.txt)"

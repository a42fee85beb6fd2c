# An empty file restores to nothing by every method.
use m0
zarvin -b --json m0 > out.txt
[ "$(grep -c '"verified": true' out.txt)" = 3 ] || fail "-b --json of an empty file: $(cat out.txt)"

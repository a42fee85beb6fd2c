# -b: three methods, every round trip checked, the thread column labelled.
use text
zarvin -b text > out.txt
[ "$(grep -c ' ok$' out.txt)" = 3 ] || fail "-b: $(cat out.txt)"
grep -q ' max threads ' out.txt || fail "-b does not label its thread column: $(cat out.txt)"

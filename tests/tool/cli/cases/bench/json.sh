use text
zarvin -b --json -T2 text > out.txt
grep -q '"method": "zarvin", "level": 3, "max_threads": 2' out.txt || fail "-b --json: $(cat out.txt)"
[ "$(grep -c '"verified": true' out.txt)" = 3 ] || fail "-b --json: $(cat out.txt)"

# Many files in one call, in two folders, more than one batch each, with one refused name
# among them: every other output is published and its source removed only after it;
# restoring with --rm gives back every file.
mkdir -p d1 d2 orig
for i in $(seq 1 150); do
  printf 'file %d of many, %0*d\n' "$i" $((i * 7)) 0 > "d1/f$i"
  head -c $((i * 13)) /dev/urandom > "d2/f$i"
done
cp -r d1 d2 orig/
mkdir d1/sub
expect 1 "zarvin: d1/sub: is a directory, skipped" "zarvin --rm d1/f* d1/sub d2/f*"
[ "$(find d1 d2 -name 'f*' ! -name '*.zrv' | wc -l)" = 0 ] || fail "--rm kept sources of published outputs"
[ "$(find d1 d2 -name 'f*.zrv' | wc -l)" = 300 ] || fail "not every output was published"
zarvin -d --rm d1/f*.zrv d2/f*.zrv
rmdir d1/sub
diff -r orig/d1 d1 > /dev/null || fail "d1 not restored"
diff -r orig/d2 d2 > /dev/null || fail "d2 not restored"
no_temporaries

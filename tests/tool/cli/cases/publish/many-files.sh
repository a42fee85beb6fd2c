# Many files in one call, in two folders, more than one batch each, small ones coded side
# by side: every output is published and its source removed only after it, and the lines
# of the files refused come in the order of the command line (an output that exists, a
# folder, a damaged stream); restoring with --rm gives back every file.
mkdir -p d1 d2 orig
for i in $(seq 1 150); do
  printf 'file %d of many, %0*d\n' "$i" $((i * 7)) 0 > "d1/f$i"
  head -c $((i * 13)) /dev/urandom > "d2/f$i"
done
cp -r d1 d2 orig/
mkdir d1/sub
echo kept > d1/f75.zrv
expect 1 "zarvin: d1/f75: d1/f75.zrv already exists (use -f to overwrite)
zarvin: d1/sub: is a directory, skipped" "zarvin --rm $(printf 'd1/f%d ' $(seq 1 150)) d1/sub d2/f*"
[ "$(cat d1/f75.zrv)" = kept ] || fail "d1/f75.zrv overwritten"
rm d1/f75.zrv
zarvin --rm d1/f75
[ "$(find d1 d2 -name 'f*' ! -name '*.zrv' | wc -l)" = 0 ] || fail "--rm kept sources of published outputs"
[ "$(find d1 d2 -name 'f*.zrv' | wc -l)" = 300 ] || fail "not every output was published"
mv d2/f20.zrv f20.zrv
printf 'not a stream' > d2/f20.zrv
expect 1 "zarvin: d2/f20.zrv: not a .zrv stream" "zarvin -d --rm d1/f*.zrv d2/f*.zrv"
[ -f d2/f20.zrv ] && [ ! -e d2/f20 ] || fail "a damaged stream was removed or restored"
mv f20.zrv d2/f20.zrv
zarvin -d --rm d2/f20.zrv
rmdir d1/sub
diff -r orig/d1 d1 > /dev/null || fail "d1 not restored"
diff -r orig/d2 d2 > /dev/null || fail "d2 not restored"
no_temporaries

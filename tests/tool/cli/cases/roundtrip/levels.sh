# Text and random data restore exactly at every level.
use text rand
for level in 1 6 9 12; do
  for f in text rand; do
    zarvin -$level -c $f | zarvin -d > $f.out
    same $f.out $f
  done
done

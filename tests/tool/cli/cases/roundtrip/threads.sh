# The same bytes for every thread count.
use m$((SEG + 1))
zarvin -c m$((SEG + 1)) > ref.zrv
for t in 1 2 5; do
  zarvin -T$t -c m$((SEG + 1)) > t$t.zrv
  same t$t.zrv ref.zrv
done

# Streams one after the other restore to the inputs one after the other.
use text rand
zarvin -c text > text.zrv
zarvin -c rand > rand.zrv
cat text.zrv rand.zrv | zarvin -d > both.out
cat text rand | cmp - both.out

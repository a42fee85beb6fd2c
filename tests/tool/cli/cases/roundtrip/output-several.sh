# -o takes several inputs into one stream, and -d -o restores it to one file.
use text rand
cat text rand > both
zarvin -o two.zrv text rand
zarvin -dc two.zrv > two.out
same two.out both
zarvin -d -o two.restored two.zrv
same two.restored both

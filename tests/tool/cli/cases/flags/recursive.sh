# -r: the regular files under a directory, symbolic links not followed; restoring takes
# the files with a known suffix.
use hello
mkdir -p tree/sub
cp hello tree/a && cp hello tree/sub/b && ln -s a tree/link
expect 0 "" zarvin -r tree
[ -f tree/a.zrv ] && [ -f tree/sub/b.zrv ] || fail "-r: $(find tree | sort | tr '\n' ' ')"
absent tree/link.zrv tree/a.zrv.zrv
rm tree/a tree/sub/b
expect 0 "" zarvin -d -r tree
same tree/sub/b hello
same tree/a hello
expect 0 "" zarvin -t -r tree

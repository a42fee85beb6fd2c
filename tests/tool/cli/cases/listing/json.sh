# --json lists each file, a file that failed with its reason.
use hello.zrv
printf 'this is not a zarvin stream at all' > junk.zrv
zarvin -l --json hello.zrv junk.zrv

# -l of several files ends with their totals.
use hello.zrv two.zrv
zarvin -l hello.zrv two.zrv

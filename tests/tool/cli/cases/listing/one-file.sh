# -l of a stream whose bytes are fixed (five bytes are stored as they are).
use hello.zrv
zarvin -l hello.zrv

# -S SUF: written instead of .zrv, and removed when restoring.
use hello
expect 0 "" zarvin -S .zz -k hello
expect 0 "" zarvin -d -S .zz -c hello.zz
expect_out hello
expect 1 "zarvin: invalid suffix 'a/b' (not empty, no '/')
Usage: zarvin [OPTIONS] [FILE...]
Try 'zarvin --help' for more information." zarvin -S a/b hello

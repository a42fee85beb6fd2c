# ZARVIN_CLEVEL and ZARVIN_NBTHREADS set defaults; flags win; a malformed value is refused.
expect 0 "" "zarvin -1 -c $CLI_DATA/text > flag1.zrv"
expect 0 "" "ZARVIN_CLEVEL=1 zarvin -c $CLI_DATA/text > env1.zrv"
same env1.zrv flag1.zrv
expect 0 "" "ZARVIN_CLEVEL=-2 zarvin -c $CLI_DATA/text | cmp -s - <(zarvin --fast=2 -c $CLI_DATA/text)"
expect 0 "" "ZARVIN_CLEVEL=5 zarvin -1 -c $CLI_DATA/text | cmp -s - flag1.zrv"
expect 0 "" "ZARVIN_NBTHREADS=2 zarvin -c $CLI_DATA/hello | cmp -s - $CLI_DATA/hello.zrv"
expect 1 "zarvin: ZARVIN_NBTHREADS: invalid thread count 'many' (0 to 1024, 0: every core)
Usage: zarvin [OPTIONS] [FILE...]
Try 'zarvin --help' for more information." "ZARVIN_NBTHREADS=many zarvin -c $CLI_DATA/hello"
expect 1 "zarvin: ZARVIN_CLEVEL: invalid level '0' (1 to 19, or -1 to -7 for the fast levels)
Usage: zarvin [OPTIONS] [FILE...]
Try 'zarvin --help' for more information." "ZARVIN_CLEVEL=0 zarvin -c $CLI_DATA/hello"

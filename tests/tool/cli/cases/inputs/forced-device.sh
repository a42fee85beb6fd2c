# -f reads a device: /dev/null compresses to a stream that restores to nothing.
zarvin -f -c /dev/null | zarvin -d > null.out
[ ! -s null.out ] || fail "/dev/null did not restore to nothing"

# -f replaces only a regular file: through a link to standard output (as /dev/stdout is)
# the bytes go where it leads, and a link to a file is refused, neither followed nor
# replaced.
ln -s /dev/stdout to-stdout
zarvin -d -f -o to-stdout "$CLI_DATA/text.zrv" | cmp - "$CLI_DATA/text"
[ -L to-stdout ] || fail "-f replaced the link to /dev/stdout"
echo kept > target
ln -s target to-file
expect 1 "zarvin: to-file: to-file is a symbolic link, not replaced" zarvin -d -f -o to-file "$CLI_DATA/text.zrv"
[ -L to-file ] && [ "$(cat target)" = kept ] || fail "-f replaced a link, or wrote through it"
no_temporaries

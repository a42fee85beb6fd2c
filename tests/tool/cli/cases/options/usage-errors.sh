# A command line the tool cannot run is refused with the reason, the usage line and a hint.
usage='Usage: zarvin [OPTIONS] [FILE...]'
try="Try 'zarvin --help' for more information."
while IFS='|' read -r args why; do
  # shellcheck disable=SC2086 # the arguments are words
  expect 1 "zarvin: $why
$usage
$try" zarvin $args
done <<'TABLE'
-x|unknown option '-x'
--frobnicate|unknown option '--frobnicate'
-20|invalid level -20 (levels are -1 to -19)
-0|invalid level -0 (levels are -1 to -19)
-Tx|invalid thread count 'x' (0 to 1024, 0: every core)
-T|option '-T' needs a value
-c -o x|-c and -o exclude each other
-l -t|-l, -t and -b exclude each other
--json|--json applies to -l and -b
-b|-b needs at least one FILE
-z -d x|-z excludes -d, -t and -l
-zt x|-z excludes -d, -t and -l
-z -l x|-z excludes -d, -t and -l
-d -b x|-d does not apply to -b, which compresses
-b -d x|-d does not apply to -b, which compresses
TABLE

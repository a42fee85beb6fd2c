# --help starts with the usage line and lists every option, -z among them.
zarvin --help > help.txt
head -n 1 help.txt | grep -qxF 'Usage: zarvin [OPTIONS] [FILE...]' || fail "--help does not start with the usage line"
grep -q '^  -z, --compress  *compress (the default)$' help.txt || fail "--help does not list -z"

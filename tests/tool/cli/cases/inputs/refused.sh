# Inputs the tool refuses, each with its reason; nothing is written for them.
use text
echo data > data.zrv
mkdir dir
ln -s text link
while IFS='|' read -r args why; do
  # shellcheck disable=SC2086 # the arguments are words
  expect 1 "zarvin: $why" zarvin $args
done <<'TABLE'
data.zrv|data.zrv: already has the .zrv suffix, unchanged (use -f to compress it again)
-d text|text: unknown suffix, unchanged (expected .zrv, .gz, .tgz, .zst or .tzst; use -c or -o to name the output)
nothere|nothere: No such file or directory
dir|dir: is a directory, skipped
link|link: is a symbolic link, skipped (use -f to follow it)
-c /dev/null|/dev/null: is not a regular file, skipped (use -f to read it)
TABLE
absent data.zrv.zrv dir.zrv link.zrv nothere.zrv
no_temporaries
